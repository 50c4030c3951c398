"""Drives the client through its accessibility tree (AT-SPI): buying apps by
QPay and by card, a declined card, and the profile. Controls are found by
their visible text (or hint), pressed through their accessible action, and
each step is photographed."""
import json
import os
import ssl
import subprocess
import sys
import time
import urllib.request

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import e2e_steps  # noqa: E402
from atspi_driver import Failure, absent, click, find, find_all, press, shot  # noqa: E402
from e2e_steps import Client, sign_in_button  # noqa: E402

WORK = os.environ["WORK"]
API = os.environ["DOVREK_API_URL"]
TLS = ssl.create_default_context(cafile=os.environ["DOVREK_CA_FILE"])

client = Client()


# --- the backend, for ids and for paying an invoice -------------------------

def backend(method, path, body=None, token=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(API + path, data=data, method=method)
    request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, context=TLS, timeout=15) as answer:
        return json.loads(answer.read() or b"null")


# --- the client ---------------------------------------------------------------

def start_client():
    client.stop(timeout=15)
    client.start(os.path.join(WORK, "client-%d.log" % int(time.time() * 1000)), "w")


def open_store():
    press(find("Open Store", pyatspi.ROLE_PUSH_BUTTON, timeout=60))
    find("Compact", pyatspi.ROLE_PUSH_BUTTON)
    find("Trending", timeout=30)


def open_purchase(name):
    """The store's way to the purchase screen: search, the app's page, its buy
    button (the app's price and " авах")."""
    press(find("Browse", pyatspi.ROLE_PUSH_BUTTON))
    click(find("Апп, тоглоом, хэрэгсэл хайх...", pyatspi.ROLE_TEXT))
    subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace", "type", "--delay", "40", name], check=True)
    press(find(name, pyatspi.ROLE_PUSH_BUTTON))
    press(find(r" авах$", pyatspi.ROLE_PUSH_BUTTON, exact=False))
    find(name + " худалдан авах")


# --- the accessibility tree -------------------------------------------------

def type_into(name, text):
    click(find(name, timeout=20))
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)


# --- the run ----------------------------------------------------------------

def sign_in():
    start_client()
    press(sign_in_button())
    open_store()


def buy_with_qpay():
    open_purchase("FocusFlow")
    find("$2.99")
    shot("01-purchase")
    press(find("QPay", pyatspi.ROLE_PUSH_BUTTON))
    press(find("QPay QR код үүсгэх", pyatspi.ROLE_PUSH_BUTTON))
    line = find("^Invoice: ", exact=False).name
    find("Төлбөр хүлээж байна...")
    shot("02-qpay-invoice")
    backend("POST", "/control/invoices/%s/pay" % line.split(": ", 1)[1])
    find("Худалдан авалт амжиллаа!", timeout=20)
    shot("03-qpay-paid")
    press(find("Номын санд очих", pyatspi.ROLE_PUSH_BUTTON))
    time.sleep(1)
    try:
        find("Худалдан авалт амжиллаа!", timeout=1)
        raise Failure("the success dialog is still open")
    except Failure as e:
        if "still open" in str(e):
            raise
    find("Номын сан")
    find("DVRK-", exact=False)
    shot("04-library")


def pay_by_card(name, number):
    open_purchase(name)
    press(find("Төлөх", pyatspi.ROLE_PUSH_BUTTON))
    type_into("Картын дугаар", number)
    type_into("MM/YY", "1230")
    type_into("CVC", "123")
    shot("05-sheet-" + name.lower())
    press(find("Төлбөр батлах", pyatspi.ROLE_PUSH_BUTTON))


def buy_with_card():
    pay_by_card("QuickDocs", "4242424242424242")
    find("Худалдан авалт амжиллаа!", timeout=20)
    shot("06-card-paid")


def declined_card():
    pay_by_card("PixelForge", "4000000000000002")
    find("Your card was declined.", timeout=20)
    find("•••• 0002")
    shot("07-card-declined")


def bank_pages():
    """The card authentication pages the client opened in the "browser"."""
    try:
        with open(os.path.join(WORK, "opened")) as f:
            return [l.strip() for l in f if "/card/authenticate/" in l]
    except FileNotFoundError:
        return []


def card_left_and_taken_up():
    """The card is never charged twice: "Болих" while the bank's page is
    still open, and the purchase opened again, takes up the same payment;
    after a second "Болих" it is watched on, and completing the bank's page
    then buys the app, once."""
    pay_by_card("FrameCut", "4000002500003155")
    waiting = "Баталгаажуулалтыг хөтөч дээрээ дуусгана уу."
    find(waiting, timeout=20)
    pages = bank_pages()
    if len(pages) != 1:
        raise Failure("bank pages opened: %r" % pages)
    press(find("Болих", pyatspi.ROLE_PUSH_BUTTON))
    absent("Болих", pyatspi.ROLE_PUSH_BUTTON)
    press(find("Back", pyatspi.ROLE_PUSH_BUTTON))
    press(find(r" авах$", pyatspi.ROLE_PUSH_BUTTON, exact=False))
    find("FrameCut худалдан авах")
    find(waiting, timeout=20)
    shot("07b-card-taken-up")
    press(find("Болих", pyatspi.ROLE_PUSH_BUTTON))
    request = urllib.request.Request(pages[0], data=b"outcome=approve", method="POST")
    request.add_header("Content-Type", "application/x-www-form-urlencoded")
    urllib.request.urlopen(request, context=TLS, timeout=15).read()
    find("Худалдан авалт амжиллаа!", timeout=30)
    shot("07c-card-paid-after-cancel")
    if bank_pages() != pages:
        raise Failure("a second payment was started: %r" % bank_pages())
    press(find("Номын санд очих", pyatspi.ROLE_PUSH_BUTTON))
    find("Номын сан")


def profile():
    press(find("Profile", pyatspi.ROLE_PUSH_BUTTON))
    find("Бат-Эрдэнэ Ганбаатар")
    # Two licences of the seed and the three just bought, keys masked.
    deadline = time.time() + 20
    keys = []
    while len(keys) != 5 and time.time() < deadline:
        time.sleep(0.5)
        keys = [n.name for n in find_all(r"^DVRK(-\*\*\*\*)+$", exact=False)]
    shot("08-profile")
    if len(keys) != 5:
        shown = [n.name for n in find_all("DVRK|Licen|license", exact=False)]
        raise Failure("licences on the profile: %r (%r)" % (keys, shown))
    press(find("Edit nickname", pyatspi.ROLE_PUSH_BUTTON))
    subprocess.run(["xdotool", "type", "--delay", "40", "Baatar"], check=True)
    press(find("Save", pyatspi.ROLE_PUSH_BUTTON))
    # A new name builds a new shell: compact, with the user card.
    find("Baatar Online", timeout=20)
    shot("09-user-card")
    press(find("Open Store", pyatspi.ROLE_PUSH_BUTTON))
    press(find("Profile", pyatspi.ROLE_PUSH_BUTTON))
    press(find("Sign out", pyatspi.ROLE_PUSH_BUTTON))
    sign_in_button(timeout=30)
    shot("10-signed-out")


def main():
    try:
        sign_in()
        buy_with_qpay()
        buy_with_card()
        declined_card()
        card_left_and_taken_up()
        profile()
    finally:
        client.stop(timeout=15)


if __name__ == "__main__":
    e2e_steps.run(main, "purchase end-to-end run passed", client=client)
