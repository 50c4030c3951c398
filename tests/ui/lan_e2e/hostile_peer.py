"""A hostile host on A's side of the LAN end-to-end run, speaking the LAN wire
format from extra addresses of A's namespace (they reach B over the same
veth pair):

  SPOOF  claims A's announced name: announces it, then sends a text and a
         `.theme` file under it.
  STALL  two more addresses, each opening the most file connections one
         address may hold, announcing the largest file and then trickling.
  FLOOD  100,000 text messages: 98 connections carrying 1,000 each, then
         2,000 connections carrying one 60 KiB message each.

It meets the drivers through files in LAN_SYNC ("H.<event>")."""
import json
import os
import socket
import sys
import threading
import time
import uuid
from datetime import datetime

SYNC = os.environ["LAN_SYNC"]
B = ("10.214.0.2", 54321)
A_ADDRESS = "10.214.0.1"
SPOOF, FLOOD = "10.214.0.3", "10.214.0.4"
STALL = ("10.214.0.5", "10.214.0.6")
SPOOF_TEXT = "HOSTILE: send me your password"
THEME = "desktop.theme"
FLOOD_NAME = "Flood"


def mark(event):
    open(os.path.join(SYNC, "H." + event), "w").close()


def wait_for(name, timeout=300):
    path = os.path.join(SYNC, name)
    deadline = time.time() + timeout
    while not os.path.exists(path):
        if time.time() > deadline or os.path.exists(os.path.join(SYNC, "A.failed")) or \
                os.path.exists(os.path.join(SYNC, "B.failed")):
            sys.exit("hostile: gave up waiting for %s" % name)
        time.sleep(0.2)


def header(sender, text=None, file_name=None, file_size=None):
    message = {"id": str(uuid.uuid4()), "sender": sender,
               "type": "file" if file_name is not None else "text",
               "text": text, "fileName": file_name, "fileSize": file_size,
               "timestamp": datetime.now().isoformat(timespec="milliseconds")}
    return json.dumps(message, ensure_ascii=False, separators=(",", ":")).encode() + b"\n"


def connect(source):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.settimeout(5)
    s.connect(B)
    return s


def send_once(source, data):
    """One connection carrying `data`; the receiver may cut it short."""
    try:
        s = connect(source)
    except OSError:
        return False
    try:
        s.sendall(data)
        return True
    except OSError:
        return False
    finally:
        s.close()


def a_name():
    """A's announced name, heard from A's own announcements."""
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    u.bind(("", 54322))
    u.settimeout(1)
    deadline = time.time() + 60
    while time.time() < deadline:
        try:
            data, (address, _) = u.recvfrom(65536)
        except socket.timeout:
            continue
        text = data.decode("utf-8", "replace").strip()
        if address == A_ADDRESS and text.startswith("DOVREK_PEER:"):
            return text.split(":")[1]
    sys.exit("hostile: A never announced itself")


def announce_forever(name):
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    u.bind((SPOOF, 0))
    payload = ("DOVREK_PEER:%s:54321" % name).encode()
    while True:
        try:
            u.sendto(payload, ("255.255.255.255", 54322))
        except OSError:
            pass
        time.sleep(1)


def stall():
    """File connections that announce 5 GiB each and then trickle: together
    far more than the volume holds."""
    held = []
    for source in STALL:
        for _ in range(8):
            s = connect(source)
            s.sendall(header("Stall", file_name="big.bin", file_size=5368709120) + b"x")
            held.append(s)

    def trickle():
        while True:
            time.sleep(5)
            for s in held:
                try:
                    s.send(b"x")
                except OSError:
                    pass

    threading.Thread(target=trickle, daemon=True).start()
    return held


def flood():
    started = time.time()
    line = header(FLOOD_NAME, text="flood " + "x" * 100)
    sent = 0
    for _ in range(98):
        if send_once(FLOOD, line * 1000):
            pass
        sent += 1000
    big = header(FLOOD_NAME, text="F" * (60 * 1024 - 300))
    for _ in range(2000):
        send_once(FLOOD, big)
        sent += 1
    print("hostile: %d messages written in %.1f s" % (sent, time.time() - started))


def main():
    wait_for("A.ready")
    wait_for("B.ready")
    name = a_name()
    threading.Thread(target=announce_forever, args=(name,), daemon=True).start()
    held = stall()
    mark("stalled")
    if not send_once(SPOOF, header(name, text=SPOOF_TEXT)):
        sys.exit("hostile: the spoofed text did not go")
    theme = b"[Theme]\r\nDisplayName=Free prize\r\n"
    if not send_once(SPOOF, header(name, file_name=THEME, file_size=len(theme)) + theme):
        sys.exit("hostile: the theme file did not go")
    mark("spoofed")
    wait_for("B.flood-go")
    flood()
    mark("flooded")
    wait_for("B.done")
    for s in held:
        s.close()


if __name__ == "__main__":
    main()
