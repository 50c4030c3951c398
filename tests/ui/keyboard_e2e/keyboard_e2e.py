"""Drives the client by keyboard alone: every step is a key press (xdotool
through XTest), and the accessibility tree (AT-SPI) is only read, to find
where the focus is and what the screen shows. Sign in, open the store, find
an app, buy it by QPay, install it from the library, then in the compact
strip open a friend's conversation and send a message."""
import os
import ssl
import sys
import time
import urllib.request

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import atspi_driver  # noqa: E402
import e2e_steps  # noqa: E402
from atspi_driver import Failure, describe, find, focused, key, shot, tab_to, type_text, wait_focus  # noqa: E402
from e2e_steps import sign_in_button, wait_until  # noqa: E402

PUSH = pyatspi.ROLE_PUSH_BUTTON
CLIENT_PID = int(os.environ["CLIENT_PID"])
API = os.environ["DOVREK_API_URL"]
TLS = ssl.create_default_context(cafile=os.environ["DOVREK_CA_FILE"])
WORK = os.environ["WORK"]
APP = "ScreenSnap"
FRIEND = "Сараа Bot"
MESSAGE = "Sent by keyboard"


def control(path):
    request = urllib.request.Request(API + path, data=b"{}", method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, context=TLS, timeout=15) as answer:
        return answer.status


def server_log():
    with open(os.environ["SERVER_LOG"], errors="replace") as f:
        return f.read()


def inside(name, role=pyatspi.ROLE_LIST_ITEM):
    """A check that a node lies inside the node of this name and role."""
    def check(node):
        p = node.parent
        while p is not None:
            try:
                if p.name == name and p.getRole() == role:
                    return True
                p = p.parent
            except Exception:
                return False
        return False
    return check


def enter(node):
    print("Enter on", describe(node))
    key("Return")


def main():
    # 1. The sign-in screen: Tab to the button, Enter.
    sign_in_button()
    shot("01-sign-in")
    enter(tab_to("Google-ээр нэвтрэх", PUSH))

    # 2. The compact strip: Tab to "Open Store", Enter.
    find("Open Store", PUSH, timeout=60)
    enter(tab_to("Open Store", PUSH))
    find("Trending", timeout=30)
    shot("02-store")

    # 3. Ctrl+F puts the focus in the search field; Tab reaches the result.
    key("ctrl+f")
    wait_focus("Апп, тоглоом, хэрэгсэл хайх...", pyatspi.ROLE_TEXT)
    type_text(APP)
    find('"%s"' % APP, exact=False)
    enter(tab_to(APP, PUSH))

    # 4. The detail page: Tab to the buy button, Enter.
    find("Тухай")
    shot("03-detail")
    enter(tab_to(r" авах$", PUSH, exact=False))

    # 5. The purchase page: QPay by Tab and Space, the invoice by Enter.
    find(APP + " худалдан авах")
    tab_to("QPay", PUSH)
    key("space")
    enter(tab_to("QPay QR код үүсгэх", PUSH))
    invoice = find("^Invoice: ", exact=False).name.split(": ", 1)[1]
    shot("04-qpay-invoice")
    control("/control/invoices/%s/pay" % invoice)
    # The success dialog takes the focus on its button: Enter leads on.
    find("Худалдан авалт амжиллаа!", timeout=20)
    enter(wait_focus("Номын санд очих", PUSH))

    # 6. The library: Tab to the new app's "Суулгах", Enter, which leads to
    # its page (a licence alone), where "Суулгах" by Tab and Enter installs.
    find("Номын сан")
    find(APP, pyatspi.ROLE_LIST_ITEM, timeout=20)
    shot("05-library")
    enter(tab_to("Суулгах", PUSH, check=inside(APP)))
    find("Тухай")
    enter(tab_to("Суулгах", PUSH))
    find("Нээх", PUSH, timeout=60)
    shot("06-installed")

    # 7. Back to the compact strip; the contacts are one stop, the arrows
    # move through them, Enter opens the conversation.
    enter(tab_to("Compact", PUSH))
    find("Open Store", PUSH, timeout=20)
    find(FRIEND, PUSH, timeout=30)
    contacts = [n.name for n in atspi_driver.find_all(".", PUSH, exact=False)]
    row = tab_to(r".", PUSH, exact=False, check=lambda n: n.name in contacts and n.name != "Open Store"
                 and n.getRoleName() == "push button" and n.name not in ("LAN скан", "Найз нэмэх"))
    print("contacts reached on", describe(row))
    for _ in range(10):
        node = focused()
        if node is not None and node.name == FRIEND:
            break
        key("Down")
        time.sleep(0.2)
    shot("07-compact-contact")
    enter(wait_focus(FRIEND, PUSH))

    # 8. The conversation opens in its own window with the focus in its
    # field: type, Enter sends; the message shows once, also after the polls
    # that bring the backend's copy.
    chat = e2e_steps.chat_window_pid(CLIENT_PID, os.path.join(WORK, "chat.pid"))
    find(FRIEND, pid=chat, timeout=30)
    wait_focus("Мессеж...", pyatspi.ROLE_TEXT, pid=chat, timeout=30)
    type_text(MESSAGE)
    key("Return")
    wait_until(lambda: "POST /messages/send" in server_log(), "the message was sent", timeout=20)
    find(MESSAGE, pid=chat, timeout=20, on_screen=False)
    time.sleep(3)
    copies = pyatspi.findAllDescendants(atspi_driver.app_root(chat), lambda n: (n.name or "") == MESSAGE)
    shot("08-chat-sent")
    if len(copies) != 1:
        raise Failure("the message shows %d times" % len(copies))
    sent = server_log().count("POST /messages/send")
    if sent != 1:
        raise Failure("the message was sent %d times" % sent)

if __name__ == "__main__":
    e2e_steps.run(main, "keyboard end-to-end run passed")
