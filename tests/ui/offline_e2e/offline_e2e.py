"""Drives the client through its accessibility tree (AT-SPI) against the
development backend, which it stops and starts again itself on the same port
and data folder; each step is photographed. RUN chooses the run: "offline"
(the store without its backend), "killed-download" (a download cut off by
SIGKILL, continued at the next start), "local-failures" (a damaged database
and a locked keyring between two starts) or "failing-catalogue" (the backend
answering 500 on /apps for FAULT_SECONDS, at most MAX_CATALOGUE_READS
catalogue requests meanwhile)."""
import glob
import json
import os
import re
import signal
import sqlite3
import ssl
import subprocess
import sys
import time
import urllib.request

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import e2e_steps  # noqa: E402
from atspi_driver import Failure, absent, find, press, shot  # noqa: E402
from e2e_steps import Client, log_lines, open_store, sign_in_and_open_store, wait_until  # noqa: E402

RUN = os.environ["RUN"]
SERVER = os.environ["SERVER"]
SERVER_DATA = os.environ["SERVER_DATA"]
SERVER_LOG = os.environ["SERVER_LOG"]
CLIENT_LOG = os.environ["CLIENT_LOG"]
INSTALLERS_LOG = os.environ["DOVREK_INSTALLER_LOG"]
WORK = os.environ["WORK"]
PUSH = pyatspi.ROLE_PUSH_BUTTON
OFFLINE_BAR = "Дэлгүүр офлайн байна"
NEEDS_CONNECTION = "Интернэт холболт шаардлагатай"
DATA_RESET = "Дотоод өгөгдөл гэмтсэн байсан тул шинээр үүсгэлээ."
STORE_LOCKED = "Аюулгүй хадгалах сан түгжээтэй эсвэл хүрэх боломжгүй байна. Дахин оролдож байна..."

client = Client()
server = None


def start_server(port=0, extra=()):
    """The backend on `port` (0: a free one); answers its port."""
    global server
    ready = os.path.join(WORK, "ready")
    if os.path.exists(ready):
        os.remove(ready)
    server = subprocess.Popen([SERVER, "--port", str(port), "--data-dir", SERVER_DATA, "--auto-approve",
                               *extra],
                              stdout=open(ready, "w"), stderr=open(SERVER_LOG, "a"))
    with open(os.path.join(WORK, "server.pid"), "w") as f:
        f.write(str(server.pid))
    deadline = time.time() + 60
    while time.time() < deadline:
        text = open(ready).read()
        if "ca=" in text:
            port = int(re.search(r"port=(\d+)", text).group(1))
            os.environ["DOVREK_API_URL"] = "https://127.0.0.1:%d" % port
            os.environ["DOVREK_CA_FILE"] = re.search(r"ca=(.*)", text).group(1).strip()
            return port
        if server.poll() is not None:
            raise Failure("the backend did not start")
        time.sleep(0.1)
    raise Failure("the backend never got ready")


def stop_server():
    server.terminate()
    server.wait(timeout=20)


def start_client():
    client.start(CLIENT_LOG)
    return time.time()


def wait_log(prefix, timeout=30):
    return e2e_steps.wait_log(INSTALLERS_LOG, prefix, timeout)


def database():
    return os.path.join(os.environ["XDG_DATA_HOME"], "Dovrek", "dovrek.db")


def answers_bytes():
    cache = os.environ.get("XDG_CACHE_HOME", os.path.join(os.environ["HOME"], ".cache"))
    total = 0
    for path in glob.glob(os.path.join(cache, "**", "answers", "**", "*.json"), recursive=True):
        total += os.path.getsize(path)
    return total


