"""Drives the download queue through the client's accessibility tree (AT-SPI)
against the development backend, whose installers are large; the client's
own bandwidth limit keeps the downloads slow enough to watch. Each step is
photographed and prints a line with the seconds since the start."""
import os
import re
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import e2e_steps  # noqa: E402
from atspi_driver import Failure, absent, click, find, focus, key, press, shot, type_text  # noqa: E402
from e2e_steps import Client, control, log_lines, open_store, sign_in_and_open_store, wait_until  # noqa: E402

INSTALLERS_LOG = os.environ["DOVREK_INSTALLER_LOG"]
SERVER_LOG = os.environ["SERVER_LOG"]
CLIENT_LOG = os.environ["CLIENT_LOG"]
PUSH = pyatspi.ROLE_PUSH_BUTTON
ITEM = pyatspi.ROLE_LIST_ITEM
LIMIT = "Татах хурдны хязгаар"
# Name and slug of the three free apps; the middle one is paused.
APPS = [("Taska", "taska"), ("MailNest", "mailnest"), ("VectorLine", "vectorline")]
PAUSED = APPS[1]
CHOICES = ["Хязгааргүй", "256 KB/s", "512 KB/s", "1 MB/s", "2 MB/s"]

client = Client()
began = time.time()


def step(text):
    print("[%5.1f s] %s" % (time.time() - began, text), flush=True)


def inside(parent, name, role=None, timeout=20):
    """The control of this name within `parent` (a list row), once shown."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        node = pyatspi.findDescendant(
            parent, lambda n: n is not None and n.name == name and (role is None or n.getRole() == role))
        if node is not None:
            return node
        time.sleep(0.3)
    raise Failure("no %r in %r" % (name, parent.name))


def file_requests(slug):
    """The backend's log lines of requests for the installer of `slug`."""
    return [line for line in log_lines(SERVER_LOG)
            if line.startswith("GET /files/installers/") and "/%s-setup-" % slug in line]


def installed(slug, version=None):
    """The installer log's line of `slug` (at `version`), if it ran."""
    prefix = "install %s %s" % (slug, version + " " if version else "")
    return next((line for line in log_lines(INSTALLERS_LOG) if line.startswith(prefix)), None)


def choose_limit(text):
    """Chooses `text` in "Татах хурдны хязгаар" by keyboard (the Downloads
    view is shown): up to "Хязгааргүй", then down to the choice."""
    box = find(LIMIT, pyatspi.ROLE_COMBO_BOX)
    focus(box)
    key(*["Up"] * len(CHOICES))
    if CHOICES.index(text) > 0:
        key(*["Down"] * CHOICES.index(text))
    wait_until(lambda: find(LIMIT, pyatspi.ROLE_COMBO_BOX).description == text, "the limit " + text,
               timeout=10)


def start_install(name):
    """Finds the app by the store's search and presses its "Суулгах"."""
    press(find("Browse", PUSH))
    click(find("Апп, тоглоом, хэрэгсэл хайх...", pyatspi.ROLE_TEXT))
    key("ctrl+a")
    type_text(name)
    press(find(name, PUSH, timeout=20))
    press(find("Суулгах", PUSH, timeout=20))
    find("Fetching|Downloading|Хүлээж байна", pyatspi.ROLE_PROGRESS_BAR, exact=False, timeout=20)
    step("started " + name)


