"""The steps the end-to-end drivers share: the client a driver starts
itself (and starts again), the chat window process it opens, signing in and
opening the store, the development backend's control interface, waiting for a
condition or for a line in a log, and running the driver so that a failure
leaves a screenshot and exit code 1."""
import json
import os
import ssl
import subprocess
import sys
import time
import urllib.request

import pyatspi

import atspi_driver
from atspi_driver import Failure, find, press

PUSH = pyatspi.ROLE_PUSH_BUTTON


class Client:
    """The client program of $CLIENT, started by the driver; the
    accessibility helpers follow its latest process."""

    def __init__(self):
        self.process = None
        atspi_driver.follow(lambda: self.process.pid)

    def start(self, log, mode="a"):
        """Starts the client with its output added to the file `log` (mode
        "w": a fresh file)."""
        self.process = subprocess.Popen([os.environ["CLIENT"]], stdout=open(log, mode),
                                        stderr=subprocess.STDOUT)
        return self.process

    def stop(self, timeout=20):
        """Ends a running client and waits for it."""
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=timeout)

    def kill(self):
        """Ends a running client at once (the run is over)."""
        if self.process is not None and self.process.poll() is None:
            self.process.kill()


def chat_window_pid(main_pid, note, timeout=30):
    """The chat window's process: the client on this run's accessibility bus
    (other runs on the machine have buses of their own) that is not
    `main_pid`. Its id is written to the file `note`, for the run's cleanup:
    the window runs detached from the process that opened it."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                pid = app.get_process_id() if app is not None else None
            except Exception:
                continue
            if pid and pid != main_pid and os.path.basename(os.readlink("/proc/%d/exe" % pid)) == "dovrek":
                with open(note, "w") as f:
                    f.write(str(pid))
                return pid
        time.sleep(0.3)
    raise Failure("no chat window process started")


def sign_in_button(timeout=60):
    """The sign-in screen's button, once it shows."""
    return find("Google-ээр нэвтрэх", PUSH, timeout=timeout)


def sign_in():
    """Signs in with the backend's automatic approval; answers the compact
    shell's "Open Store" once it shows."""
    press(sign_in_button())
    return find("Open Store", PUSH, timeout=60)


def open_store():
    """From the compact shell to the store's home page."""
    press(find("Open Store", PUSH, timeout=60))
    find("Trending", timeout=30)


def sign_in_and_open_store():
    press(sign_in_button())
    open_store()


def control(path, body):
    """POSTs `body` as JSON to the development backend's control interface
    (loopback only; the backend of DOVREK_API_URL, trusted through
    DOVREK_CA_FILE) and answers the status."""
    request = urllib.request.Request(os.environ["DOVREK_API_URL"] + path, data=json.dumps(body).encode(),
                                     method="POST", headers={"Content-Type": "application/json"})
    context = ssl.create_default_context(cafile=os.environ["DOVREK_CA_FILE"])
    with urllib.request.urlopen(request, context=context, timeout=15) as answer:
        return answer.status


def wait_until(condition, what, timeout=30, every=0.3):
    """Waits until condition() answers something true, and answers it."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(every)
    raise Failure("never happened: " + what)


def log_lines(path):
    """A log's lines; none while it does not exist."""
    try:
        with open(path, errors="replace") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def wait_log(path, prefix, timeout):
    """The first line of the log at `path` that starts with `prefix`, once
    there is one."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for line in log_lines(path):
            if line.startswith(prefix):
                return line
        time.sleep(0.3)
    raise Failure("nothing ran: %r (log: %s)" % (prefix, log_lines(path)))


def run(steps, passed, shot=atspi_driver.shot, client=None, on_failure=None):
    """Runs a driver's steps and says `passed`. A Failure leaves a screenshot
    "failure", calls on_failure and ends the driver with 1; the client the
    driver started is killed if it still runs, whatever happened."""
    try:
        steps()
    except Failure as e:
        try:
            shot("failure")
        except Exception:
            pass
        if on_failure is not None:
            on_failure()
        print("FAIL:", e)
        sys.exit(1)
    finally:
        if client is not None:
            client.kill()
    print(passed)
