#!/usr/bin/python3
"""Drives the running client over the accessibility bus as a screen reader user would.

Finds every control by role and name (never by coordinates): signs in (first with a wrong
password, which must be announced), opens a class list that has exams and reaches an exam card.
On each screen every control a student acts on must have a name; the first that has none fails
the run with its path. Each screen's tree is written to OUT/<n>-<screen>.txt, and everything
announced to screen readers to OUT/announcements.txt.

With --exam it goes on into that exam as a student does: starts it with its password, types
an answer key by key through the keyboard (the answer field turns back text written in one
piece), waits until "Saved locally at ..." is heard, moves on with "Next" to the last question,
submits, confirms, and reads the result dialog and the exam card. With --submissions it also
finds the typed answer in the school server's submissions log.

Usage: atspi_tour.py --pid-file FILE --out DIR --user NAME --password PASSWORD [--ready-file FILE]
                     [--exam TITLE --exam-password P [--submissions FILE]]
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LINK,
}
LIGATURE = re.compile(r"^[a-z]+(_[a-z]+)+$")
# "BIO-1, Biology, 2 exams": a class card that leads to exams.
CLASS_CARD = re.compile(r"^.+, [1-9]\d* exams?$")
# "Midterm exam, Available"
EXAM_CARD = re.compile(r"^.+, (Available|Upcoming|Reopen required|Reopen available|Ended|Closed|Pending submission|"
                       r"Submitted)$")
# The status line once an answer is stored: "Saved locally at 9:41:07 AM".
SAVED = re.compile(r"^Saved locally at \d{1,2}:\d{2}:\d{2} [AP]M$")
ANSWER = "The mitochondrion; it has two membranes."


class TourFailed(Exception):
    pass


heard = []


def on_showing(event):
    try:
        if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            heard.append(event.source.name)
    except Exception:  # the source may be gone already
        pass


# What a password field gave away in its text-change events: anything but the '*' it shows.
password_events = []
leaked = []
# The names of the other fields whose text changed, in the order heard.
text_changes = []


def on_text_changed(event):
    try:
        if event.source.getRole() == pyatspi.ROLE_PASSWORD_TEXT:
            password_events.append(event.type)
            if str(event.any_data or "").strip("*"):
                leaked.append("%s: %s" % (event.source.name, event.type))
        else:
            text_changes.append(event.source.name)
    except Exception:  # the source may be gone already
        pass


def expect_no_password_leaked(where, plain):
    """plain: an ordinary text field of the same form, written to after the password and then
    put back. The client sends its events in order, so once that change is heard every event of
    the password before it has been heard too."""
    before = len(text_changes)
    original = text_of(plain)
    type_into(plain, original + "0")
    type_into(plain, original)
    wait_for("the change of %s after the password" % label(plain), lambda: plain.name in text_changes[before:], 10)
    if not password_events:
        raise TourFailed("%s: typing into a password field sent no text-change events to look at" % where)
    if leaked:
        raise TourFailed("%s: a password field sent the typed characters over the accessibility bus (%s)"
                         % (where, "; ".join(leaked)))


def pump(seconds=0.0):
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.05)


def wait_for(what, probe, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pump()
        try:
            found = probe()
        except Exception:  # a node went away while we looked
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise TourFailed("timed out waiting for " + what)


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def label(acc):
    return "%s '%s'" % (acc.getRoleName(), acc.name)


def walk(acc, path=()):
    """The showing nodes below acc, each with its path from the application."""
    here = path + (label(acc),)
    yield acc, here
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None and showing(child):
            yield from walk(child, here)


def find(app, role, name=None, pattern=None):
    for acc, _ in walk(app):
        if acc.getRole() != role:
            continue
        if name is not None and acc.name != name:
            continue
        if pattern is not None and not pattern.search(acc.name):
            continue
        return acc
    return None


def find_all(app, role, pattern):
    return [acc for acc, _ in walk(app) if acc.getRole() == role and pattern.search(acc.name)]


def dump(app, path):
    lines = []
    for acc, where in walk(app):
        state = acc.getState()
        flags = [n for n, s in (("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
                                ("disabled", None)) if (s is not None and state.contains(s))
                 or (s is None and not state.contains(pyatspi.STATE_SENSITIVE))]
        extra = (" — %s" % acc.description) if acc.description else ""
        lines.append("  " * (len(where) - 1) + "[%s] %s%s%s" % (acc.getRoleName(), acc.name or "(no name)", extra,
                                                               (" {%s}" % ", ".join(flags)) if flags else ""))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def audit(app, screen, out, index):
    """Fails on the first control without a name; writes the screen's tree."""
    dump(app, os.path.join(out, "%d-%s.txt" % (index, screen)))
    for acc, where in walk(app):
        if acc.getRole() in INTERACTIVE and not acc.name.strip():
            raise TourFailed("%s: control without a name: %s" % (screen, " > ".join(where)))
        if LIGATURE.match(acc.name.strip()):
            raise TourFailed("%s: an icon read as its ligature: %s" % (screen, " > ".join(where)))


