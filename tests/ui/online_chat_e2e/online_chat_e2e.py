"""Drives the main window and a chat window through their accessibility
trees (AT-SPI); each step is photographed. With the argument "peer" it
drives the second client instead, which accepts the first one's friend
request."""
import json
import os
import re
import ssl
import subprocess
import sys
import time
import urllib.parse
import urllib.request

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import atspi_driver  # noqa: E402
import e2e_steps  # noqa: E402
from atspi_driver import Failure, app_root, click, find, key, press, showing, type_text  # noqa: E402
from e2e_steps import sign_in_button  # noqa: E402

SHOTS = os.environ["SHOTS"]
PEER = sys.argv[1:] == ["peer"]
CLIENT_PID = int(os.environ["CLIENT_PID"])
SERVER_LOG = os.environ["SERVER_LOG"]
WORK = os.environ["WORK"]
# Where the two clients' drivers leave word for each other.
PEER_SYNC = os.environ["PEER_SYNC"]
API = os.environ["DOVREK_API_URL"]
CA = os.environ["DOVREK_CA_FILE"]


atspi_driver.follow(CLIENT_PID)


def shot(name):
    atspi_driver.shot(("peer-" if PEER else "") + name, settle=1.0)


def control(path, body=None):
    context = ssl.create_default_context(cafile=CA)
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(API + "/control/" + path, data=data,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, context=context) as answer:
        return json.loads(answer.read() or b"null")


def server_log():
    with open(SERVER_LOG, encoding="utf-8", errors="replace") as f:
        return f.read()


def chat_window_pid(timeout=30):
    return e2e_steps.chat_window_pid(CLIENT_PID, os.path.join(WORK, "chat.pid"), timeout)


def sign_in(email):
    """Signs in through the backend's approval page, as the user with this
    e-mail: the client hands the page to the URL opener (a stand-in that
    notes it), and the page is answered as the browser would."""
    press(sign_in_button())
    opened = os.path.join(WORK, "opened")
    deadline = time.time() + 20
    url = None
    while url is None:
        if os.path.exists(opened):
            with open(opened, encoding="utf-8") as f:
                url = next((line.strip() for line in f if "/auth/approve/" in line), None)
        if url is None:
            if time.time() > deadline:
                raise Failure("the client never opened the approval page")
            time.sleep(0.2)
    user_id = next(u["id"] for u in control("users") if u["email"] == email)
    request = urllib.request.Request(url, data=urllib.parse.urlencode({"userId": user_id}).encode())
    with urllib.request.urlopen(request, context=ssl.create_default_context(cafile=CA)) as answer:
        answer.read()


def extents(node):
    """Screen extents, or None for a node without them: a label rather than
    a control, or a row the list has just replaced (the friends manager
    rebuilds its rows on each refresh)."""
    try:
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return None


def named(name, role=None):
    """A match for showing nodes of this name (and role), safe against nodes
    that vanish while the tree is walked."""
    def match(n):
        try:
            return (n is not None and showing(n) and (n.name or "") == name
                    and (role is None or n.getRole() == role))
        except Exception:
            return False
    return match


