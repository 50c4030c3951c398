"""Drives the client through its accessibility tree (AT-SPI): every control
is found by its visible text, pressed through its accessible action, and
each step is photographed."""
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import e2e_steps  # noqa: E402
from atspi_driver import Failure, absent, click, find, focus, press, shot, type_text  # noqa: E402
from e2e_steps import sign_in_button  # noqa: E402

CLIENT_PID = int(os.environ["CLIENT_PID"])


def window_geometry():
    """The client's largest visible window (the tray icon is a window too)."""
    ids = subprocess.run(["xdotool", "search", "--pid", str(CLIENT_PID), "--onlyvisible", "--name", "Dovrek"],
                         capture_output=True, text=True).stdout.split()
    best = None
    for wid in ids:
        out = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        geo = {}
        for line in out.splitlines():
            line = line.strip()
            for key, label in (("x", "Absolute upper-left X:"), ("y", "Absolute upper-left Y:"),
                               ("w", "Width:"), ("h", "Height:")):
                if line.startswith(label):
                    geo[key] = int(line.split(":")[1])
        if len(geo) == 4 and (best is None or geo["w"] * geo["h"] > best["w"] * best["h"]):
            best = geo
    if best is None:
        raise Failure("no client window")
    return best


def wait_geometry(expected, timeout=10):
    deadline = time.time() + timeout
    geo = None
    while time.time() < deadline:
        geo = window_geometry()
        if all(abs(geo[k] - v) <= 2 for k, v in expected.items()):
            return geo
        time.sleep(0.2)
    raise Failure("window geometry %s, expected %s" % (geo, expected))


def main():
    # 1. Sign-in screen, then sign in with the backend's automatic approval.
    button = sign_in_button()
    shot("01-sign-in")
    press(button)

    # 2. The compact shell: a strip of 0.2 W x H at (0.8 W, 0).
    open_store = find("Open Store", pyatspi.ROLE_PUSH_BUTTON, timeout=60)
    geo = wait_geometry({"x": 1536, "y": 0, "w": 384, "h": 1080})
    print("compact window", geo)
    shot("02-compact")

    # 3. Open the store: the window is maximised and the home page fills in.
    press(open_store)
    find("Compact", pyatspi.ROLE_PUSH_BUTTON)
    geo = wait_geometry({"x": 0, "y": 0, "w": 1920, "h": 1080})
    print("expanded window", geo)
    find("Trending", timeout=30)
    find("Бүх апп")
    shot("03-store")

    # 4. Search.
    field = find("Апп, тоглоом, хэрэгсэл хайх...", pyatspi.ROLE_TEXT)
    click(field)
    type_text("code")
    find('"code"')
    absent("Trending")
    shot("04-search")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    find("Бүх апп")

    # 5. Pick a category.
    press(find("Боловсрол", pyatspi.ROLE_PUSH_BUTTON))
    find("Education")
    find("6 апп", exact=False)
    shot("05-category")

    # 6. Open an app of that category.
    card = find("MathQuest", pyatspi.ROLE_PUSH_BUTTON)
    press(card)
    find("Тухай")
    find("Сэтгэгдэл")
    shot("06-detail")

    # 7. Post a review: choose five stars, write a comment, publish.
    post = find("Нийтлэх", pyatspi.ROLE_PUSH_BUTTON)
    # (Qt 6.4 reports no disabled state over AT-SPI; the enabling rules are
    # covered by the component tests.)
    press(find("5 од", pyatspi.ROLE_PUSH_BUTTON))
    comment = find("Сэтгэгдэл бичих...", pyatspi.ROLE_TEXT)
    focus(comment)
    type_text("Great app for practice")
    press(post)
    find("Great app for practice", timeout=20, on_screen=False)
    subprocess.run(["xdotool", "mousemove", "700", "600"], check=True)
    for _ in range(12):
        subprocess.run(["xdotool", "click", "5"], check=True)
    shot("07-review")

    # 8. Back to the store with Alt+Left, then compact again.
    # The chosen category outlives the page.
    subprocess.run(["xdotool", "key", "alt+Left"], check=True)
    find("Education")
    press(find("Compact", pyatspi.ROLE_PUSH_BUTTON))
    find("Open Store", pyatspi.ROLE_PUSH_BUTTON)
    wait_geometry({"x": 1536, "y": 0, "w": 384, "h": 1080})
    shot("08-compact-again")


if __name__ == "__main__":
    e2e_steps.run(main, "store end-to-end run passed")
