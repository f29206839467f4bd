#!/usr/bin/python3
"""The whole journey of a new user, played from outside the application.

The real `vextaro` and `vextaro-dev-server` run as processes on a desktop put together from
Debian's packages (run-in-session: Xvfb, D-Bus, an unlocked keyring, the accessibility bus with
accessibility off, openbox with its stock configuration, trayer as the tray host). Mousepad is
in front with a line of text. The test is the user: it types and clicks through the X server
(xdotool), reads and presses the application's widgets the way a screen reader does (the
accessibility bus), plays the browser for the sign-in (a stand-in registered as the desktop's
http handler), and talks HTTP to the development server. Nothing reaches inside the
application.

Each step prints its name; the first step that fails ends the run with its name, what was seen,
and a screenshot of the screen under the artifacts folder.

    journey.py --app PATH --dev-server PATH [--artifacts DIR]
    journey.py --browser URL      (the browser stand-in, started by xdg-open)
"""

import argparse
import faulthandler
import html
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.parse
import urllib.request

# --------------------------------------------------------------------------------------------
# The browser stand-in: what the desktop's http handler runs. It loads the page, presses the
# identity provider's "Sign in" button and follows redirects to the application, and writes
# each address it was handed to a log the journey reads.


def run_browser(url):
    log_path = os.path.join(os.environ["HOME"], ".journey-browser.log")
    with open(log_path, "a") as log:
        log.write("open " + url + "\n")
        log.flush()

        # A local page (a file URL, or the path xdg-open hands on) is read and followed where
        # its refresh sends the browser, as a browser does.
        if url.startswith("file://") or url.startswith("/"):
            path = urllib.parse.unquote(urllib.parse.urlparse(url).path) if url.startswith("file://") else url
            try:
                with open(path, encoding="utf-8") as page:
                    text = page.read()
            except OSError as error:
                log.write("failed %s\n" % type(error).__name__)
                return 1
            refresh = re.search(r'<meta\s+http-equiv="refresh"\s+content="\s*\d+\s*;\s*url=([^"]*)"', text, re.I)
            if not refresh:
                log.write("page local\n")
                return 0
            url = html.unescape(refresh.group(1)).strip()

        class NoRedirect(urllib.request.HTTPRedirectHandler):
            def redirect_request(self, *args, **kwargs):
                return None

        opener = urllib.request.build_opener(NoRedirect)
        for _ in range(10):
            try:
                reply = opener.open(url, timeout=20)
                status, location, body = reply.status, None, reply.read().decode("utf-8", "replace")
            except urllib.error.HTTPError as error:
                status, location = error.code, error.headers.get("Location")
                body = error.read().decode("utf-8", "replace")
            except Exception as error:  # a page that does not load ends the visit, as in a browser
                log.write("failed %s\n" % type(error).__name__)
                return 1
            if location:
                url = urllib.parse.urljoin(url, location)
                continue
            button = re.search(r'<a [^>]*id="sign-in"[^>]*href="([^"]*)"', body)
            if button:
                url = urllib.parse.urljoin(url, html.unescape(button.group(1)))
                continue
            log.write("page %d\n" % status)
            return 0
    return 0


# --------------------------------------------------------------------------------------------
# Failures and steps


class JourneyFailure(Exception):
    pass


def run(command, **options):
    """A helper program (xdotool, xwd, dbus-send, ...), never left to hang a step."""
    options.setdefault("timeout", 30)
    try:
        return subprocess.run(command, **options)
    except subprocess.TimeoutExpired:
        raise JourneyFailure("%s did not answer in %d s" % (command[0], options["timeout"]))


