"""Drives the main window to sign in, then a chat window on a conversation of
20,000 messages, through the accessibility tree (AT-SPI): the newest message
is drawn between the header and the input bar when the window opens, and a
message the friend writes then shows within one poll."""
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
import e2e_steps  # noqa: E402
from atspi_driver import Failure, find, find_all  # noqa: E402

WORK = os.environ["WORK"]
API = os.environ["DOVREK_API_URL"]
CA = os.environ["DOVREK_CA_FILE"]
POLL = 3.0  # the chat window's poll, as the product has it
FRIEND = "scale-friend-1@scale.dovrek.test"

atspi_driver.follow(int(os.environ["CLIENT_PID"]))

def control(path, body=None):
    context = ssl.create_default_context(cafile=CA)
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(API + "/control/" + path, data=data,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, context=context) as answer:
        return json.loads(answer.read() or b"null")


def top(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return y, y + h


def in_view(text, pid):
    """The message `text` is drawn whole between the header (the window's
    top 52 pixels) and the input field of the chat window."""
    try:
        bubble = find(text, timeout=0.5, pid=pid)
        window = max(find_all("Найз 0001", pid=pid), key=lambda n: top(n)[1] - top(n)[0])
        field = find("Мессеж...", timeout=0.5, pid=pid)
        return top(window)[0] + 52 <= top(bubble)[0] and top(bubble)[1] <= top(field)[0]
    except (Failure, ValueError):
        return False


def steps():
    e2e_steps.sign_in()
    friend = next(u["id"] for u in control("users") if u["email"] == FRIEND)
    me = next(u["email"] for u in control("users"))
    opened = time.time()
    with open(os.path.join(WORK, "chat.log"), "w") as log:
        subprocess.Popen([os.environ["CLIENT"], "--chat", friend, "Найз 0001"],
                         stdout=log, stderr=subprocess.STDOUT)
    pid = e2e_steps.chat_window_pid(int(os.environ["CLIENT_PID"]), os.path.join(WORK, "chat.pid"))
    e2e_steps.wait_until(lambda: in_view("Мессеж 20000", pid),
                         "the newest of 20,000 messages in view", timeout=60)
    print("newest message in view %.1f s after the window started" % (time.time() - opened))
    atspi_driver.shot("long-conversation-newest")
    # It stays there once the rows above have their own heights.
    time.sleep(1.5)
    if not in_view("Мессеж 20000", pid):
        raise Failure("the view left the newest message")

    control("messages", {"fromUserId": FRIEND, "toUserId": me, "text": "Шинэ ирсэн мессеж"})
    sent = time.time()
    e2e_steps.wait_until(lambda: in_view("Шинэ ирсэн мессеж", pid),
                         "the new message in view", timeout=30, every=0.1)
    took = time.time() - sent
    print("new message in view %.1f s after it was written" % took)
    atspi_driver.shot("long-conversation-new-message")
    # One poll, and the time to draw it and for this driver to look.
    if took > POLL + 1.5:
        raise Failure("the new message took %.1f s, more than one poll" % took)


e2e_steps.run(steps, "long conversation: opened at the newest, a new message within one poll")
