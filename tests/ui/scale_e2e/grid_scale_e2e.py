"""Drives the client through its accessibility tree (AT-SPI) and scrolls the
all-apps grid with the mouse wheel (xdotool) until the catalogue's 1,000th
app is on screen; each step is photographed."""
import json
import os
import ssl
import subprocess
import sys
import time
import urllib.request

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_driver import Failure, find, press, shot  # noqa: E402
from e2e_steps import sign_in  # noqa: E402

API = os.environ["DOVREK_API_URL"]
CONTEXT = ssl.create_default_context(cafile=os.environ["DOVREK_CA_FILE"])
SERVER_LOG = os.environ["SERVER_LOG"]
PAGE = 40


def call(path, body=None, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    data = json.dumps(body).encode() if body is not None else None
    with urllib.request.urlopen(urllib.request.Request(API + path, data=data, headers=headers),
                                context=CONTEXT) as answer:
        return json.loads(answer.read())


def app_at(place):
    """The name of the app at this place (from 1) of the grid's order, read
    with a session of its own."""
    session = call("/auth/google/start", {})["sessionId"]
    token = call("/auth/google/status/" + session)["accessToken"]
    page = (place - 1) // PAGE + 1
    items = call("/apps?sort=createdAt&page=%d&limit=%d" % (page, PAGE), token=token)["items"]
    return items[(place - 1) % PAGE]["name"]


def lists_served():
    """The backend's answers to /apps: the home rows and the grid's pages
    (its log leaves the query out)."""
    with open(SERVER_LOG, encoding="utf-8", errors="replace") as f:
        return sum(1 for line in f if line.startswith("GET /apps 200"))


def main():
    target = app_at(1000)
    print("the 1,000th app:", target)
    press(sign_in())
    find("Compact", pyatspi.ROLE_PUSH_BUTTON, timeout=60)
    find("Trending", timeout=60)
    # The count is the catalogue's, not the first page's.
    find("10000 апп", timeout=60)
    shot("01-store")

    subprocess.run(["xdotool", "mousemove", "1100", "700"], check=True)
    deadline = time.time() + 200
    card = None
    while card is None:
        if time.time() > deadline:
            raise Failure("the 1,000th app never came into view; lists served: %d" % lists_served())
        subprocess.run(["xdotool", "click", "--repeat", "10", "--delay", "15", "5"], check=True)
        try:
            card = find(target, pyatspi.ROLE_PUSH_BUTTON, timeout=0.5)
        except Failure:
            pass
    # Its page is the 25th of the grid.
    print("lists served:", lists_served())
    if lists_served() < 25:
        raise Failure("fewer lists served than the grid's 25 pages")
    shot("02-app-1000")
    # It opens like any other card, once the wheel's flick has settled (a
    # card that scrolls on is given another app, and its node goes).
    time.sleep(2)
    for _ in range(20):
        try:
            press(find(target, pyatspi.ROLE_PUSH_BUTTON, timeout=1))
            break
        except (Failure, NotImplementedError):
            subprocess.run(["xdotool", "click", "4"], check=True)
            time.sleep(0.5)
    find(target, pyatspi.ROLE_HEADING, timeout=30)
    shot("03-detail")
    print("passed")


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print("FAILED:", e)
        sys.exit(1)