def wait_for(what, condition, timeout=30.0, interval=0.1):
    """Polls `condition` until it returns something true; fails with `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # the bus or the display may be between states
            last_error = error
        if time.monotonic() > deadline:
            detail = " (last error: %r)" % last_error if last_error else ""
            raise JourneyFailure("timed out after %.0f s waiting for %s%s" % (timeout, what, detail))
        time.sleep(interval)


class Journey:
    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.number = 0
        self.started = time.monotonic()

    def step(self, name):
        journey = self

        class Step:
            def __enter__(self):
                journey.number += 1
                self.begin = time.monotonic()
                print("step %2d: %s" % (journey.number, name), flush=True)
                return self

            def __exit__(self, kind, error, trace):
                if kind is None:
                    print("         ok (%.1f s)" % (time.monotonic() - self.begin), flush=True)
                    return False
                shot = journey.screenshot("step-%02d" % journey.number)
                print("JOURNEY FAILED at step %d: %s" % (journey.number, name), flush=True)
                if kind is not JourneyFailure:
                    traceback.print_exception(kind, error, trace)
                print("  " + str(error), flush=True)
                if shot:
                    print("  screenshot: " + shot, flush=True)
                raise SystemExit(1)

        return Step()

    def screenshot(self, name):
        return screenshot(self.artifacts, name)


def screenshot(artifacts, name):
    """The whole screen as an X window dump in the artifacts folder."""
    if not artifacts or not shutil.which("xwd"):
        return None
    os.makedirs(artifacts, exist_ok=True)
    path = os.path.join(artifacts, name + ".xwd")
    run(["xwd", "-root", "-silent", "-out", path], check=False)
    return path


# --------------------------------------------------------------------------------------------
# The user's hands: keys and pointer through the X server (XTest)


def xdotool(*arguments):
    result = run(["xdotool", *map(str, arguments)], capture_output=True, text=True)
    if result.returncode != 0:
        raise JourneyFailure("xdotool %s: %s" % (" ".join(map(str, arguments)), result.stderr.strip()))
    return result.stdout.strip()


def windows_named(pattern):
    result = run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True, text=True)
    return [int(line) for line in result.stdout.split()]


def window_image(window):
    """What the window shows, as bytes (xwd's dump of its pixels)."""
    result = run(["xwd", "-silent", "-id", str(window)], capture_output=True)
    return result.stdout if result.returncode == 0 else b""


def wait_for_new_picture(what, window, before, timeout=30.0):
    """Waits until the window shows something other than `before` and has stopped changing, as
    a user looking at it waits for the next screen."""
    wait_for(what, lambda: window_image(window) != before, timeout)
    previous = window_image(window)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        time.sleep(0.3)
        current = window_image(window)
        if current == previous:
            return
        previous = current


def key(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def activate(window):
    xdotool("windowactivate", "--sync", window)


# --------------------------------------------------------------------------------------------
# The user's eyes: the accessibility bus, as a screen reader reads it

pyatspi = None


def accessibility():
    global pyatspi
    if pyatspi is None:
        import pyatspi as module

        pyatspi = module
    return pyatspi


def accessibility_enabled():
    result = run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled"],
        capture_output=True, text=True)
    return "boolean true" in result.stdout


def application_of(pid):
    """The application element of the process on the accessibility bus, or None."""
    desktop = accessibility().Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is not None and application.get_process_id() == pid:
                return application
        except Exception:
            continue
    return None


def states(node):
    return node.getState()


def showing(node):
    return states(node).contains(accessibility().STATE_SHOWING)


def walk(node, depth=0, limit=40):
    """Every showing descendant of `node` (depth first)."""
    if depth > limit:
        return
    try:
        count = node.childCount
    except Exception:
        return
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        if child is None:
            continue
        try:
            if not showing(child):
                continue
        except Exception:
            continue
        yield child
        yield from walk(child, depth + 1, limit)


def find(root, name=None, role=None, actionable=False, contains=None):
    for node in walk(root):
        try:
            if name is not None and node.name != name:
                continue
            if contains is not None and contains not in (node.name or ""):
                continue
            if role is not None and node.getRoleName() != role:
                continue
            if actionable and node.queryAction().nActions == 0:
                continue
            return node
        except Exception:
            continue
    return None


def press(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("press", "click", "activate", "Press", "SetFocus", "toggle"):
            action.doAction(index)
            return
    action.doAction(0)


def extents(node):
    box = node.queryComponent().getExtents(accessibility().DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def click_with(node, button):
    x, y, width, height = extents(node)
    xdotool("mousemove", x + width // 2, y + height // 2, "click", button)


def focused_text(application):
    for node in walk(application):
        if node.getRoleName() == "text" and has_focus(node):
            return node
    return None


def click(node, at=None):
    """A click of the pointer on the node: in its middle, or `at` (x, y) inside it."""
    x, y, width, height = extents(node)
    px, py = at(x, y, width, height) if at else (x + width // 2, y + height // 2)
    xdotool("mousemove", px, py, "click", "1")


def mapped_popups():
    """The override-redirect windows on screen (menus and other popups)."""
    tree = run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    popups = set()
    for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
        attributes = run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        if "Map State: IsViewable" in attributes and "Override Redirect State: yes" in attributes:
            popups.add(window)
    return popups


def open_popup_menu(open_it):
    """Opens a popup menu by `open_it` and gives its items, found as a screen reader finds them:
    through the item that gets the keyboard once the menu is on screen."""
    focus = FocusWatch()
    try:
        before = mapped_popups()
        open_it()
        wait_for("the menu on screen", lambda: mapped_popups() - before, 10)
        key("Down")
        item = wait_for("a menu item with the keyboard", lambda: focus.latest(lambda node: node.getRoleName() == "menu item"),
                        10)
        menu = item.parent
        return [menu.getChildAtIndex(i) for i in range(menu.childCount)]
    finally:
        focus.close()


def split_button_menu(button):
    """The choices behind a split button's arrow, opened with the pointer."""
    return open_popup_menu(lambda: click(button, at=lambda x, y, w, h: (x + w - 6, y + h // 2)))


def choose(items, text):
    for item in items:
        if item.getRoleName() == "menu item" and text in (item.name or ""):
            click(item)
            return item.name
    raise JourneyFailure("no menu item with %r among %r" % (text, [item.name for item in items]))


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def all_text(root):
    parts = []
    for node in walk(root):
        try:
            if node.name:
                parts.append(node.name)
            value = text_of(node)
            if value:
                parts.append(value)
        except Exception:
            continue
    return "\n".join(parts)


def dump(node, depth=0):
    for child in walk(node, 0, 30):
        pass
    def go(n, d):
        try:
            print("  " * d + "%s %r %r %s" % (n.getRoleName(), n.name, text_of(n)[:60], [str(x) for x in n.getState().getStates()][:6] if d < 2 else ""), flush=True)
            for i in range(n.childCount):
                c = n.getChildAtIndex(i)
                if c is not None and (showing(c) or d == 0):
                    go(c, d + 1)
        except Exception as e:
            print("  " * d + "error %r" % e)
    go(node, depth)


class FocusWatch:
    """What gets the keyboard focus, as a screen reader hears it: the accessibility bus's focus
    events. Menus and other popups are not among an application's children on the bus, so this
    is how they are found."""

    def __init__(self):
        self.focused = []
        accessibility().Registry.registerEventListener(self._on_event, "object:state-changed:focused")

    def _on_event(self, event):
        if event.detail1:
            self.focused.append(event.source)

    def pump(self):
        from gi.repository import GLib

        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def latest(self, condition=lambda node: True):
        self.pump()
        for node in reversed(self.focused):
            try:
                if condition(node):
                    return node
            except Exception:
                continue
        return None

    def close(self):
        accessibility().Registry.deregisterEventListener(self._on_event, "object:state-changed:focused")


# --------------------------------------------------------------------------------------------
# The desktop around the application


class Desktop:
    def __init__(self, args):
        self.args = args
        self.home = os.environ["HOME"]
        self.processes = []
        self.app = None

    def start(self, command, log_name, env=None):
        log = open(os.path.join(self.args.artifacts, log_name), "ab")
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env or os.environ.copy())
        self.processes.append(process)
        return process

    def register_browser(self):
        applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "journey-browser.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Journey browser\n"
                        "Exec=/usr/bin/python3 %s --browser %%u\n"
                        "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n" % os.path.abspath(__file__))
        with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as defaults:
            # A web browser is the default for web pages too, local ones included.
            defaults.write("[Default Applications]\ntext/html=journey-browser.desktop\n"
                           "x-scheme-handler/http=journey-browser.desktop\n"
                           "x-scheme-handler/https=journey-browser.desktop\n")

    def browser_log(self):
        try:
            with open(os.path.join(self.home, ".journey-browser.log")) as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def write_files(self):
        with open(os.path.join(self.home, "notes.txt"), "w") as notes:
            notes.write("We need twelve chairs for the meeting.\nThe room is booked from nine.\n")
        project = os.path.join(self.home, "project")
        os.makedirs(project, exist_ok=True)
        for name, text in (("plan.md", "# Plan\nOrder the chairs.\n"), ("budget.txt", "Chairs: 240 euros\n")):
            with open(os.path.join(project, name), "w") as file:
                file.write(text)
        with open(os.path.join(self.home, "secret.txt"), "w") as secret:
            secret.write("not for the model\n")

    def write_documents(self):
        """A folder of ordinary documents, each with a sentence of its own; the PDF's is the one
        searched for."""
        folder = os.path.join(self.home, "Reports")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "garden.md"), "w") as file:
            file.write("# Garden\n\nPlant the tulip bulbs along the southern fence before the frost.\n")
        with open(os.path.join(folder, "recipes.txt"), "w") as file:
            file.write("Knead the rye dough twice and bake it with caraway seeds.\n")
        with open(os.path.join(folder, "journey.rtf"), "w") as file:
            file.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 "
                       "The night train to Vienna leaves from platform seven.\\par}\n")
        with open(os.path.join(folder, "harbour.pdf"), "wb") as file:
            file.write(simple_pdf(self.pdf_sentence))
        return folder

    pdf_sentence = "The lighthouse keeper logs every passing trawler at dawn."

    def start_dev_server(self, *extra):
        # As scripts/run starts it: its state in a folder of its own, kept across restarts. It
        # shows what was uploaded, so that the documents' arrival can be awaited.
        state = os.path.join(os.environ["XDG_STATE_HOME"], "vextaro-dev-server")
        self.dev_server = self.start([self.args.dev_server, "--api-port", "8787", "--identity-port", "8788",
                                      "--state-dir", state, "--show-uploads", *extra], "dev-server.log")
        wait_for("the development server to listen", lambda: port_open(8787) and port_open(8788), 30)

    def stop_dev_server(self):
        self.dev_server.send_signal(signal.SIGTERM)
        self.dev_server.wait(20)
        wait_for("the development server's ports to close", lambda: not port_open(8787) and not port_open(8788), 20)

    def start_mousepad(self):
        env = os.environ.copy()
        self.mousepad = self.start(["mousepad", os.path.join(self.home, "notes.txt")], "mousepad.log", env)
        window = wait_for("Mousepad's window", lambda: windows_named("notes.txt"), 30)[0]
        self.mousepad_window = window
        return window

    def start_status_notifier_host(self):
        """A StatusNotifierItem watcher and a tray that shows its items, as KDE or GNOME with the
        AppIndicator extension have; applications that start from now on dock there."""
        self.start(["status-notifier-watcher"], "status-notifier-watcher.log")
        wait_for("the StatusNotifierItem watcher", lambda: "org.kde.StatusNotifierWatcher" in bus_names(), 20)
        self.start(["gtk-sni-tray-standalone", "--bottom"], "sni-tray.log")
        wait_for("a StatusNotifierItem host", status_notifier_host_registered, 20)

    def start_app(self):
        # As scripts/run starts it: the development server plays the model hub.
        env = os.environ.copy()
        env["HF_ENDPOINT"] = "http://127.0.0.1:8787"
        self.app = self.start([self.args.app], "vextaro.log", env)
        return self.app

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


def simple_pdf(sentence):
    """A one-page PDF holding the sentence in a standard font, as a word processor writes one."""
    content = ("BT /F1 12 Tf 72 720 Td (%s) Tj ET" % sentence).encode("latin-1")
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
               b"/Contents 5 0 R >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    pdf = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return pdf


def dev_server_json(path):
    with urllib.request.urlopen("http://127.0.0.1:8787" + path, timeout=10) as reply:
        return json.load(reply)


def stat_value(root, title):
    """The number a counter tile of the Documents tab shows."""
    tile = find(root, name=title, role="push button")
    for node in walk(tile) if tile else ():
        for shown in (node.name or "", text_of(node)):
            if shown.isdigit():
                return int(shown)
    return None


def window_pid(window):
    result = run(["xdotool", "getwindowpid", str(window)], capture_output=True, text=True)
    return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None


def docked_tray_icon(pid):
    """The centre of the application's icon inside trayer, in root coordinates, or None."""
    tree = run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    in_panel = False
    panel_indent = None
    for line in tree.splitlines():
        indent = len(line) - len(line.lstrip())
        if '"panel": ("panel" "trayer")' in line:
            in_panel, panel_indent = True, indent
            continue
        if in_panel and indent <= panel_indent and line.strip():
            in_panel = False
        match = re.match(r"\s*(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
        if not in_panel or not match:
            continue
        window, width, height, left, top = int(match.group(1), 16), *map(int, match.groups()[1:])
        if width > 1 and height > 1 and window_pid(window) == pid:
            return (left + width // 2, top + height // 2)
    return None


def bus_names():
    result = run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], capture_output=True, text=True)
    return result.stdout


def status_notifier_host_registered():
    result = run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                             "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                             "string:org.kde.StatusNotifierWatcher", "string:IsStatusNotifierHostRegistered"],
                            capture_output=True, text=True)
    return "boolean true" in result.stdout


def port_open(port):
    with socket.socket() as probe:
        probe.settimeout(0.5)
        return probe.connect_ex(("127.0.0.1", port)) == 0


# --------------------------------------------------------------------------------------------
# The journey


def floating_panel(application):
    """The floating chat: the window with the composer ("Message")."""
    for index in range(application.childCount):
        window = application.getChildAtIndex(index)
        if window is not None and showing(window) and find(window, name="Message", role="text"):
            return window
    return None


def ask(panel, text, sent=True):
    # The user types at once: after an answer, an approval or a menu choice the keyboard is back
    # in the composer without a click.
    field = composer(panel)
    try:
        wait_for("the composer to have the keyboard", lambda: has_focus(field), 10)
    except JourneyFailure as failure:
        raise JourneyFailure("%s; windows: %s" % (failure, focus_report()))
    type_text(text)
    key("Return")
    if sent:
        wait_for("the message to be sent", lambda: text_of(composer(panel)) == "", 10)


def last(root, **criteria):
    """The last showing node that matches, in reading order."""
    found = None
    for node in walk(root):
        try:
            if "name" in criteria and node.name != criteria["name"]:
                continue
            if "role" in criteria and node.getRoleName() != criteria["role"]:
                continue
            found = node
        except Exception:
            continue
    return found


def last_answer(panel):
    """The text of the newest message."""
    texts = [node for node in walk(panel) if node.getRoleName() == "label" and text_of(node)]
    return text_of(texts[-1]) if texts else ""


def mousepad_view():
    for index in range(accessibility().Registry.getDesktop(0).childCount):
        application = accessibility().Registry.getDesktop(0).getChildAtIndex(index)
        if application is not None and application.name == "mousepad":
            return find(application, role="text")
    return None


def mousepad_text():
    view = mousepad_view()
    return text_of(view) if view else ""


def mousepad_selection():
    """What Mousepad says is selected and whether its text has the keyboard, for a failure's report."""
    try:
        view = mousepad_view()
        text = view.queryText()
        selected = [text.getText(*text.getSelection(i)[:2]) for i in range(text.getNSelections())]
        return "Mousepad's selection %r, focused %s" % (selected, has_focus(view))
    except Exception as error:
        return "Mousepad's selection unreadable (%r)" % error


def focus_report():
    """Which windows and elements claim focus or activity, per application, for a failure's report."""
    names = {"STATE_FOCUSED": "focused", "STATE_ACTIVE": "active", "STATE_SHOWING": "showing"}
    lines = []
    try:
        desktop = accessibility().Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is None:
                continue
            for window_index in range(application.childCount):
                window = application.getChildAtIndex(window_index)
                if window is None:
                    continue
                marks = [label for state, label in names.items()
                         if window.getState().contains(getattr(accessibility(), state))]
                focused = [node.getRoleName() for node in walk(window)
                           if node.getState().contains(accessibility().STATE_FOCUSED)]
                lines.append("%s/%s %s focused inside: %s" % (application.name, window.getRoleName(),
                                                            ",".join(marks) or "-", focused))
    except Exception as error:
        lines.append("unreadable (%r)" % error)
    return "; ".join(lines)


def focus_mousepad(desktop):
    """Brings Mousepad in front and waits, as the user does, until its text has the caret."""
    activate(desktop.mousepad_window)
    wait_for("Mousepad's text to have the keyboard", lambda: has_focus(mousepad_view()), 10)


def quoted_selection(panel):
    """The quote of a selection above the composer, if one is shown."""
    return find(panel, name="Remove quote", role="push button") is not None


def answer_ended(panel):
    """The composer offers no Stop: no answer streams."""
    return find(panel, name="Stop", role="push button") is None


def has_focus(node):
    return node is not None and node.getState().contains(accessibility().STATE_FOCUSED)


def composer(panel):
    return find(panel, name="Message", role="text")


def alert_window(application):
    for index in range(application.childCount):
        window = application.getChildAtIndex(index)
        if window is not None and showing(window) and window.getRoleName() in ("alert", "dialog"):
            return window
    return None


def status_notifier_item(pid):
    """The bus name of the process's StatusNotifierItem, as the watcher lists it, or None."""
    result = run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                             "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                             "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"],
                            capture_output=True, text=True)
    for name in re.findall(r'string "([^"]+)"', result.stdout):
        service = name.split("/")[0]
        owner = run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                "string:" + service], capture_output=True, text=True)
        match = re.search(r"uint32 (\d+)", owner.stdout)
        if match and int(match.group(1)) == pid:
            return service
    return None


