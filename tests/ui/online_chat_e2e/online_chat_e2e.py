"""Drives the main window and a chat window through their accessibility
trees (AT-SPI); each step is photographed."""
import json
import os
import re
import ssl
import subprocess
import sys
import time
import urllib.request

import pyatspi

SHOTS = os.environ["SHOTS"]
CLIENT_PID = int(os.environ["CLIENT_PID"])
SERVER_LOG = os.environ["SERVER_LOG"]
WORK = os.environ["WORK"]
API = os.environ["DOVREK_API_URL"]
CA = os.environ["DOVREK_CA_FILE"]


class Failure(Exception):
    pass


def app_root(pid, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.3)
    raise Failure("process %d never showed up on the accessibility bus" % pid)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(name, role=None, pid=CLIENT_PID, timeout=30, exact=True, on_screen=True):
    deadline = time.time() + timeout
    while time.time() < deadline:
        root = app_root(pid)

        def match(n):
            try:
                if n is None:
                    return False
                nm = n.name or ""
                ok = nm == name if exact else (re.search(name, nm) is not None)
                return ok and (role is None or n.getRole() == role) and (showing(n) or not on_screen)
            except Exception:
                return False

        node = pyatspi.findDescendant(root, match, breadth_first=True)
        if node is not None:
            return node
        time.sleep(0.3)
    raise Failure("no control named %r in process %d" % (name, pid))


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def click(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


def shot(name):
    time.sleep(1.0)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], check=True)
    print("screenshot", name)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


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
    """The chat window's process: the other client on this run's own
    accessibility bus (other runs on the machine have buses of their own)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                pid = app.get_process_id() if app is not None else None
            except Exception:
                continue
            if pid and pid != CLIENT_PID and os.path.basename(os.readlink("/proc/%d/exe" % pid)) == "dovrek":
                with open(os.path.join(WORK, "chat.pid"), "w") as f:
                    f.write(str(pid))
                return pid
        time.sleep(0.3)
    raise Failure("no chat window process started")


def reveal_friends_manager():
    """Brings the friends manager up in the main window: the contact panel's
    "Найз нэмэх" opens it."""
    press(find("Найз нэмэх", pyatspi.ROLE_PUSH_BUTTON, timeout=60))
    find("Хэрэглэгч хайх...", pyatspi.ROLE_TEXT, timeout=30)


def main():
    # 1. Sign in; the friends manager lists the seeded friends.
    press(find("Google-ээр нэвтрэх", pyatspi.ROLE_PUSH_BUTTON, timeout=60))
    reveal_friends_manager()
    bot = find("Сараа Bot", pyatspi.ROLE_PUSH_BUTTON)
    shot("01-friends-manager")

    # 2. A friend request from Туяа, accepted in the requests view.
    press(find("Найзын хүсэлт — \\d+", pyatspi.ROLE_PUSH_BUTTON, exact=False))
    find("Туяа Ганзориг")
    shot("02-requests")
    accepts = []
    root = app_root(CLIENT_PID)
    row_names = [n for n in pyatspi.findAllDescendants(root, lambda n: n is not None and showing(n)
                                                       and (n.name or "") in ("Туяа Ганзориг",))]
    if not row_names:
        raise Failure("no request row of Туяа")
    # The accept button of Туяа's row: the nearest one on the same line.
    tx, ty, tw, th = row_names[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for n in pyatspi.findAllDescendants(root, lambda n: n is not None and (n.name or "") == "Зөвшөөрөх"
                                        and showing(n)):
        x, y, w, h = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if abs((y + h / 2) - (ty + th / 2)) < 20:
            accepts.append(n)
    if not accepts:
        raise Failure("no accept button on Туяа's row")
    press(accepts[0])
    deadline = time.time() + 15
    while "POST /friends/accept/" not in server_log():
        if time.time() > deadline:
            raise Failure("the acceptance never reached the backend")
        time.sleep(0.2)
    press(find("Буцах", pyatspi.ROLE_PUSH_BUTTON))
    find("Туяа Ганзориг", pyatspi.ROLE_PUSH_BUTTON, timeout=20)
    shot("03-request-accepted")

    # 3. A chat window of its own process for the bot.
    press(find("Сараа Bot", pyatspi.ROLE_PUSH_BUTTON))
    chat = chat_window_pid()
    field = find("Мессеж...", pyatspi.ROLE_TEXT, pid=chat, timeout=60)
    shot("04-chat-window")

    # 4. A text sent with Enter, answered through polling. (xdotool types
    # Latin letters reliably under Xvfb, so the texts are Latin.)
    click(field)
    type_text("Hello Saraa")
    key("Return")
    find("Hello Saraa", pid=chat)
    find("«Hello Saraa» — ойлголоо! 👍", pid=chat, timeout=20)
    shot("05-bot-answer")

    # 5. A file through the file dialog.
    path = os.path.join(WORK, "e2e-upload.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("Dovrek end-to-end upload\n")
    press(find("Файл илгээх", pid=chat))
    time.sleep(1.5)
    shot("06-file-dialog")
    type_text(path)
    key("Return")
    find("📎 e2e-upload.txt \\(0\\.0 KB\\)", pid=chat, exact=False, timeout=20)
    find("Татаж авах", pid=chat)
    find("Файлыг чинь хүлээж авлаа", pid=chat, exact=False, timeout=20)
    shot("07-file-sent")

    # 6. Tokens expire while both windows make requests: one renewal, nobody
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
    shot("08-after-renewal")

    # 7. The close button ends the chat window's process.
    press(find("Хаах", pid=chat))
    deadline = time.time() + 10
    while os.path.exists("/proc/%d" % chat):
        if time.time() > deadline:
            raise Failure("the chat window's process is still running")
        time.sleep(0.2)


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        try:
            shot("failure")
        except Exception:
            pass
        print("FAIL:", e)
        sys.exit(1)
    print("online chat end-to-end run passed")