def offline():
    port = start_server()
    start_client()
    sign_in_and_open_store()
    # Every list of the catalogue is read once, so all of it is kept.
    for pill in ("Бүтээмж", "Бүтээлч", "Dev", "Security", "Хэрэгсэл", "Боловсрол", "Бизнес"):
        press(find(pill, PUSH))
        time.sleep(0.5)
    press(find("Бүгд", PUSH))
    find("Trending")
    shot("01-store")

    # A free app installed while online, and a paid app's page seen.
    press(find("Taska", PUSH))
    press(find("Суулгах", PUSH))
    find("Нээх", PUSH, timeout=60)
    wait_log("install taska ")
    press(find("Browse", PUSH))
    press(find("Code School", PUSH))
    find("$8.99 авах", PUSH, timeout=30)
    shot("02-paid-online")
    press(find("Browse", PUSH))
    find("Trending")
    print("kept answers after browsing: %d bytes" % answers_bytes())
    client.stop()

    # The backend goes away; the client starts again.
    stop_server()
    mark = len(log_lines(CLIENT_LOG))
    started = start_client()
    open_store()
    bar = find(OFFLINE_BAR, pyatspi.ROLE_STATUS_BAR, exact=False, timeout=30)
    print("offline bar:", bar.name)
    print("home page shown %.2f s after the start (driver included)" % (time.time() - started))
    for line in log_lines(CLIENT_LOG)[mark:]:
        if "first frame" in line:
            print("client:", line.strip())
    shot("03-home-offline")

    # A paid app: buying needs a connection.
    press(find("Code School", PUSH))
    find(OFFLINE_BAR, pyatspi.ROLE_STATUS_BAR, exact=False)
    find(NEEDS_CONNECTION, PUSH)
    absent("$8.99 авах", PUSH, timeout=3)
    shot("04-paid-offline")

    # The installed app opens without the backend.
    press(find("Browse", PUSH))
    press(find("Taska", PUSH))
    press(find("Нээх", PUSH))
    print("opened:", wait_log("run taska "))
    shot("05-open-offline")

    # The backend is back on its address: the bar goes without a restart,
    # and the page offers to buy again.
    press(find("Browse", PUSH))
    press(find("Code School", PUSH))
    start_server(port)
    absent(OFFLINE_BAR, pyatspi.ROLE_STATUS_BAR, timeout=30)
    find("$8.99 авах", PUSH, timeout=30)
    shot("06-back-online")
    client.stop()
    stop_server()


def part_files():
    # Installers wait in the user's own cache, never in the shared /tmp.
    return glob.glob(os.path.join(os.environ["XDG_CACHE_HOME"], "Dovrek", "tmp", "dovrek-install-*", "*.part"))


def killed_download():
    size_mib = 48
    port = start_server(extra=("--large-installer", "taska=%d" % size_mib, "--installer-rate", "4096"))
    start_client()
    sign_in_and_open_store()
    press(find("Taska", PUSH))
    press(find("Суулгах", PUSH))
    total = size_mib * 1024 * 1024
    # Killed halfway through the download.
    wait_until(lambda: any(os.path.getsize(p) >= total * 0.4 for p in part_files()),
               "half of the download", timeout=60, every=0.2)
    shot("01-halfway")
    client.process.send_signal(signal.SIGKILL)
    client.process.wait(timeout=10)
    kept = max(os.path.getsize(p) for p in part_files())
    with sqlite3.connect(database()) as db:
        rows = db.execute("SELECT app_slug, validator, total_bytes FROM pending_downloads").fetchall()
    print("killed with %d bytes kept; recorded: %s" % (kept, rows))
    if len(rows) != 1 or rows[0][0] != "taska" or not rows[0][1]:
        raise Failure("the download was not recorded: %s" % rows)

    # The next start offers to continue it in the library.
    start_client()
    open_store()
    press(find("My Apps", PUSH))
    row = find("Taska, Таталт тасалдсан", pyatspi.ROLE_LIST_ITEM, exact=False, timeout=30)
    print("library:", row.name)
    shot("02-library-offer")
    press(find("Үргэлжлүүлэх", PUSH))
    print("installed:", wait_log("install taska ", timeout=120))
    ranged = [line for line in log_lines(SERVER_LOG)
              if line.startswith("GET /files/installers/") and " range=bytes=" in line]
    print("server:", ranged)
    starts = [int(re.search(r"range=bytes=(\d+)-", line).group(1)) for line in ranged]
    if not starts or max(starts) <= 0:
        raise Failure("no request continued from a non-zero offset")
    if not any(line.startswith("GET /files/installers/") and " 206" in line for line in ranged):
        raise Failure("the server did not answer with the rest of the file")
    find("Суулгасан", timeout=30)
    shot("03-installed")
    if part_files():
        raise Failure("partial files left: %s" % part_files())
    client.stop()
    stop_server()


def secret_service(*call):
    """A call to the session's Secret Service (gdbus); answers its output."""
    return subprocess.run(["gdbus", "call", "--session", *call], check=True, capture_output=True,
                          text=True).stdout


def keyring_locked():
    return "true" in secret_service("--dest", "org.freedesktop.secrets", "--object-path",
                                    "/org/freedesktop/secrets/aliases/default", "--method",
                                    "org.freedesktop.DBus.Properties.Get",
                                    "org.freedesktop.Secret.Collection", "Locked")