def status_notifier_menu(service):
    """The labels of the visible items of the item's menu, read over D-Bus as a host reads them."""
    menu = run(["dbus-send", "--session", "--print-reply", "--dest=" + service, "/StatusNotifierItem",
                           "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem", "string:Menu"],
                          capture_output=True, text=True)
    path = re.search(r'object path "([^"]+)"', menu.stdout).group(1)
    layout = run(["dbus-send", "--session", "--print-reply", "--dest=" + service, path,
                             "com.canonical.dbusmenu.GetLayout", "int32:0", "int32:-1",
                             "array:string:label,visible,type"], capture_output=True, text=True).stdout
    labels = []
    # Each child is a struct with its properties: label, visible, and type for separators.
    for child in layout.split("struct {")[2:]:
        label = re.search(r'string "label"\s+variant\s+string "([^"]*)"', child)
        visible = re.search(r'string "visible"\s+variant\s+boolean (true|false)', child)
        kind = re.search(r'string "type"\s+variant\s+string "([^"]*)"', child)
        if kind and kind.group(1) == "separator":
            continue
        if visible and visible.group(1) == "false":
            continue
        if label:
            labels.append(label.group(1))
    return labels


def tray_menu(desktop):
    x, y = wait_for("our icon in the tray host", lambda: docked_tray_icon(desktop.app.pid), 20)
    return open_popup_menu(lambda: xdotool("mousemove", x, y, "click", "1"))