def row_button(row_name, button_name, pid=CLIENT_PID, timeout=20):
    """The button named button_name on the row named row_name: the nearest
    one on the same line."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        root = app_root(pid)
        rows = pyatspi.findAllDescendants(root, named(row_name, pyatspi.ROLE_LIST_ITEM))
        buttons = pyatspi.findAllDescendants(root, named(button_name))
        for row in rows:
            r = extents(row)
            for n in buttons:
                b = extents(n)
                if r and b and abs((b[1] + b[3] / 2) - (r[1] + r[3] / 2)) < 20:
                    return n
        time.sleep(0.3)
    raise Failure("no %r button on the row of %r" % (button_name, row_name))


def wait_file(path, timeout):
    deadline = time.time() + timeout
    while not os.path.exists(path):
        if time.time() > deadline:
            raise Failure("%s never appeared" % os.path.basename(path))
        time.sleep(0.3)


def reveal_friends_manager():
    """Brings the friends manager up in the main window: the contact panel's
    "Найз нэмэх" opens it."""
    press(find("Найз нэмэх", pyatspi.ROLE_PUSH_BUTTON, timeout=60))
    find("Хэрэглэгч хайх...", pyatspi.ROLE_TEXT, timeout=30)


def main():
    # 1. Sign in; the friends manager lists the seeded friends.
    sign_in("bat@dovrek.test")
    reveal_friends_manager()
    bot = find("Сараа Bot", pyatspi.ROLE_PUSH_BUTTON)
    shot("01-friends-manager")

    # 2. A friend request from Туяа, accepted in the requests view.
    press(find("Найзын хүсэлт — \\d+", pyatspi.ROLE_PUSH_BUTTON, exact=False))
    find("Туяа Ганзориг")
    shot("02-requests")
    press(row_button("Туяа Ганзориг", "Зөвшөөрөх"))
    deadline = time.time() + 15
    while "POST /friends/accept/" not in server_log():
        if time.time() > deadline:
            raise Failure("the acceptance never reached the backend")
        time.sleep(0.2)
    press(find("Буцах", pyatspi.ROLE_PUSH_BUTTON))
    find("Туяа Ганзориг", pyatspi.ROLE_PUSH_BUTTON, timeout=20)
    shot("03-request-accepted")

    # 3. A request to John Smith, found by the search; the second client
    # accepts it while this one goes on.
    click(find("Хэрэглэгч хайх...", pyatspi.ROLE_TEXT))
    type_text("John")
    press(row_button("John Smith", "Найз нэмэх"))
    row_button("John Smith", "Хүсэлт цуцлах")
    shot("04-request-sent")
    press(find("Цэвэрлэх", pyatspi.ROLE_PUSH_BUTTON))
    find("Сараа Bot", pyatspi.ROLE_PUSH_BUTTON)

    # 4. A chat window of its own process for the bot.
    press(find("Сараа Bot", pyatspi.ROLE_PUSH_BUTTON))
    chat = chat_window_pid()
    field = find("Мессеж...", pyatspi.ROLE_TEXT, pid=chat, timeout=60)
    shot("05-chat-window")

    # 5. A text sent with Enter, answered through polling. (xdotool types
    # Latin letters reliably under Xvfb, so the texts are Latin.)
    click(field)
    type_text("Hello Saraa")
    key("Return")
    find("Hello Saraa", pid=chat)
    find("«Hello Saraa» — ойлголоо! 👍", pid=chat, timeout=20)
    shot("06-bot-answer")

    # 6. A file through the file dialog.
    path = os.path.join(WORK, "e2e-upload.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("Dovrek end-to-end upload\n")
    press(find("Файл илгээх", pid=chat))
    time.sleep(1.5)
    shot("07-file-dialog")
    type_text(path)
    key("Return")
    find("📎 e2e-upload.txt \\(0\\.0 KB\\)", pid=chat, exact=False, timeout=20)
    find("Татаж авах", pid=chat)
    find("Файлыг чинь хүлээж авлаа", pid=chat, exact=False, timeout=20)
    shot("08-file-sent")

    # 7. A file dropped on the window from another program.
    drop_file(chat)
    shot("09-file-dropped")

    # 8. Tokens expire while both windows make requests: one renewal, nobody
    # signed out.
    before = server_log().count("POST /auth/refresh 200")
    control("tokens/expire", {})
    click(field)
    type_text("Hello again")
    key("Return")
    find("«Hello again» — ойлголоо! 👍", pid=chat, timeout=20)
    time.sleep(3)  # a few more refreshes of the friends manager and polls
    log = server_log()
    renewals = log.count("POST /auth/refresh 200") - before
    if "POST /auth/refresh 401" in log:
        raise Failure("a renewal was refused: a refresh token was spent twice")
    if renewals < 1:
        raise Failure("no renewal after the tokens expired")
    find("Сараа Bot", pyatspi.ROLE_PUSH_BUTTON)  # the main window is still signed in
    print("renewals after expiry:", renewals)
    shot("10-after-renewal")

    # 9. The close button ends the chat window's process.
    press(find("Хаах", pid=chat))
    deadline = time.time() + 10
    while os.path.exists("/proc/%d" % chat):
        if time.time() > deadline:
            raise Failure("the chat window's process is still running")
        time.sleep(0.2)

    # 10. Both sides list each other as friends once the second client has
    # accepted.
    wait_file(os.path.join(PEER_SYNC, "accepted"), 60)
    find("John Smith", pyatspi.ROLE_PUSH_BUTTON, timeout=20)
    shot("11-friend-accepted")


def drop_file(chat):
    """Drags a file from a small source window beside the chat window (there
    is no file manager on this display) and drops it on the chat window, with
    the pointer moved in steps as a hand would."""
    path = os.path.join(WORK, "e2e-dropped.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("Dovrek end-to-end drop\n")
    frame = app_root(chat).getChildAtIndex(0)
    cx, cy, cw, ch = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    uploads = server_log().count("POST /messages/upload 201")
    source = subprocess.Popen([os.environ["DRAG_SOURCE"], path])
    try:
        wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                              "^dovrek-e2e-drag-source$"],
                             check=True, capture_output=True, text=True).stdout.split()[0]
        sx = cx - 260 if cx >= 260 else cx + cw + 40
        subprocess.run(["xdotool", "windowmove", "--sync", wid, str(sx), str(cy)], check=True)
        time.sleep(0.5)
        geometry = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", wid],
            check=True, capture_output=True, text=True).stdout.split())
        x0 = int(geometry["X"]) + int(geometry["WIDTH"]) // 2
        y0 = int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
        x1, y1 = cx + cw // 2, cy + ch // 2
        subprocess.run(["xdotool", "mousemove", str(x0), str(y0), "mousedown", "1"], check=True)
        steps = 15
        for i in range(1, steps + 1):
            time.sleep(0.05)
            subprocess.run(["xdotool", "mousemove", str(x0 + (x1 - x0) * i // steps),
                            str(y0 + (y1 - y0) * i // steps)], check=True)
        shot("09-dragging")
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        find("📎 e2e-dropped.txt \\(0\\.0 KB\\)", pid=chat, exact=False, timeout=20)
        time.sleep(1)  # a second upload of the same drop would show by now
        dropped = server_log().count("POST /messages/upload 201") - uploads
        if dropped != 1:
            raise Failure("one drop made %d uploads" % dropped)
    finally:
        source.kill()
        source.wait()


def peer():
    """The second client: signed in as John Smith, it accepts the request
    from Бат-Эрдэнэ and then lists him as a friend."""
    sign_in("john.smith@dovrek.test")
    reveal_friends_manager()
    shot("01-signed-in")
    press(find("Найзын хүсэлт — \\d+", pyatspi.ROLE_PUSH_BUTTON, exact=False, timeout=90))
    accept = row_button("Бат-Эрдэнэ Ганбаатар", "Зөвшөөрөх")
    shot("02-request")
    press(accept)
    press(find("Буцах", pyatspi.ROLE_PUSH_BUTTON))
    find("Бат-Эрдэнэ Ганбаатар", pyatspi.ROLE_PUSH_BUTTON, timeout=20)
    shot("03-friend-accepted")
    with open(os.path.join(PEER_SYNC, "accepted"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    e2e_steps.run(peer if PEER else main,
                  "peer side passed" if PEER else "online chat end-to-end run passed", shot=shot)
