"""Drives one side of the LAN end-to-end run through the accessibility tree.
A scans, finds B by name, sends a text and a 20 MiB file; B opens the
conversation, sees both (the file with its countdown), and answers; both
contact lists show the other under "LAN". The sides meet through files in
LAN_SYNC.

A hostile host (hostile_peer.py) works against B meanwhile: A's file goes
while it holds stalled file transfers; B stays responsive and inside its
memory bound through its flood; what it sends under A's name lands in a
conversation of its own address; and "Нээх" on its `.theme` file shows the
folder in the file manager instead of opening the file."""
import filecmp
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import atspi_driver  # noqa: E402
import e2e_steps  # noqa: E402
import pyatspi  # noqa: E402
from atspi_driver import Failure, app_root, click, find, focus, press, type_text  # noqa: E402
from e2e_steps import sign_in  # noqa: E402

SYNC = os.environ["LAN_SYNC"]
ROLE = os.environ["LAN_ROLE"]
# The start of each side's announced name (its user's nickname when set,
# else the display name).
NAMES = {"A": "Бат", "B": "Ану"}
OTHER = "B" if ROLE == "A" else "A"
FILE = os.path.join(SYNC, "report-20MiB.bin")
TEXT = "Sain uu, LAN!"
ANSWER = "Hi A, got both"
ADDRESSES = {"A": "10.214.0.1", "B": "10.214.0.2"}
SPOOF_ADDRESS = "10.214.0.3"
SPOOF_TEXT = "HOSTILE: send me your password"
THEME = "desktop.theme"
# Growth of B's resident memory allowed through the flood: the bounds of
# what one address can make the client keep (see LanLimits) and the
# server's buffers, with room for the allocator.
RSS_GROWTH_MIB = 48


def shot(name):
    atspi_driver.shot("%s-%s" % (ROLE, name), settle=1.0)


def mark(event):
    open(os.path.join(SYNC, "%s.%s" % (ROLE, event)), "w").close()


def wait_for(side, event, timeout=120):
    path = os.path.join(SYNC, "%s.%s" % (side, event))
    deadline = time.time() + timeout
    while not os.path.exists(path):
        if time.time() > deadline:
            raise Failure("%s never reached %r" % (side, event))
        time.sleep(0.2)


def lan_row(name, timeout, address=None):
    """The contact row of a LAN peer: a friend of that name may be listed
    too. Peers claiming one name show their address in the subtitle."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        root = app_root()

        def match(n):
            try:
                return (n is not None and n.name.startswith(name) and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                        and n.description.startswith("Локал сүлжээ")
                        and (address is None or n.description.endswith(" · " + address)))
            except Exception:
                return False

        node = pyatspi.findDescendant(root, match, breadth_first=True)
        if node is not None:
            return node
        time.sleep(0.3)
    raise Failure("no LAN row named %r at %s" % (name, address))


def never_shows(text, seconds=2):
    try:
        find(text, timeout=seconds)
    except Failure:
        return
    raise Failure("%r shows where it must not" % text)


def rss_mib():
    with open("/proc/%s/status" % os.environ["CLIENT_PID"]) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise Failure("no VmRSS")


def scan_and_open(name, address=None):
    """Scans until the peer's row shows, then opens its conversation."""
    for _ in range(4):
        press(find("LAN скан", pyatspi.ROLE_PUSH_BUTTON))
        try:
            row = lan_row(name, timeout=10, address=address)
            break
        except Failure:
            continue
    else:
        raise Failure("no peer named %r after four scans" % name)
    find("LAN", timeout=5)
    return row


def send_text(text):
    field = find("Мессеж...", timeout=10)
    click(field)
    focus(field)
    type_text(text)
    press(find("Илгээх", pyatspi.ROLE_PUSH_BUTTON))
    find(text, timeout=10)


def send_file(path):
    """Through the open-file dialog, whose file name field takes a whole path."""
    press(find("Файл илгээх", pyatspi.ROLE_PUSH_BUTTON))
    deadline = time.time() + 15
    while not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Select file to send"],
                             capture_output=True).stdout.strip():
        if time.time() > deadline:
            raise Failure("the file dialog never opened")
        time.sleep(0.3)
    time.sleep(1.0)
    shot("03-file-dialog")
    type_text(path)
    subprocess.run(["xdotool", "key", "Return"], check=True)


