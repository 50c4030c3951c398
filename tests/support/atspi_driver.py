"""Driving the client under a private Xvfb display the way a user would:
controls found through the accessibility tree (AT-SPI) by their accessible
name and role, pressed through their actions, clicked and typed into with
xdotool, screenshots of the whole screen. Every end-to-end run shares these.

The helpers look at one client process: `follow(pid)` names it (a number, or
a function answering one when the run restarts its client); by default the
CLIENT_PID of the environment. `pid=` on a call looks at another process,
such as a chat window."""
import os
import re
import subprocess
import time

import pyatspi


class Failure(Exception):
    pass


_followed = None


def follow(pid):
    global _followed
    _followed = pid


def _pid(pid):
    if pid is not None:
        return pid
    if callable(_followed):
        return _followed()
    if _followed is not None:
        return _followed
    return int(os.environ["CLIENT_PID"])


def app_root(pid=None, timeout=30):
    """The process's application node on the accessibility bus."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        wanted = _pid(pid)
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == wanted:
                    return app
            except Exception:
                pass
        time.sleep(0.3)
    raise Failure("the client never showed up on the accessibility bus")


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def _matcher(name, role, exact, on_screen):
    def match(n):
        try:
            if n is None:
                return False
            nm = n.name or ""
            ok = nm == name if exact else re.search(name, nm) is not None
            return ok and (role is None or n.getRole() == role) and (not on_screen or showing(n))
        except Exception:
            return False
    return match


def find(name, role=None, timeout=30, exact=True, on_screen=True, pid=None):
    """The first node with this accessible name (a regular expression when not
    exact) and role, shown on screen unless on_screen is False; waits for it."""
    match = _matcher(name, role, exact, on_screen)
    deadline = time.time() + timeout
    while time.time() < deadline:
        node = pyatspi.findDescendant(app_root(pid), match, breadth_first=True)
        if node is not None:
            return node
        time.sleep(0.3)
    raise Failure("no control named %r" % name)


def find_all(name, role=None, exact=True, pid=None):
    """Every shown node with this name (a regular expression when not exact)."""
    return list(pyatspi.findAllDescendants(app_root(pid), _matcher(name, role, exact, True)))


def absent(name, role=None, timeout=20, pid=None):
    """Waits until no shown node has this name."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            find(name, role, timeout=0.5, pid=pid)
        except Failure:
            return
        time.sleep(0.3)
    raise Failure("%r is still shown" % name)


def lowest(name, role=None):
    """Of several controls of one name, the one lowest on screen."""
    nodes = find_all(name, role)
    if not nodes:
        raise Failure("no control named %r" % name)
    return max(nodes, key=lambda n: n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[1])


def press(node):
    """Activates a control through its press action."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def click(node):
    """A mouse click in the middle of the control."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


def focus(node):
    """Keyboard focus onto a control through its accessible actions."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "SetFocus":
            action.doAction(i)
            return
    node.queryComponent().grabFocus()


def type_text(text):
    # xdotool garbles Cyrillic under Xvfb: runs type Latin text.
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)


def key(*names):
    subprocess.run(["xdotool", "key", *names], check=True)


def shot(name, settle=1.2):
    """A screenshot of the whole screen into $SHOTS, after fades and images settle."""
    time.sleep(settle)
    subprocess.run(["import", "-window", "root", os.path.join(os.environ["SHOTS"], name + ".png")], check=True)
    print("screenshot", name)


def focused(pid=None):
    """The node with the keyboard focus, looked for among shown nodes only;
    None when nothing has it. The focus scopes around a control report the
    focus too: the deepest focused node is the control."""
    def walk(node, depth=0):
        try:
            states = node.getState()
            if depth > 0 and not states.contains(pyatspi.STATE_SHOWING):
                return None
            for i in range(node.childCount):
                found = walk(node.getChildAtIndex(i), depth + 1)
                if found is not None:
                    return found
            if depth > 0 and states.contains(pyatspi.STATE_FOCUSED):
                return node
        except Exception:
            pass
        return None
    return walk(app_root(pid))


def describe(node):
    try:
        return "%s %r" % (node.getRoleName(), node.name)
    except Exception:
        return repr(node)


def tab_to(name, role=None, exact=True, pid=None, limit=60, back=False, check=None):
    """Presses Tab (Shift+Tab with back) until the node with the keyboard
    focus has this name and role (and passes check, when given); every press
    must leave the focus on some shown node. Answers that node."""
    match = _matcher(name, role, exact, True)
    trail = []
    for _ in range(limit):
        node = focused(pid)
        if node is not None and match(node) and (check is None or check(node)):
            return node
        trail.append(describe(node) if node is not None else "nothing")
        key("shift+Tab" if back else "Tab")
        time.sleep(0.15)
    raise Failure("Tab never reached %r; the focus went: %s" % (name, ", ".join(trail)))


def wait_focus(name, role=None, exact=True, pid=None, timeout=10):
    """Waits until the keyboard focus is on a node of this name and role."""
    match = _matcher(name, role, exact, True)
    deadline = time.time() + timeout
    node = None
    while time.time() < deadline:
        node = focused(pid)
        if node is not None and match(node):
            return node
        time.sleep(0.2)
    raise Failure("the focus is on %s, not on %r" % (describe(node), name))