def find_window(application, title):
    for index in range(application.childCount):
        window = application.getChildAtIndex(index)
        if window is not None and showing(window) and window.name == title:
            return window
    return None


def find_window_containing(application, text):
    for index in range(application.childCount):
        window = application.getChildAtIndex(index)
        if window is not None and showing(window) and find(window, contains=text):
            return window
    return None


def windowed_chat(application):
    for index in range(application.childCount):
        window = application.getChildAtIndex(index)
        if window is not None and showing(window) and find(window, name="New chat"):
            return window
    return None


def onboarding_window():
    return windows_named("Vextaro – Onboarding")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser")
    parser.add_argument("--app")
    parser.add_argument("--dev-server")
    parser.add_argument("--artifacts", default=os.path.join(tempfile.gettempdir(), "vextaro-journey"))
    args = parser.parse_args()
    if args.browser:
        return run_browser(args.browser)

    shutil.rmtree(args.artifacts, ignore_errors=True)  # logs and screenshots of this run only
    os.makedirs(args.artifacts, exist_ok=True)
    # A step that hangs (a call that never returns) still says where, before CTest's limit.
    print("journey: starting", flush=True)
    faulthandler.dump_traceback_later(780, exit=True)
    journey = Journey(args.artifacts)
    desktop = Desktop(args)
    try:
        play(journey, desktop)
    finally:
        desktop.stop()
    print("journey passed: %d steps in %.0f s" % (journey.number, time.monotonic() - journey.started), flush=True)
    return 0