def press(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def type_into(acc, text):
    acc.queryEditableText().setTextContents(text)


def text_of(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


def type_keys(acc, text):
    """Types text into acc key by key: key events through the registry daemon (XTest), each
    waited for until the field shows it."""
    # Asked again until it holds: a grab while the window is still inactive (a dialog just
    # closed) can be overtaken by the focus the dialog hands back.
    def focused():
        return acc.getState().contains(pyatspi.STATE_FOCUSED) or acc.queryComponent().grabFocus() and False
    try:
        wait_for("the focus in %s" % label(acc), focused, 5)
    except TourFailed:
        # Now and then (about one run in twenty under Xvfb and openbox) no window of the client
        # has the focus after the start dialog closed; a student would click or Alt+Tab.
        print("NOTE: the client's window had no focus; activating it", file=sys.stderr)
        subprocess.run(["xdotool", "search", "--pid", str(acc.get_process_id()), "--onlyvisible", "--name",
                        "^Veltra Exam$", "windowactivate"], check=False)
        wait_for("the focus in %s" % label(acc), focused, 10)
    for ch in text:
        before = text_of(acc)
        pyatspi.Registry.generateKeyboardEvent(0, ch, pyatspi.KEY_STRING)
        wait_for("'%s' typed into %s" % (ch, label(acc)), lambda: text_of(acc) != before, 10)


def strings(value):
    """Every string inside a parsed JSON value."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for v in value.values():
            yield from strings(v)
    elif isinstance(value, list):
        for v in value:
            yield from strings(v)


def registered_events():
    """The events the registry knows listeners for, as an application asks for them when it
    joins the bus."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        reply = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                              "GetRegisteredEvents", None, None, Gio.DBusCallFlags.NONE, -1, None)
        return {event for _, event in reply.unpack()[0]}
    finally:
        bus.close_sync(None)


def client_app(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid-file", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--ready-file", help="written once the registry knows this tour's listeners")
    parser.add_argument("--exam", help="title of an available exam of the class to start")
    parser.add_argument("--exam-password")
    parser.add_argument("--submissions", help="the school server's submissions log, to find the typed answer in")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    pyatspi.Registry.registerEventListener(on_text_changed, "object:text-changed")
    app = None
    try:
        # A client that joins the bus while the listeners are still being registered can miss
        # some of them and never send those events: it is started only once they are known.
        wait_for("the registry to know the tour's listeners",
                 lambda: {"Object:StateChanged:Showing", "Object:TextChanged:"} <= registered_events(), 30)
        if args.ready_file:
            open(args.ready_file, "w").close()
        pid = int(wait_for("the client's pid", lambda: open(args.pid_file).read().strip() or None, 30))
        app = wait_for("the client on the accessibility bus", lambda: client_app(pid), 60)

        # Sign-in: the form is usable once the start-up synchronisation is over.
        username = wait_for("a usable Username field", lambda: (
            lambda f: f if f and f.getState().contains(pyatspi.STATE_SENSITIVE) else None)(
                find(app, pyatspi.ROLE_TEXT, "Username")), 90)
        password = find(app, pyatspi.ROLE_PASSWORD_TEXT, "Password") or find(app, pyatspi.ROLE_TEXT, "Password")
        if password is None:
            raise TourFailed("sign-in: no Password field")
        sign_in = find(app, pyatspi.ROLE_PUSH_BUTTON, "Sign in")
        if sign_in is None:
            raise TourFailed("sign-in: no Sign in button")
        audit(app, "sign-in", args.out, 1)

        type_into(username, args.user)
        type_into(password, args.password + "-wrong")
        before = len(heard)
        press(sign_in)
        wait_for("the refused sign-in to be announced", lambda: len(heard) > before, 30)
        type_into(password, args.password)
        expect_no_password_leaked("sign-in", username)
        press(sign_in)

        # Class list: each card is one button named after what it is.
        card = wait_for("a class card with exams", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, pattern=CLASS_CARD), 60)
        audit(app, "class-list", args.out, 2)
        press(card)

        # Its exam list: an exam card is one button (a panel when it cannot be pressed) named
        # by the exam and its status.
        found = wait_for("an exam card", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, pattern=EXAM_CARD)
                         or find(app, pyatspi.ROLE_PANEL, pattern=EXAM_CARD), 60)
        audit(app, "exam-list", args.out, 3)
        print("reached the exam card \"%s\"" % found.name)
        if not args.exam:
            return 0

        # Start that exam: the declaration dialog, its password, and the exam-session screen.
        card = find(app, pyatspi.ROLE_PUSH_BUTTON, args.exam + ", Available")
        if card is None:
            raise TourFailed("exam list: no card \"%s, Available\"" % args.exam)
        press(card)
        dialog = wait_for("the start dialog", lambda: find(app, pyatspi.ROLE_DIALOG, "Declaration: " + args.exam), 30)
        audit(dialog, "start-dialog", args.out, 4)
        type_into(find(dialog, pyatspi.ROLE_PASSWORD_TEXT, "Exam password"), args.exam_password)
        expect_no_password_leaked("start dialog", find(dialog, pyatspi.ROLE_TEXT, "(OR) Permit number"))
        press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Agree & Start Exam"))
        answer = wait_for("the answer field", lambda: find(app, pyatspi.ROLE_TEXT, "Answer"), 60)
        audit(app, "exam-session", args.out, 5)

        # The answer field takes text only as typed: a whole answer written at once over the
        # accessibility bus (as a paste would be) is turned back.
        answer.queryEditableText().setTextContents("pasted in one piece")
        wait_for("the bulk write to be refused", lambda: text_of(answer) == "", 10)

        before = len(heard)
        type_keys(answer, ANSWER)
        if text_of(answer) != ANSWER:
            raise TourFailed("exam session: the answer reads %r after typing %r" % (text_of(answer), ANSWER))
        wait_for("\"Saved locally at\" to be heard", lambda: any(
            h.startswith("Saved locally at ") for h in heard[before:]), 30)
        if find(app, pyatspi.ROLE_LABEL, pattern=SAVED) is None:
            raise TourFailed("exam session: the status line does not read \"Saved locally at\"")

        # On through the questions with "Next" to the last one, where "Submit" is.
        for number in range(2, 100):
            submit = find(app, pyatspi.ROLE_PUSH_BUTTON, "Submit")
            if submit is not None:
                break
            press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Next"))
            wait_for("question %d" % number, lambda: find(app, pyatspi.ROLE_PANEL, pattern=re.compile(
                r"^Question %d of \d+$" % number)), 10)
        else:
            raise TourFailed("exam session: no Submit button after the last question")
        audit(app, "last-question", args.out, 6)
        press(submit)

        confirm = wait_for("the confirmation dialog", lambda: find(app, pyatspi.ROLE_DIALOG, "Submit Exam?"), 30)
        audit(confirm, "submit-dialog", args.out, 7)
        press(find(confirm, pyatspi.ROLE_PUSH_BUTTON, "Submit"))

        result = wait_for("the result dialog", lambda: find(app, pyatspi.ROLE_DIALOG, "Submitted"), 60)
        audit(result, "result-dialog", args.out, 8)
        press(find(result, pyatspi.ROLE_PUSH_BUTTON, "Back to Exam List"))
        # Sent, so not "Pending submission": "Reopen available" while the exam's schedule still runs.
        sent = re.compile("^%s, (Submitted|Reopen available)$" % re.escape(args.exam))
        wait_for("the card of \"%s\" to show it sent" % args.exam, lambda: find(
            app, pyatspi.ROLE_PUSH_BUTTON, pattern=sent) or find(app, pyatspi.ROLE_PANEL, pattern=sent), 30)
        if args.submissions and not any(ANSWER in strings(json.loads(json.loads(line)["body"]))
                                        for line in open(args.submissions, encoding="utf-8")):
            raise TourFailed("the school server did not receive the typed answer %r" % ANSWER)
        print("submitted \"%s\"" % args.exam)
    except TourFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        if app is not None:
            dump(app, os.path.join(args.out, "failed.txt"))
        return 1
    finally:
        pump(0.5)
        with open(os.path.join(args.out, "announcements.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(heard) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
