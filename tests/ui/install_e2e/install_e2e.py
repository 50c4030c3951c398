"""Drives installing from the store through the client's accessibility tree
(AT-SPI), against the development backend; each step is photographed. The
driver starts the client itself and starts it again where a step needs the
checks that run at start."""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import e2e_steps  # noqa: E402
from atspi_driver import Failure, absent, find, lowest, press, shot  # noqa: E402
from e2e_steps import Client, control, log_lines, sign_in_and_open_store, wait_until  # noqa: E402

INSTALLERS_LOG = os.environ["DOVREK_INSTALLER_LOG"]

client = Client()


def client_log():
    with open(os.environ["CLIENT_LOG"], errors="replace") as f:
        return f.read()


def wait_log(prefix, timeout=20):
    return e2e_steps.wait_log(INSTALLERS_LOG, prefix, timeout)


PUSH = pyatspi.ROLE_PUSH_BUTTON


def main():
    client.start(os.environ["CLIENT_LOG"])
    # 1. Sign in (automatic approval) and open the store.
    sign_in_and_open_store()
    shot("01-store")

    # 2. A free app: install it; the progress shows, then Нээх and Устгах.
    press(find("Taska", PUSH))
    install = find("Суулгах", PUSH)
    shot("02-detail-free")
    press(install)
    # The seeded installer is small: on a fast machine the install may end
    # before its progress can be photographed (the component tests check
    # the progress view with speed and time left).
    try:
        progress = find("Downloading", pyatspi.ROLE_PROGRESS_BAR, timeout=5, exact=False)
        print("progress:", progress.name)
        shot("03-progress")
    except Failure:
        print("the install ended before its progress could be seen")
    open_button = find("Нээх", PUSH, timeout=30)
    find("Устгах", PUSH)
    wait_log("install taska ")
    shot("04-installed")

    # 3. Нээх starts the installed program.
    press(open_button)
    print("opened:", wait_log("run taska "))

    # 4. The library lists it, with its free licence.
    press(find("My Apps", PUSH))
    find("Номын сан")
    find("Taska", pyatspi.ROLE_LIST_ITEM)
    find("Free")
    find("Суулгасан")
    shot("05-library")

    # 5. A new version in the store, whose installer the download host has
    # altered: the check that runs with every check of the client's own
    # version (every 5 s here) marks it without a restart, the sidebar counts
    # it, and the update is refused by the store's digest: nothing runs and
    # the row stays.
    assert control("/control/apps/taska/version", {"version": "9.1.0", "tampered": True}) == 200
    updates = find("Updates 1", PUSH, timeout=30)
    shot("06-update-badge")
    press(updates)
    find("1 шинэчлэлт байна")
    find("Taska", pyatspi.ROLE_LIST_ITEM)
    shot("07-updates")
    downloads_before = client_log().count("/files/installers/")
    press(find("Шинэчлэх", PUSH))
    wait_until(lambda: client_log().count("/files/installers/") > downloads_before,
               "the update's download")
    find("Шинэчлэх", PUSH, timeout=30)
    time.sleep(1)
    if any(line.startswith("install taska 9.1.0 ") for line in log_lines(INSTALLERS_LOG)):
        raise Failure("an installer that does not match the store's digest ran")
    find("1 шинэчлэлт байна")
    shot("08-update-refused")
    # The host serves the right file again: the update is verified and runs.
    assert control("/control/apps/taska/version", {"version": "9.1.0"}) == 200
    press(find("Шинэчлэх", PUSH))
    wait_log("install taska 9.1.0 ")
    find("Бүх апп шинэчлэгдсэн байна", timeout=30)
    find("Updates", PUSH)
    shot("09-updated")

    # 6. Uninstall from the detail page through the dialog; the library and
    # the page follow.
    press(find("Browse", PUSH))
    press(find("Taska", PUSH))
    press(find("Устгах", PUSH))
    find("Taska-г устгах уу?")
    shot("10-uninstall-dialog")
    press(lowest("Устгах", PUSH))  # the dialog's, below the page's
    find("Суулгах", PUSH, timeout=30)
    wait_log("uninstall ")
    shot("11-uninstalled")
    press(find("My Apps", PUSH))
    absent("Taska", pyatspi.ROLE_LIST_ITEM)
    shot("12-library-after")

    # 7. A paid app without a licence offers to buy it.
    press(find("Browse", PUSH))
    press(find("Code School", PUSH))
    find("$8.99 авах", PUSH)
    shot("13-buy")

    # 8. A forced client update: the dialog opens by itself; Update Now starts
    # the installer with /SILENT /NORESTART and the client ends with 0.
    assert control("/control/client-version", {"version": "9.9.9", "forceUpdate": True}) == 200
    now = find("Update Now", PUSH, timeout=30)
    find("This update is required to continue using Dovrek.")
    shot("14-update-dialog")
    press(now)
    code = client.process.wait(timeout=60)
    if code != 0:
        raise Failure("the client ended with %d" % code)
    # The test installer refuses arguments other than /SILENT /NORESTART /DIR=.
    print("self-update installer:", wait_log("install dovrek 9.9.9 ", timeout=10))
    print("client exit code", code)


if __name__ == "__main__":
    e2e_steps.run(main, "driver done", client=client)