def play(journey, desktop):
    with journey.step("a fresh desktop: accessibility off, Mousepad in front with its text"):
        if accessibility_enabled():
            raise JourneyFailure("accessibility is on at the start")
        desktop.register_browser()
        desktop.write_files()
        desktop.start_dev_server()
        mousepad = desktop.start_mousepad()
        activate(mousepad)

    with journey.step("the first launch shows onboarding"):
        app = desktop.start_app()
        window = wait_for("the onboarding window", onboarding_window, 60)[0]
        activate(window)

    with journey.step("sign in through the browser"):
        # The keyboard is all there is while the accessibility bus is off: the welcome step's
        # call to action starts the sign-in.
        time.sleep(1)
        welcome = window_image(window)
        key("Return")
        wait_for("the browser to reach the application", lambda: "page 200" in desktop.browser_log(), 60)
        wait_for_new_picture("the next step on screen", window, welcome)

    with journey.step("the accessibility step turns accessibility on, and the application's windows follow"):
        activate(window)
        key("Return")
        wait_for("accessibility to be on", accessibility_enabled, 30)
        wait_for("the application on the accessibility bus", lambda: application_of(app.pid), 30)

    application = application_of(app.pid)
    with journey.step("the completion step: the window manager holds Alt+Space, so the user records another"):
        onboarding = wait_for("the onboarding window", lambda: find(application, name="Vextaro – Onboarding"), 10)
        press(wait_for("Continue", lambda: find(onboarding, name="Continue", role="push button"), 20))
        wait_for("the completion step", lambda: find(onboarding, name="All Set!"), 20)
        wait_for("the refused shortcut said in words",
                 lambda: find(onboarding, contains="Another program already uses this shortcut"), 20)
        recorder = wait_for("the shortcut recorder", lambda: find(onboarding, role="push button", contains="Space"), 10)
        activate(wait_for("the onboarding window", onboarding_window, 10)[0])
        press(recorder)
        time.sleep(0.3)  # the recorder takes the keyboard as it is pressed
        key("ctrl+alt+v")
        wait_for("the new shortcut in the recorder", lambda: find(onboarding, role="push button", contains="V"), 10)
        key("ctrl+alt+v")
        wait_for("onboarding to close once the new shortcut is pressed", lambda: not onboarding_window(), 20)

    with journey.step("the tray icon is docked and its menu holds the items"):
        icon = wait_for("our icon in the tray host", lambda: docked_tray_icon(desktop.app.pid), 20)
        x, y = icon
        focus = FocusWatch()
        xdotool("mousemove", x, y, "click", "1")
        time.sleep(0.5)
        key("Down")
        item = wait_for("a menu item with the keyboard",
                        lambda: focus.latest(lambda node: node.getRoleName() == "menu item"), 10)
        menu = item.parent
        items = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
        if len(items) != 10:
            raise JourneyFailure("the menu has %d items, not ten" % len(items))
        shown = [node.name for node in items if showing(node) and node.getRoleName() == "menu item"]
        if shown != ["Chat", "All chats", "Settings", "Quit"]:
            raise JourneyFailure("the menu shows %r" % shown)
        key("Escape")
        focus.close()

    with journey.step("the shortcut opens the floating chat over Mousepad, with its selection"):
        focus_mousepad(desktop)
        # "twelve chairs", selected with the keyboard.
        key("ctrl+Home")
        xdotool("key", "--repeat", "8", "Right")
        xdotool("key", "--repeat", "13", "shift+Right")
        key("ctrl+alt+v")
        panel = wait_for("the floating chat", lambda: floating_panel(application), 10)
        wait_for("the composer to have the keyboard", lambda: has_focus(composer(panel)), 10)
        # The first opening starts a conversation; the selection goes with the next opening.
        key("Escape")
        wait_for("the floating chat to hide", lambda: not floating_panel(application), 10)

        focus_mousepad(desktop)
        key("ctrl+alt+v")
        panel = wait_for("the floating chat", lambda: floating_panel(application), 10)
        try:
            wait_for("the selection quoted in the composer", lambda: "twelve chairs" in all_text(panel), 10)
        except JourneyFailure as failure:
            raise JourneyFailure("%s; %s; windows: %s" % (failure, mousepad_selection(), focus_report()))
        wait_for("the composer to have the keyboard", lambda: has_focus(composer(panel)), 10)

    with journey.step("a question streams an answer, and the message carries the selection"):
        type_text("Hello there")
        key("Return")
        wait_for("the streamed answer", lambda: 'You wrote: "Hello there"' in all_text(panel), 30)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)

    with journey.step("read a file: the approval, Allow"):
        ask(panel, "please read the file ~/notes.txt")
        allow = wait_for("the approval", lambda: find(panel, name="Allow", role="push button"), 20)
        click(allow)
        wait_for("the answer from the file", lambda: "I have read the file" in all_text(panel), 20)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)

    with journey.step("read another file: Deny, and the model hears it failed"):
        ask(panel, "read the file ~/secret.txt")
        allow = wait_for("the approval", lambda: last(panel, name="Allow", role="push button"), 20)
        choose(split_button_menu(allow), "Deny")
        wait_for("the refusal in the answer", lambda: "The tool readFile failed" in all_text(panel), 20)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)

    with journey.step("always allow a folder: the next file there is read without asking"):
        ask(panel, "read the file ~/project/plan.md")
        allow = wait_for("the approval", lambda: last(panel, name="Allow", role="push button"), 20)
        choose(split_button_menu(allow), "Always allow reading from '~/project'")
        wait_for("the answer from the file", lambda: all_text(panel).count("I have read the file") == 2, 20)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)
        ask(panel, "read the file ~/project/budget.txt")
        wait_for("the answer without a question", lambda: all_text(panel).count("I have read the file") == 3, 20)
        if last(panel, name="Allow", role="push button") is not None:
            raise JourneyFailure("an approval was asked for a file in an always-allowed folder")
        wait_for("the answer to end", lambda: answer_ended(panel), 30)

    with journey.step("find files and list a folder, allowed for a while"):
        ask(panel, 'find files in ~/project matching "*.md"')
        allow = wait_for("the approval", lambda: last(panel, name="Allow", role="push button"), 20)
        choose(split_button_menu(allow), "Allow search & list for 5 minutes")
        wait_for("the files found", lambda: "plan.md" in last_answer(panel), 20)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)
        ask(panel, "list the folder ~/project")
        wait_for("the folder listed without a question", lambda: "budget.txt" in last_answer(panel), 20)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)

    with journey.step("the windows on screen and their contents"):
        ask(panel, "which windows are open?")
        wait_for("the window list", lambda: "notes.txt" in last_answer(panel), 20)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)
        ask(panel, "show me the window contents")
        wait_for("the window contents", lambda: "characters of content" in last_answer(panel), 20)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)

    with journey.step("a screenshot, after the user allows it"):
        ask(panel, "take a screenshot")
        allow = wait_for("the approval", lambda: last(panel, name="Allow", role="push button"), 20)
        click(allow)
        wait_for("the screenshot's answer", lambda: "captured image" in last_answer(panel), 30)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)

    with journey.step("an edit of Mousepad's text, reviewed and applied"):
        key("Escape")
        wait_for("the floating chat to hide", lambda: not floating_panel(application), 10)
        focus_mousepad(desktop)
        key("ctrl+End")
        key("ctrl+alt+v")
        panel = wait_for("the floating chat", lambda: floating_panel(application), 10)
        ask(panel, 'edit the focused field: change "twelve chairs" to "fourteen chairs"')
        try:
            apply = wait_for("the edit's review", lambda: last(panel, name="Apply Edit", role="push button"), 20)
        except JourneyFailure as failure:
            raise JourneyFailure("%s; the chat's last words: %r; windows: %s"
                                 % (failure, last_answer(panel), focus_report()))
        click(apply)
        try:
            wait_for("the new text in Mousepad", lambda: "fourteen chairs" in mousepad_text(), 20)
        except JourneyFailure as failure:
            raise JourneyFailure("%s; Mousepad holds %r; the chat's last words: %r; windows: %s"
                                 % (failure, mousepad_text(), last_answer(panel), focus_report()))
        wait_for("the answer to end", lambda: answer_ended(panel), 30)
        key("Escape")
        wait_for("the floating chat to hide", lambda: not floating_panel(application), 10)

    with journey.step("All chats lists the conversation with its tool rows"):
        choose(tray_menu(desktop), "All chats")
        window = wait_for("the windowed chat", lambda: windowed_chat(application), 10)
        row = wait_for("the conversation in the sidebar",
                       lambda: find(window, name="Hello there", role="list item"), 10)
        click(row)
        wait_for("the conversation's tool rows", lambda: all(tool in all_text(window) for tool in
                                                              ("Read File", "Screenshot", "Apply Edit")), 15)
        if "An update is required to view this part of the message." in all_text(window):
            raise JourneyFailure("a part of the history cannot be shown")

    with journey.step("a follow-up asked in the windowed chat streams its answer below the history"):
        click(composer(window))
        ask(window, "One more chair")
        wait_for("the streamed answer", lambda: 'You wrote: "One more chair"' in all_text(window), 30)
        wait_for("the answer to end", lambda: answer_ended(window), 30)
        journey.screenshot("windowed-chat-answer")

    with journey.step("rename and delete the conversation"):
        items = open_popup_menu(lambda: click_with(row, "3"))
        choose(items, "Rename")
        field = wait_for("the rename dialog's field", lambda: find(application, role="text", name="Title")
                         or focused_text(application), 10)
        key("ctrl+a")
        type_text("Chairs for the meeting")
        key("Return")
        row = wait_for("the new title in the sidebar",
                       lambda: find(window, name="Chairs for the meeting", role="list item"), 10)
        choose(open_popup_menu(lambda: click_with(row, "3")), "Delete")
        wait_for("the conversation gone from the sidebar",
                 lambda: find(window, name="Chairs for the meeting", role="list item") is None, 10)

    with journey.step("Privacy Mode keeps Mousepad out of what the chat sees"):
        choose(tray_menu(desktop), "Settings")
        settings = wait_for("the settings window", lambda: find_window(application, "Vextaro – Settings"), 10)
        click(wait_for("Privacy Mode", lambda: find(settings, name="Privacy Mode", role="list item"), 10))
        click(wait_for("Add Application", lambda: find(settings, name="Add Application", role="push button"), 10))
        sheet = wait_for("the application sheet", lambda: find_window(application, "Add Application to Blacklist"), 10)
        click(wait_for("the search field", lambda: find(sheet, role="text"), 10))
        type_text("mousepad")
        click(wait_for("Mousepad among the applications", lambda: find(sheet, name="Mousepad", role="list item"), 10))
        wait_for("the sheet to close", lambda: find_window(application, "Add Application to Blacklist") is None, 10)
        wait_for("Mousepad in the table", lambda: find(settings, name="Mousepad"), 10)
        focus_mousepad(desktop)
        key("ctrl+alt+v")
        panel = wait_for("the floating chat", lambda: floating_panel(application), 10)
        ask(panel, "which windows are open now?")
        wait_for("the window list", lambda: "I can see these windows" in last_answer(panel), 20)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)
        if "notes.txt" in last_answer(panel) or "Mousepad" in last_answer(panel):
            raise JourneyFailure("the excluded application's window reached the model: %s" % last_answer(panel))
        if "fourteen chairs" in text_of(composer(panel)) or quoted_selection(panel):
            raise JourneyFailure("the excluded application's selection was captured")
        key("Escape")
        wait_for("the floating chat to hide", lambda: not floating_panel(application), 10)


    with journey.step("a new shortcut, recorded in Settings, opens the chat"):
        choose(tray_menu(desktop), "Settings")
        settings = wait_for("the settings window", lambda: find_window(application, "Vextaro – Settings"), 10)
        click(wait_for("Shortcuts", lambda: find(settings, name="Shortcuts", role="list item"), 10))
        recorder = wait_for("the chat's shortcut recorder",
                            lambda: find(settings, role="push button", contains="V"), 10)
        activate(wait_for("the settings window", lambda: windows_named("Vextaro – Settings"), 10)[0])
        press(recorder)
        time.sleep(0.3)  # the recorder takes the keyboard as it is pressed
        key("ctrl+alt+j")
        wait_for("the new shortcut in the recorder", lambda: find(settings, role="push button", contains="J"), 10)
        focus_mousepad(desktop)
        key("ctrl+alt+j")
        panel = wait_for("the floating chat from the new shortcut", lambda: floating_panel(application), 10)
        key("Escape")
        wait_for("the floating chat to hide", lambda: not floating_panel(application), 10)

    with journey.step("index a folder of documents: the model downloads, the files are indexed and uploaded, a search finds a phrase"):
        folder = desktop.write_documents()
        choose(tray_menu(desktop), "Settings")
        settings = wait_for("the settings window", lambda: find_window(application, "Vextaro – Settings"), 10)
        click(wait_for("Documents", lambda: find(settings, name="Documents", role="list item"), 10))
        click(wait_for("Add Folder", lambda: find(settings, name="Add Folder", role="push button"), 10))
        dialog = wait_for("the folder dialog",
                          lambda: find_window(application, "Choose a directory to index for document search"), 10)
        wait_for("the folder name field to have the keyboard", lambda: focused_text(dialog), 10)
        type_text(folder)
        key("Return")
        wait_for("the dialog to close",
                 lambda: find_window(application, "Choose a directory to index for document search") is None, 10)
        wait_for("the folder among the indexed ones", lambda: find(settings, name=folder), 10)
        wait_for("the document model's download with its progress",
                 lambda: "Downloading the document model" in all_text(settings) and " MB" in all_text(settings), 30)
        journey.screenshot("documents-model-download")
        wait_for("the four files indexed", lambda: stat_value(settings, "Indexed") == 4, 90)
        if stat_value(settings, "Skipped") != 0:
            raise JourneyFailure("files were skipped: %s" % all_text(settings))
        journey.screenshot("documents-indexed")
        # Uploads leave once a minute.
        uploaded = lambda: sorted(os.path.basename(document["filePath"])
                                  for document in dev_server_json("/dev/documents")["documents"])
        wait_for("the four files uploaded",
                 lambda: uploaded() == ["garden.md", "harbour.pdf", "journey.rtf", "recipes.txt"], 90, 1)
        focus_mousepad(desktop)
        key("ctrl+alt+j")
        panel = wait_for("the floating chat", lambda: floating_panel(application), 10)
        ask(panel, 'search my documents for "lighthouse keeper logs every passing trawler"')
        answer = wait_for("the search's answer", lambda: "The closest passages are in" in last_answer(panel)
                          and answer_ended(panel) and last_answer(panel), 30)
        if not re.search(r"The closest passages are in \S*/Reports/harbour\.pdf \(", answer):
            raise JourneyFailure("the PDF is not the closest document: %s" % answer)
        key("Escape")
        wait_for("the floating chat to hide", lambda: not floating_panel(application), 10)

    with journey.step("quit from the tray menu, after the confirmation"):
        choose(tray_menu(desktop), "Quit")
        alert = wait_for("the quit confirmation",
                         lambda: find(application, contains="Are you sure you want to quit?") and alert_window(application), 10)
        press(wait_for("its Quit button", lambda: find(alert, name="Quit", role="push button"), 10))
        wait_for("the application to end", lambda: desktop.app.poll() is not None, 30)
        if desktop.app.returncode != 0:
            raise JourneyFailure("the application ended with status %d" % desktop.app.returncode)

    with journey.step("both start again, with a StatusNotifierItem host: signed in, ready, no onboarding"):
        desktop.stop_dev_server()
        desktop.start_dev_server()
        desktop.start_status_notifier_host()
        app = desktop.start_app()
        item = wait_for("the application's item with the StatusNotifierItem watcher",
                        lambda: status_notifier_item(app.pid), 30)
        labels = status_notifier_menu(item)
        if labels != ["Chat", "All chats", "Settings", "Quit"]:
            raise JourneyFailure("the item's menu shows %r" % labels)
        application = wait_for("the application on the accessibility bus", lambda: application_of(app.pid), 30)
        time.sleep(2)  # onboarding, were it coming, shows at once
        if onboarding_window():
            raise JourneyFailure("onboarding came back after a restart")
        focus_mousepad(desktop)
        key("ctrl+alt+j")
        panel = wait_for("the floating chat from the recorded shortcut", lambda: floating_panel(application), 10)
        key("Escape")

    with journey.step("attach a file with the paperclip: its chip shows, and the message carries it"):
        focus_mousepad(desktop)
        key("ctrl+alt+j")
        panel = wait_for("the floating chat", lambda: floating_panel(application), 10)
        click(wait_for("the paperclip", lambda: find(panel, name="Attach files", role="push button"), 10))
        dialog = wait_for("the file dialog", lambda: find_window(application, "Attach files"), 10)
        wait_for("the file name field to have the keyboard", lambda: focused_text(dialog), 10)
        type_text(os.path.join(desktop.home, "notes.txt"))
        key("Return")
        wait_for("the dialog to close", lambda: find_window(application, "Attach files") is None, 10)
        wait_for("the file's chip", lambda: "notes.txt" in all_text(panel), 10)
        ask(panel, "Here are my notes")
        wait_for("the answer naming the file it received",
                 lambda: "You attached notes.txt." in last_answer(panel), 30)
        wait_for("the answer to end", lambda: answer_ended(panel), 30)
        key("Escape")

    with journey.step("a server that no longer takes this version: the user is told to update"):
        desktop.stop_dev_server()
        desktop.start_dev_server("--fault", "update-required")
        focus_mousepad(desktop)
        key("ctrl+alt+j")
        panel = wait_for("the floating chat", lambda: floating_panel(application), 10)
        # The first request to the server may tell already (the conversation's history); else
        # the user's question does.
        notice_text = "This version of Vextaro is no longer supported"
        wait_for("the composer or the notice", lambda: has_focus(composer(panel))
                 or find_window_containing(application, notice_text), 10)
        if not find_window_containing(application, notice_text):
            ask(panel, "Is anyone there?", sent=False)
        notice = wait_for("the notice to update",
                          lambda: find_window_containing(application, notice_text), 20)
        if "package manager" not in all_text(notice):
            raise JourneyFailure("the notice does not say how to update: %s" % all_text(notice))
        press(wait_for("its OK button", lambda: find(notice, name="OK", role="push button"), 10))

    with journey.step("what the application printed names no path, file, message or window text"):
        with open(os.path.join(desktop.args.artifacts, "vextaro.log"), errors="replace") as log:
            printed = log.read()
        private = [desktop.home, "notes.txt", "plan.md", "budget.txt", "secret.txt", "project", "chairs",
                   "Is anyone there", "Mousepad", "file://"]
        seen = [word for word in private if word in printed]
        if seen:
            raise JourneyFailure("the log shows %s" % ", ".join(seen))

if __name__ == "__main__":
    sys.exit(main())