def unlock_keyring():
    """Unlocks the keyring as its unlock prompt would, with the password of
    this run's throwaway keyring (gnome-keyring's own interface, over one
    connection that holds the plain-text session)."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, interface, method, params, reply):
        return bus.call_sync("org.freedesktop.secrets", path, interface, method, params,
                             GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000, None).unpack()
    _, session = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                      GLib.Variant("(sv)", ("plain", GLib.Variant("s", ""))), "(vo)")
    password = os.environ.get("KEYRING_PASSWORD", "dovrek-test").encode()
    call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
         "UnlockWithMasterPassword",
         GLib.Variant("(o(oayays))", ("/org/freedesktop/secrets/collection/login",
                                      (session, b"", password, "text/plain"))), "()")
    if keyring_locked():
        raise Failure("the keyring did not unlock")


def local_failures():
    start_server()
    start_client()
    sign_in_and_open_store()
    client.stop()

    # The database replaced with garbage: set aside, a new one made, and
    # the user told once; the store works on.
    db = os.path.join(os.environ["XDG_DATA_HOME"], "Dovrek", "dovrek.db")
    for suffix in ("-wal", "-shm"):
        if os.path.exists(db + suffix):
            os.remove(db + suffix)
    with open(db, "wb") as f:
        f.write(b"not a database " * 512)
    start_client()
    find(DATA_RESET, exact=False, timeout=30)
    open_store()
    shot("01-data-reset")
    aside = glob.glob(db + ".damaged-*")
    if len(aside) != 1 or open(aside[0], "rb").read(15) != b"not a database ":
        raise Failure("the damaged file was not set aside: %s" % aside)
    check = sqlite3.connect(db)
    if check.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
        raise Failure("the new database is not whole")
    check.close()
    client.stop()

    # The keyring locked between two starts: no sign-in screen but the bar,
    # and once the keyring answers the user is in, without a restart.
    secret_service("--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets",
                   "--method", "org.freedesktop.Secret.Service.Lock",
                   "[objectpath '/org/freedesktop/secrets/aliases/default']")
    if not keyring_locked():
        raise Failure("the keyring did not lock")
    start_client()
    find(STORE_LOCKED, pyatspi.ROLE_STATUS_BAR, timeout=30)
    retry = find("Дахин оролдох", PUSH)
    absent("Google-ээр нэвтрэх", PUSH, timeout=5)
    shot("02-store-locked")
    unlock_keyring()
    press(retry)
    absent(STORE_LOCKED, pyatspi.ROLE_STATUS_BAR, timeout=30)
    open_store()
    shot("03-store-back")
    client.stop()
    stop_server()


def control(path, body):
    """POSTs `body` to the backend's control interface."""
    request = urllib.request.Request(os.environ["DOVREK_API_URL"] + "/control/" + path,
                                     data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    context = ssl.create_default_context(cafile=os.environ["DOVREK_CA_FILE"])
    with urllib.request.urlopen(request, context=context, timeout=10) as answer:
        return answer.status


def catalogue_reads(lines):
    return [line for line in lines if re.match(r"GET /apps(/\S*)? \d+", line)]


def failing_catalogue():
    seconds = float(os.environ["FAULT_SECONDS"])
    most = int(os.environ["MAX_CATALOGUE_READS"])
    start_server(extra=("--control",))
    start_client()
    sign_in_and_open_store()
    press(find("Бүтээмж", PUSH))
    find("Taska", PUSH, timeout=30)
    shot("01-store")

    # /apps answers 500 from now on; the user's next list finds it so.
    mark = len(log_lines(SERVER_LOG))
    control("path-failure", {"path": "/apps", "status": 500, "seconds": int(seconds)})
    began = time.time()
    press(find("Бүтээлч", PUSH))
    bar = find(OFFLINE_BAR, pyatspi.ROLE_STATUS_BAR, exact=False, timeout=30)
    print("offline bar %.1f s after the failures began: %s" % (time.time() - began, bar.name))
    shot("02-offline")
    time.sleep(max(0.0, began + seconds - time.time()))
    during = log_lines(SERVER_LOG)[mark:]
    reads = catalogue_reads(during)
    failed = [line for line in reads if line.startswith("GET /apps ") and line.endswith(" 500")]
    print("in the %d s of failures: %d catalogue requests (%d answered 500), %d requests in all"
          % (seconds, len(reads), len(failed), len(during)))
    for line in reads:
        print("  server:", line)
    if not failed:
        raise Failure("the client never met the failure")
    if len(reads) > most:
        raise Failure("%d catalogue requests while /apps failed (at most %d)" % (len(reads), most))

    # /apps answers again: the store finds it by itself, the bar goes and
    # the list that failed shows its apps.
    back = time.time()
    absent(OFFLINE_BAR, pyatspi.ROLE_STATUS_BAR, timeout=seconds * 5 + 30)
    print("the bar went %.1f s after /apps answered again" % (time.time() - back))
    find("Бүтээлч", PUSH)
    wait_until(lambda: [line for line in catalogue_reads(log_lines(SERVER_LOG)[mark + len(during):])
                        if line.startswith("GET /apps ") and line.endswith(" 200")],
               "a catalogue list read again", timeout=30)
    shot("03-back")
    client.stop()
    stop_server()


def main():
    {"offline": offline, "killed-download": killed_download, "local-failures": local_failures,
     "failing-catalogue": failing_catalogue}[RUN]()


if __name__ == "__main__":
    e2e_steps.run(main, RUN + " end-to-end run passed", client=client)