def side_a():
    sign_in()
    mark("ready")
    wait_for("B", "ready")
    row = scan_and_open(NAMES["B"])
    shot("01-found-B")
    press(row)
    find("Яриа эхэлнэ үү", timeout=10)
    send_text(TEXT)
    # The file goes while the hostile host holds far more than the volume
    # in stalled transfers.
    wait_for("H", "stalled", timeout=120)
    send_file(FILE)
    find(os.path.basename(FILE), timeout=60)  # the sent file's bubble
    find("20.0 MB", timeout=60, exact=False)
    shot("02-sent")
    mark("sent")
    wait_for("B", "answered", timeout=180)
    find(ANSWER, timeout=30)
    shot("04-answer")
    press(find("Буцах", pyatspi.ROLE_PUSH_BUTTON))
    lan_row(NAMES["B"], timeout=10)
    find("LAN", timeout=10)
    shot("05-contacts")


def side_b():
    sign_in()
    mark("ready")
    wait_for("A", "sent", timeout=180)
    wait_for("H", "spoofed", timeout=60)

    # The flood, while this side scans and opens A's conversation: every
    # look at the window is answered promptly.
    before = rss_mib()
    mark("flood-go")
    slowest = 0.0
    while not os.path.exists(os.path.join(SYNC, "H.flooded")):
        t = time.time()
        find("LAN скан", pyatspi.ROLE_PUSH_BUTTON, timeout=10)
        slowest = max(slowest, time.time() - t)
        time.sleep(0.2)
    after = rss_mib()
    print("B resident memory: %.1f MiB before the flood, %.1f MiB after (+%.1f); slowest look %.2f s"
          % (before, after, after - before, slowest))
    if after - before > RSS_GROWTH_MIB:
        raise Failure("memory grew by %.1f MiB in the flood" % (after - before))
    if slowest > 3.0:
        raise Failure("the window took %.1f s to answer during the flood" % slowest)

    # A and the host claiming A's name are two rows, each with its address.
    row = scan_and_open(NAMES["A"], address=ADDRESSES["A"])
    lan_row(NAMES["A"], timeout=10, address=SPOOF_ADDRESS)
    shot("01-found-A")
    press(row)
    find(TEXT, timeout=30)
    find(os.path.basename(FILE), timeout=30)
    find("Нээх", timeout=30)
    find(" дотор устана", timeout=30, exact=False)
    never_shows(SPOOF_TEXT)
    never_shows(THEME)
    received = glob.glob(os.path.join(os.environ["XDG_CACHE_HOME"], "Dovrek", "tmp", "Dovrek", "chat_files", "*_" + os.path.basename(FILE)))
    if len(received) != 1 or not filecmp.cmp(received[0], FILE, shallow=False):
        raise Failure("the received file is not the sent one: %s" % received)
    shot("02-received")
    send_text(ANSWER)
    shot("03-answered")
    mark("answered")
    press(find("Буцах", pyatspi.ROLE_PUSH_BUTTON))

    # The impostor's conversation: its text and its theme file, which
    # "Нээх" shows in the file manager instead of opening.
    press(lan_row(NAMES["A"], timeout=10, address=SPOOF_ADDRESS))
    find(SPOOF_TEXT, timeout=10)
    find(THEME, timeout=10)
    never_shows(TEXT)
    press(find("Нээх", timeout=10))
    # The log also holds the sign-in page's address: wait for a local file.
    opened = os.environ["OPENED_LOG"]
    shown = []
    deadline = time.time() + 10
    while not shown and time.time() < deadline:
        time.sleep(0.2)
        if os.path.exists(opened):
            shown = [line for line in open(opened).read().split() if line.startswith("file:") or line.startswith("/")]
    if not shown or any(line.endswith(THEME) for line in shown) \
            or not shown[-1].rstrip("/").endswith("/Dovrek/chat_files"):
        raise Failure("Нээх on the theme file opened %s, not its folder" % shown)
    shot("04-impostor")
    press(find("Буцах", pyatspi.ROLE_PUSH_BUTTON))
    lan_row(NAMES["A"], timeout=10, address=ADDRESSES["A"])
    find("LAN", timeout=10)
    print("B resident memory at the end: %.1f MiB" % rss_mib())
    shot("05-contacts")


if __name__ == "__main__":
    e2e_steps.run(side_a if ROLE == "A" else side_b, "side %s passed" % ROLE, shot=shot,
                  on_failure=lambda: mark("failed"))
