#!/usr/bin/python3
"""Drives the Tomewise window through the accessibility interface (AT-SPI), as a screen reader
would: finds the window, its named controls, the topic tree's items by topic title, and adds a
topic through the menu. Run under a session bus and an X display, for example:
    dbus-run-session -- xvfb-run -a tests/acceptance/atspi_window.py build/bin/tomewise PROJECT.twp
Exits 0 when everything was found and worked."""
import os
import subprocess
import sys
import time

import pyatspi


def find(node, predicate, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if predicate(node):
            return node
        for i in range(node.childCount):
            hit = find(node.getChildAtIndex(i), predicate, depth + 1)
            if hit is not None:
                return hit
    except Exception:
        return None
    return None


def named(name, role=None):
    return lambda n: n.name == name and (role is None or n.getRoleName() == role)


def wait_for(predicate, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.5)
    return None


def main():
    program, project = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    app = subprocess.Popen([program, project], env=env)
    failures = []
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        window = wait_for(lambda: find(desktop, lambda n: n.getRoleName() == "frame" and n.name.startswith("Tomewise")))
        if not window:
            print("the Tomewise window was not found over AT-SPI")
            return 1
        print("window:", window.name)
        time.sleep(3)
        for name, role in [("Topics", None), ("Save Project", None), ("New Project", None),
                           ("Add Root Topic...", None), ("Bold", None), ("Topic editor", None),
                           ("Font Size", None)]:
            if not find(window, named(name, role)):
                failures.append("no control named " + name)
        for title in ["Welcome", "Tomatoes"]:
            if not find(window, lambda n, t=title: n.name == t and n.getRoleName() in ("table cell", "tree item")):
                failures.append("no tree item named " + title)
        # Topic > New Root Topic... through the menu's action interface.
        item = find(window, named("New Root Topic...", "menu item"))
        if item is None:
            failures.append("no menu item New Root Topic...")
        else:
            try:
                item.queryAction().doAction(0)
            except Exception:
                pass  # the prompt is modal: the action's reply comes only when it closes
            dialog = wait_for(lambda: find(desktop, lambda n: n.getRoleName() == "dialog" and "New Topic" in n.name), 20)
            if not dialog:
                failures.append("the New Topic prompt did not open")
            else:
                text = find(dialog, lambda n: n.getRoleName() == "text")
                text.queryEditableText().setTextContents("Added over AT-SPI")
                ok = find(dialog, lambda n: n.getRoleName() == "push button" and n.name in ("OK", "&OK"))
                try:
                    ok.queryAction().doAction(0)
                except Exception:
                    pass
                if not wait_for(lambda: find(window, lambda n: n.name == "Added over AT-SPI" and n.getRoleName() in ("table cell", "tree item")), 20):
                    failures.append("the added topic did not show in the tree")
    finally:
        app.kill()
    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else "%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
