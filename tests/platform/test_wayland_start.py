#!/usr/bin/env python3
"""Where the program runs on a Wayland desktop, with weston's headless compositor: with Wayland
alone it starts there, named by its desktop id, and shows its 600 x 450 window; when an X server
is there too (XWayland on a desktop) it runs on X11, which its window needs.

  python3 test_wayland_start.py PATH/TO/zentavi --app-id ID [--work DIR]
"""
import argparse
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import child_processes
from harness.child_processes import wait_until
from harness.x_session import Image, XSession
from harness import runner

options = None
SOCKET = "zentavi-test"
PANEL_HEIGHT = 40  # weston's desktop shell keeps its panel above this row; windows go below


def png(path):
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    return Image(int(size[0]), int(size[1]), out)


def changed_box(before, after, top):
    """The bounding box (x, y, width, height) of the pixels from row top on that differ, or
    None."""
    xs, ys = [], []
    for y in range(top, after.height):
        row = y * after.width * 3
        if before.data[row:row + after.width * 3] == after.data[row:row + after.width * 3]:
            continue
        for x in range(after.width):
            if before.pixel(x, y) != after.pixel(x, y):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


@unittest.skipUnless(shutil.which("weston"), "weston is not installed")
class WaylandDesktop(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zentavi-wayland-", dir=options.work)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.env = {key: value for key, value in os.environ.items()
                    if not key.startswith(("QT_", "XDG_", "WAYLAND_", "DISPLAY", "XAUTHORITY"))}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.folder)
        compositor = child_processes.start(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--socket=" + SOCKET,
             "--idle-time=0", "--debug", "--width=1280", "--height=1024"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(child_processes.end, compositor)
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, SOCKET)), 30,
                   "weston's socket")

    def start_zentavi(self, env):
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            process = child_processes.start([options.zentavi], env=env, cwd="/",
                                            stdout=subprocess.DEVNULL, stderr=stderr)
        self.addCleanup(child_processes.end, process)
        return process

    def protocol_log(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def screenshot(self):
        """The compositor's screen, through weston's debug screenshot protocol."""
        folder = tempfile.mkdtemp(dir=self.folder)
        env = dict(self.env, WAYLAND_DISPLAY=SOCKET)
        subprocess.run(["weston-screenshooter"], cwd=folder, env=env, check=True, timeout=60,
                       capture_output=True)
        return png(glob.glob(os.path.join(folder, "*.png"))[0])

    def settled_screenshot(self):
        """A screenshot once the desktop shell has drawn its background and panel."""
        shots = [self.screenshot()]

        def settled():
            shots.append(self.screenshot())
            return shots[-1].data == shots[-2].data

        wait_until(settled, 60, "the desktop to be drawn", interval=0.5)
        return shots[-1]

    def test_with_wayland_alone_it_starts_on_wayland(self):
        before = self.settled_screenshot()
        process = self.start_zentavi(dict(self.env, WAYLAND_DISPLAY=SOCKET, WAYLAND_DEBUG="1"))
        app_id = 'set_app_id("%s")' % options.app_id
        wait_until(lambda: app_id in self.protocol_log() or process.poll() is not None, 60,
                   "the window's app id")
        self.assertIsNone(process.poll(), "zentavi ended:\n" + self.protocol_log()[-3000:])

        def window_box():
            # Below the shell's panel, whose clock may turn meanwhile.
            box = changed_box(before, self.screenshot(), PANEL_HEIGHT)
            return box if box and box[2:] == (600, 450) else None

        x, y, _, _ = wait_until(window_box, 60, "a 600 x 450 window on the screen", interval=0.5)
        shown = self.screenshot()
        self.assertEqual(shown.pixel(x + 300, y + 380), (255, 255, 255), "no skin")
        self.assertIsNone(process.poll())

    def test_with_an_x_server_too_it_runs_on_x11(self):
        session = XSession().start()
        self.addCleanup(session.stop)
        env = dict(self.env, DISPLAY=session.display, WAYLAND_DISPLAY=SOCKET, WAYLAND_DEBUG="1")
        process = self.start_zentavi(env)

        def x11_window():
            self.assertIsNone(process.poll(), "zentavi ended:\n" + self.protocol_log()[-3000:])
            for window in session.visible_windows(process.pid):
                geometry = session.geometry(window)
                if geometry and geometry[2:4] == (600, 450):
                    return window
            return None

        wait_until(x11_window, 60, "the window on the X server")
        self.assertNotIn("wl_display", self.protocol_log(), "zentavi spoke Wayland")


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zentavi", help="the built program")
    parser.add_argument("--app-id", required=True, help="the application's desktop id")
    parser.add_argument("--work", help="where scratch folders go")
    options, rest = parser.parse_known_args()
    options.zentavi = os.path.abspath(options.zentavi)
    options.work = runner.work_folder(options.work)
    runner.run(rest)


if __name__ == "__main__":
    main()
