"""Dumps what a screen reader finds on the accessibility bus in the main
window and the three editors, and fails on a focusable object without a name
or a list without a name. Run by atspi-check.sh inside a D-Bus session:
atspi_check.py HELPER [DUMPFILE]. Exit 77 (skipped) only when the bus or the
X server cannot start."""

import os
import select
import signal
import subprocess
import sys
import time

SKIP = 77
WINDOWS = ["main", "Form3", "Form5", "Form6"]
APP_NAME = "velmora-a11y-windows"


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def start_xvfb():
    read_end, write_end = os.pipe()
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    except OSError as error:
        skip("Xvfb startet nicht: %s" % error)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], 15)
    number = os.read(read_end, 64).decode().strip() if ready else ""
    os.close(read_end)
    if not number:
        xvfb.kill()
        skip("Xvfb meldet keine Anzeige")
    return xvfb, ":" + number


class Helper:
    def __init__(self, program, display):
        env = dict(os.environ)
        env.update({"DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1"})
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                        text=True, bufsize=1)

    def expect(self, prefix, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if ready:
                line = self.process.stdout.readline()
                if not line:
                    raise RuntimeError("das Programm hat sich beendet")
                if line.startswith(prefix):
                    return line.strip()
        raise RuntimeError("keine Antwort '%s'" % prefix)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def end(self):
        try:
            self.send("quit")
            self.process.wait(timeout=15)
        except Exception:
            self.process.kill()


def find_app(pyatspi, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP_NAME:
                return app
        time.sleep(0.3)
    return None


def walk(pyatspi, node, depth, lines, problems, window):
    try:
        role = node.getRole()
        name = node.name or ""
        states = node.getState()
    except Exception:
        return
    showing = states.contains(pyatspi.STATE_SHOWING)
    if depth > 0 and not showing:
        return
    focusable = states.contains(pyatspi.STATE_FOCUSABLE)
    role_name = node.getRoleName()
    lines.append("%s%s \"%s\"%s" % ("  " * depth, role_name, name, " focusable" if focusable else ""))
    lists = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST,
             pyatspi.ROLE_LIST_BOX)
    if (focusable or role in lists) and not name.strip():
        problems.append("%s: %s ohne Namen (Pfad %s)" % (window, role_name, node.path if hasattr(node, "path")
                                                            else "?"))
    if role in lists:
        return  # rows and cells come from the list's model
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(pyatspi, child, depth + 1, lines, problems, window)


def main():
    if len(sys.argv) < 2:
        print("Aufruf: atspi_check.py HELFERPROGRAMM [DUMPDATEI]")
        return 2
    signal.alarm(240)  # never hangs the test command
    os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    try:
        import pyatspi
        pyatspi.Registry.getDesktop(0).childCount
    except Exception as error:
        skip("der Barrierefreiheits-Bus startet nicht: %s" % error)
    xvfb, display = start_xvfb()
    helper = Helper(sys.argv[1], display)
    lines, problems = [], []
    try:
        helper.expect("ready")
        app = find_app(pyatspi)
        if app is None:
            raise RuntimeError("das Programm erscheint nicht auf dem Barrierefreiheits-Bus")
        for window in WINDOWS:
            helper.send("show " + window)
            # The answer for this window (an earlier answer may still be on its way).
            answer = helper.expect("shown %s " % window)
            title = answer.split(" ", 2)[2] if window != "main" else "Velmora"
            found = None
            deadline = time.monotonic() + 15
            while found is None and time.monotonic() < deadline:
                for i in range(app.childCount):
                    top = app.getChildAtIndex(i)
                    if top is not None and top.name.startswith(title) and \
                            top.getState().contains(pyatspi.STATE_SHOWING):
                        found = top
                if found is None:
                    time.sleep(0.3)
            if found is None:
                names = [str(app.getChildAtIndex(i).name) for i in range(app.childCount)]
                raise RuntimeError("Fenster %s (%s) nicht auf dem Bus (da sind: %s)" % (window, title, ", ".join(names)))
            lines.append("== %s: %s (%s)" % (window, found.name, found.getRoleName()))
            if window != "main" and found.getRole() != pyatspi.ROLE_DIALOG:
                problems.append("%s: Rolle %s statt Dialog" % (window, found.getRoleName()))
            walk(pyatspi, found, 0, lines, problems, window)
            helper.send("close")
            helper.expect("closed")
    except RuntimeError as error:
        problems.append(str(error))
    finally:
        helper.end()
        xvfb.terminate()
        xvfb.wait(timeout=10)
    dump = sys.argv[2] if len(sys.argv) > 2 else "atspi-tree.txt"
    with open(dump, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print("%d Objekte in %d Fenstern, Baum in %s" % (len(lines), len(WINDOWS), dump))
    for problem in problems:
        print("FEHLER: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