def main():
    client.start(CLIENT_LOG)
    sign_in_and_open_store()
    step("signed in")

    # 1. The limit first, so that the downloads last long enough to watch:
    # 2 MB/s shared, about 1 MB/s each while two run.
    press(find("Таталтууд", PUSH))
    find("Татаж буй апп алга")
    choose_limit("2 MB/s")
    shot("01-limit")
    step("limit 2 MB/s")

    # 2. Three installs: two download at once, the third waits its turn.
    for name, _ in APPS:
        start_install(name)
    press(find("Таталтууд", PUSH))
    for name, _ in APPS:
        find(name, ITEM)
    waiting = find("Хүлээж байна", pyatspi.ROLE_PROGRESS_BAR, exact=False, timeout=10)
    step("queued: " + waiting.name)
    shot("02-three-jobs")

    # 3. Pause the middle one: it leaves the list for the kept row, and the
    # waiting one starts downloading.
    row = find(PAUSED[0], ITEM)
    press(inside(row, "Түр зогсоох", PUSH))
    find("Үргэлжлүүлэх", PUSH, timeout=20)
    absent("Хүлээж байна", pyatspi.ROLE_PROGRESS_BAR, timeout=20)
    step("paused " + PAUSED[0])
    shot("03-paused")

    # 4. The other two finish; the paused one does not.
    for _, slug in (APPS[0], APPS[2]):
        wait_until(lambda slug=slug: installed(slug), "the install of " + slug, timeout=60)
        step("installed: " + installed(slug))
    if installed(PAUSED[1]):
        raise Failure("the paused app was installed")
    # Paused, it asked for nothing more: the one request it made.
    if len(file_requests(PAUSED[1])) != 1:
        raise Failure("the paused download made other requests: %s" % file_requests(PAUSED[1]))
    shot("04-two-done")

    # 5. The client starts again: the paused download is offered to continue,
    # and the limit is as it was left.
    client.stop()
    step("client stopped")
    client.start(CLIENT_LOG)
    open_store()
    press(find("Таталтууд", PUSH))
    resume = find("Үргэлжлүүлэх", PUSH, timeout=30)
    kept = find(PAUSED[0], ITEM, exact=False)
    step("after the restart: %s; limit %s" % (kept.name, find(LIMIT, pyatspi.ROLE_COMBO_BOX).description))
    if find(LIMIT, pyatspi.ROLE_COMBO_BOX).description != "2 MB/s":
        raise Failure("the limit was not kept")
    shot("05-restarted")
    choose_limit("Хязгааргүй")

    # 6. Resumed: it asks only for the rest of the file, and installs.
    press(resume)
    wait_until(lambda: installed(PAUSED[1]), "the resumed install", timeout=60)
    step("installed: " + installed(PAUSED[1]))
    requests = file_requests(PAUSED[1])
    step("its requests: %s" % requests)
    resumed = re.search(r" 206 range=bytes=(\d+)-$", requests[-1]) if len(requests) == 2 else None
    if not resumed or int(resumed.group(1)) <= 0:
        raise Failure("the resumed download did not continue from its offset")
    find("Татаж буй апп алга", timeout=30)
    shot("06-resumed")

    # 7. A new version of all three; skipping one leaves two, and
    # "Бүгдийг шинэчлэх" updates those two only.
    for _, slug in APPS:
        assert control("/control/apps/%s/version" % slug, {"version": "9.0.0"}) == 200
    press(find("Updates 3", PUSH, timeout=30))
    find("3 шинэчлэлт байна")
    step("three updates offered")
    shot("07-updates")
    press(inside(find(PAUSED[0], ITEM), "Энэ хувилбарыг алгасах", PUSH))
    find("2 шинэчлэлт байна", timeout=20)
    absent(PAUSED[0], ITEM)
    find("Updates 2", PUSH)
    step("skipped " + PAUSED[0])
    shot("08-skipped")
    press(find("Бүгдийг шинэчлэх", PUSH))
    for _, slug in (APPS[0], APPS[2]):
        wait_until(lambda slug=slug: installed(slug, "9.0.0"), "the update of " + slug, timeout=60)
        step("updated: " + installed(slug, "9.0.0"))
    find("Бүх апп шинэчлэгдсэн байна", timeout=30)
    time.sleep(1)
    if installed(PAUSED[1], "9.0.0"):
        raise Failure("the skipped update was installed")
    shot("09-updated")

    # 8. The library marks the skipped version.
    press(find("My Apps", PUSH))
    find("Алгассан: v9.0.0", timeout=20)
    step("library: skipped mark shown")
    shot("10-library")
    client.stop()


if __name__ == "__main__":
    e2e_steps.run(main, "driver done", client=client)
