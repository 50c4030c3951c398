"""Drives one run of the client for the scale benchmark through its
accessibility tree (AT-SPI) and xdotool, and prints what it measured as
key=value lines:
  contacts_s      shell shown to the first friend row in the contact panel
  compact_kib     RSS of the compact strip with the friends loaded
  refresh_cpu_ms  CPU per contact refresh (the whole process, idle included)
  refresh_bytes   bytes written to the database per (unchanged) refresh
  manager_s       "Найз нэмэх" pressed to the friends list shown
  manager_kib     RSS with the friends manager shown
  manager_refresh_cpu_ms  CPU per refresh of its lists (the panel's share off)
  left_kib        RSS after leaving it again
  home_s, grid_s  "Open Store" pressed to the home page, and to the grid's count
  scrolled_kib    RSS after scrolling the whole grid to its last app
Environment: CLIENT_PID, SERVER_LOG, FRIENDS (how many the backend lists),
REQUESTS, APPS (the catalogue's total), LAST_APP (the name of the grid's
last app), FIRST_FRIEND (the name of the backend's first friend), REFRESH_MS (the panel's refresh interval the client was started
with)."""
import os
import re
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import atspi_driver  # noqa: E402
from atspi_driver import Failure, find, press  # noqa: E402

PID = int(os.environ["CLIENT_PID"])
SERVER_LOG = os.environ["SERVER_LOG"]
FRIENDS = int(os.environ["FRIENDS"])
REQUESTS = int(os.environ["REQUESTS"])
APPS = int(os.environ["APPS"])
REFRESH_MS = int(os.environ["REFRESH_MS"])
PUSH = pyatspi.ROLE_PUSH_BUTTON
atspi_driver.follow(PID)


def out(key, value):
    print("%s=%s" % (key, value), flush=True)


def rss_kib():
    with open("/proc/%d/smaps_rollup" % PID) as f:
        for line in f:
            if line.startswith("Rss:"):
                return int(line.split()[1])
    raise Failure("no RSS")


def cpu_ms():
    with open("/proc/%d/stat" % PID) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def count(pattern):
    with open(SERVER_LOG, encoding="utf-8", errors="replace") as f:
        return sum(1 for line in f if re.search(pattern, line))


def wait_count(pattern, at_least, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if count(pattern) >= at_least:
            return
        time.sleep(0.05)
    raise Failure("the backend saw fewer than %d of %r" % (at_least, pattern))


def settle(seconds=3):
    time.sleep(seconds)


def timed(action, wait):
    start = time.time()
    action()
    wait()
    return time.time() - start


FRIENDS_GET = r"GET /friends 200"


def refreshes(n):
    """Waits for n more refreshes of the friends list to be answered, and
    for the last one to be taken in."""
    wait_count(FRIENDS_GET, count(FRIENDS_GET) + n, timeout=n * REFRESH_MS / 1000 * 3 + 20)
    time.sleep(0.5)


def database_writes(seconds):
    """Bytes the client writes to its database files (and their journals)
    during `seconds`, and the refreshes answered meanwhile."""
    trace = os.path.join(os.environ["WORK"], "writes.strace")
    before = count(FRIENDS_GET)
    tracer = subprocess.Popen(["strace", "-f", "-y", "-qq", "-e", "trace=write,pwrite64,writev,pwritev",
                               "-o", trace, "-p", str(PID)])
    time.sleep(seconds)
    tracer.terminate()
    tracer.wait()
    done = count(FRIENDS_GET) - before
    written = 0
    with open(trace, errors="replace") as f:
        for line in f:
            m = re.search(r"\((\d+)<([^>]*)>.*= (\d+)$", line)
            if m and re.search(r"\.(db|sqlite)(-wal|-journal)?$", m.group(2)):
                written += int(m.group(3))
    return written, done


def scroll_grid_to_end():
    """Wheel-scrolls the grid over its whole length, until its last app
    (LAST_APP) is on screen; answers the wheel turns it took."""
    subprocess.run(["xdotool", "mousemove", "1100", "700"], check=True)
    deadline = time.time() + 1800
    turns = 0
    while True:
        if time.time() > deadline:
            raise Failure("the grid never reached its last app")
        subprocess.run(["xdotool", "click", "--repeat", "40", "--delay", "8", "5"], check=True)
        turns += 40
        try:
            find(os.environ["LAST_APP"], PUSH, timeout=0.3)
            return turns
        except Failure:
            pass


def main():
    try:
        press(find("Google-ээр нэвтрэх", PUSH, timeout=5))
    except Failure:
        pass  # signed in already
    open_store = find("Open Store", PUSH, timeout=60)
    start = time.time()
    find(os.environ["FIRST_FRIEND"], timeout=120)
    out("contacts_s", "%.3f" % (time.time() - start))
    refreshes(1)
    settle()
    out("compact_kib", rss_kib())

    # CPU per refresh over a few refreshes, then the bytes written by others.
    before_cpu, before_n, t0 = cpu_ms(), count(FRIENDS_GET), time.time()
    refreshes(5)
    panel_cpu = (cpu_ms() - before_cpu) / (count(FRIENDS_GET) - before_n)
    out("refresh_cpu_ms", "%.1f" % panel_cpu)
    out("refresh_window_s", "%.1f" % (time.time() - t0))
    written, done = database_writes(max(4, 4 * REFRESH_MS / 1000))
    out("refresh_bytes", written // max(1, done))
    out("refresh_traced", done)

    # The friends manager with its lists, and after leaving it.
    strip = "Найзын хүсэлт — %d" % REQUESTS
    out("manager_s", "%.3f" % timed(lambda: press(find("Найз нэмэх", PUSH)),
                                    lambda: find(strip if REQUESTS else "Хэрэглэгч хайх...", timeout=120)))
    settle()
    out("manager_kib", rss_kib())
    # CPU per refresh of the manager's lists; the panel refreshes beside it
    # at the same pace, and its share (measured above) is taken off.
    requests_get = r"GET /friends/requests 200"
    before_cpu, before_n = cpu_ms(), count(requests_get)
    wait_count(requests_get, before_n + 5, timeout=5 * REFRESH_MS / 1000 * 3 + 20)
    time.sleep(0.5)
    per_cycle = (cpu_ms() - before_cpu) / (count(requests_get) - before_n)
    out("manager_refresh_cpu_ms", "%.1f" % max(0.0, per_cycle - panel_cpu))
    press(find("Буцах", timeout=10))
    find("Харилцагчид", timeout=30)
    settle()
    out("left_kib", rss_kib())

    # The store: home page, the grid's count, and the whole grid scrolled.
    start = time.time()
    press(open_store)
    find("Trending", timeout=120)
    out("home_s", "%.3f" % (time.time() - start))
    find("%d апп" % APPS, timeout=120)
    out("grid_s", "%.3f" % (time.time() - start))
    settle(2)
    out("store_kib", rss_kib())
    t0 = time.time()
    out("wheel_turns", scroll_grid_to_end())
    out("scroll_s", "%.1f" % (time.time() - t0))
    settle()
    out("scrolled_kib", rss_kib())


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print("failed: %s" % e, file=sys.stderr)
        sys.exit(1)
