"""Drives installing from the store through the client's accessibility tree
(AT-SPI), against the development backend; each step is photographed. The
driver starts the client itself and starts it again where a step needs the
checks that run at start."""
import json
import os
import ssl
import subprocess
import sys
import time
import urllib.request

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import atspi_driver  # noqa: E402
from atspi_driver import Failure, absent, find, lowest, press, shot  # noqa: E402

CLIENT = os.environ["CLIENT"]
API = os.environ["DOVREK_API_URL"]
CA = os.environ["DOVREK_CA_FILE"]
INSTALLERS_LOG = os.environ["DOVREK_INSTALLER_LOG"]

client = None
atspi_driver.follow(lambda: client.pid)


def start_client():
    global client
    log = open(os.environ["CLIENT_LOG"], "a")
    client = subprocess.Popen([CLIENT], stdout=log, stderr=subprocess.STDOUT)


def stop_client():
    client.terminate()
    client.wait(timeout=20)


def control(path, body):
    """The development backend's control interface (loopback only)."""
    request = urllib.request.Request(API + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, context=ssl.create_default_context(cafile=CA)) as answer:
        return answer.status


def installers_log():
    try:
        with open(INSTALLERS_LOG) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def client_log():
    with open(os.environ["CLIENT_LOG"], errors="replace") as f:
        return f.read()


def wait_until(condition, what, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.3)
    raise Failure("never happened: " + what)


def wait_log(prefix, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for line in installers_log():
            if line.startswith(prefix):
                return line
        time.sleep(0.3)
    raise Failure("nothing ran: %r (log: %s)" % (prefix, installers_log()))


def open_store():
    press(find("Open Store", pyatspi.ROLE_PUSH_BUTTON, timeout=60))
    find("Trending", timeout=30)


PUSH = pyatspi.ROLE_PUSH_BUTTON


def main():
    start_client()
    # 1. Sign in (automatic approval) and open the store.
    press(find("Google-ээр нэвтрэх", PUSH, timeout=60))
    open_store()
    shot("01-store")

    # 2. A free app: install it; the progress shows, then Нээх and Устгах.
    press(find("Taska", PUSH))
    install = find("Суулгах", PUSH)
    shot("02-detail-free")
    press(install)
    # The seeded installer is small: on a fast machine the install may end
    # before its progress can be photographed (the component tests check
    # the progress view with speed and time left).
    try:
        progress = find("Downloading", pyatspi.ROLE_PROGRESS_BAR, timeout=5, exact=False)
        print("progress:", progress.name)
        shot("03-progress")
    except Failure:
        print("the install ended before its progress could be seen")
    open_button = find("Нээх", PUSH, timeout=30)
    find("Устгах", PUSH)
    wait_log("install taska ")
    shot("04-installed")

    # 3. Нээх starts the installed program.
    press(open_button)
    print("opened:", wait_log("run taska "))

    # 4. The library lists it, with its free licence.
    press(find("My Apps", PUSH))
    find("Номын сан")
    find("Taska", pyatspi.ROLE_LIST_ITEM)
    find("Free")
    find("Суулгасан")
    shot("05-library")

    # 5. A new version in the store, whose installer the download host has
    # altered: the check that runs with every check of the client's own
    # version (every 5 s here) marks it without a restart, the sidebar counts
    # it, and the update is refused by the store's digest: nothing runs and
    # the row stays.
    assert control("/control/apps/taska/version", {"version": "9.1.0", "tampered": True}) == 200
    updates = find("Updates 1", PUSH, timeout=30)
    shot("06-update-badge")
    press(updates)
    find("1 шинэчлэлт байна")
    find("Taska", pyatspi.ROLE_LIST_ITEM)
    shot("07-updates")
    downloads_before = client_log().count("/files/installers/")
    press(find("Шинэчлэх", PUSH))
    wait_until(lambda: client_log().count("/files/installers/") > downloads_before,
               "the update's download")
    find("Шинэчлэх", PUSH, timeout=30)
    time.sleep(1)
    if any(line.startswith("install taska 9.1.0 ") for line in installers_log()):
        raise Failure("an installer that does not match the store's digest ran")
    find("1 шинэчлэлт байна")
    shot("08-update-refused")
    # The host serves the right file again: the update is verified and runs.
    assert control("/control/apps/taska/version", {"version": "9.1.0"}) == 200
    press(find("Шинэчлэх", PUSH))
    wait_log("install taska 9.1.0 ")
    find("Бүх апп шинэчлэгдсэн байна", timeout=30)
    find("Updates", PUSH)
    shot("09-updated")

    # 6. Uninstall from the detail page through the dialog; the library and
    # the page follow.
    press(find("Browse", PUSH))
    press(find("Taska", PUSH))
    press(find("Устгах", PUSH))
    find("Taska-г устгах уу?")
    shot("10-uninstall-dialog")
    press(lowest("Устгах", PUSH))  # the dialog's, below the page's
    find("Суулгах", PUSH, timeout=30)
    wait_log("uninstall ")
    shot("11-uninstalled")
    press(find("My Apps", PUSH))
    absent("Taska", pyatspi.ROLE_LIST_ITEM)
    shot("12-library-after")

    # 7. A paid app without a licence offers to buy it.
    press(find("Browse", PUSH))
    press(find("Code School", PUSH))
    find("$8.99 авах", PUSH)
    shot("13-buy")

    # 8. A forced client update: the dialog opens by itself; Update Now starts
    # the installer with /SILENT /NORESTART and the client ends with 0.
    assert control("/control/client-version", {"version": "9.9.9", "forceUpdate": True}) == 200
    now = find("Update Now", PUSH, timeout=30)
    find("This update is required to continue using Dovrek.")
    shot("14-update-dialog")
    press(now)
    code = client.wait(timeout=60)
    if code != 0:
        raise Failure("the client ended with %d" % code)
    # The test installer refuses arguments other than /SILENT /NORESTART /DIR=.
    print("self-update installer:", wait_log("install dovrek 9.9.9 ", timeout=10))
    print("client exit code", code)


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        try:
            shot("failure")
        except Exception:
            pass
        if client and client.poll() is None:
            client.kill()
        print("FAIL:", e)
        sys.exit(1)
    except Exception:
        if client and client.poll() is None:
            client.kill()
        raise
    print("driver done")
