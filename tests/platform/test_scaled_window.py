#!/usr/bin/env python3
"""The built program at Qt's scale factors 1, 1.25, 1.5 and 2 on a private X server: the
window's shape in device pixels is the logical shape sampled at pixel centres (no gaps, no steps
at the rounded corners), its skin is drawn from the image made for the density, and the picture
plays.

  python3 test_scaled_window.py PATH/TO/zentavi --res RES_FOLDER [--work DIR]
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import child_processes
from harness.child_processes import wait_until
from harness.x_session import Image, XSession
from harness import runner

WIDTH, HEIGHT = 600, 450
BACKGROUND = (255, 0, 255)  # the root window's colour: it shows wherever the window is not
MARGIN = 3  # device pixels around the window that must show the background
TITLE_BAND = (10, 10, 290, 26)  # logical: the skin's title band with the name, no controls on it
BODY_POINTS = [(300, 380), (20, 200), (580, 200), (300, 440)]  # logical: the skin's white body
PLAY = (454, 402)
PICTURE = (34, 64, 534, 310)

options = None


def native(length, factor):
    """A logical length in device pixels as Qt sizes windows: rounded half away from zero."""
    return int(math.floor(length * factor + 0.5))


def centre(point, factor):
    """The device pixel at the centre of a logical pixel."""
    return tuple(int((c + 0.5) * factor) for c in point)


def png(path):
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    return Image(int(size[0]), int(size[1]), out)


class ScaledProgram:
    """One run of the program with QT_SCALE_FACTOR set."""

    def __init__(self, session, factor):
        self.session = session
        self.factor = factor
        self.folder = tempfile.mkdtemp(prefix="zentavi-scaled-", dir=options.work)
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(session.env, QT_SCALE_FACTOR=str(factor), XDG_RUNTIME_DIR=runtime)
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            self.process = child_processes.start([options.zentavi], env=env, cwd="/",
                                                 stdout=subprocess.DEVNULL, stderr=stderr)
        self.size = (native(WIDTH, factor), native(HEIGHT, factor))
        self.origin = None

    def wait_for_window(self):
        def window():
            assert self.process.poll() is None, "zentavi ended:\n" + self.error_output()
            for w in self.session.visible_windows(self.process.pid):
                geometry = self.session.geometry(w)
                if geometry and geometry[2:4] == self.size and geometry[4]:
                    return geometry[:2]
            return None

        self.origin = wait_until(window, 60, "the %gx window" % self.factor)
        x, y = centre(BODY_POINTS[0], self.factor)
        wait_until(lambda: self.pixel(x, y) == (255, 255, 255), 30, "the skin to be painted")

    def shot(self, x, y, width, height):
        """Device pixels relative to the window's origin."""
        return self.session.screenshot(self.origin[0] + x, self.origin[1] + y, width, height)

    def pixel(self, x, y):
        return self.shot(x, y, 1, 1).pixel(0, 0)

    def error_output(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()[-4000:].decode(errors="replace")

    def stop(self):
        child_processes.end(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


class ScaledWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = XSession().start()
        cls.session.run(["xsetroot", "-solid", "#%02x%02x%02x" % BACKGROUND])

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def launch(self, factor):
        program = ScaledProgram(self.session, factor)
        self.addCleanup(program.stop)
        try:
            program.wait_for_window()
        except AssertionError:
            print(program.error_output(), file=sys.stderr)
            raise
        return program

    def keep_screen(self, name):
        path = os.path.join(options.work, name)
        self.session.save_screenshot(path)
        return path

    def test_shape_skin_and_picture_at_each_factor(self):
        # The shape at factor 1, pixel for pixel, is the reference the others are sampled from.
        program = self.launch(1)
        shot = program.shot(0, 0, WIDTH, HEIGHT)
        logical = [[shot.pixel(x, y) != BACKGROUND for x in range(WIDTH)] for y in range(HEIGHT)]
        self.assertFalse(logical[0][0] or logical[HEIGHT - 1][WIDTH - 1], "no rounded corners")
        program.stop()

        for factor in [1, 1.25, 1.5, 2]:
            with self.subTest(factor=factor):
                program = self.launch(factor)
                self.assert_exact_shape(program, logical)
                self.assert_skin_for_density(program)
                self.assert_picture_plays(program)
                program.stop()

    def assert_exact_shape(self, program, logical):
        f = program.factor
        width, height = program.size
        shot = program.shot(-MARGIN, -MARGIN, width + 2 * MARGIN, height + 2 * MARGIN)
        wrong = []
        for y in range(-MARGIN, height + MARGIN):
            ly = math.floor((y + 0.5) / f)
            for x in range(-MARGIN, width + MARGIN):
                lx = math.floor((x + 0.5) / f)
                expected = 0 <= lx < WIDTH and 0 <= ly < HEIGHT and logical[ly][lx]
                shown = shot.pixel(x + MARGIN, y + MARGIN) != BACKGROUND
                if shown != expected:
                    wrong.append((x, y, "inside" if expected else "outside"))
        if wrong:
            self.fail("at %g, %d device pixels on the wrong side of the shape, e.g. %s; screen "
                      "kept in %s" % (f, len(wrong), wrong[:8], self.keep_screen("shape-%g.png" % f)))

    def assert_skin_for_density(self, program):
        f = program.factor
        for point in BODY_POINTS:
            self.assertEqual(program.pixel(*centre(point, f)), (255, 255, 255),
                             "at %g the skin's body is not white at %s" % (f, point))
        if f in (1, 2):
            # Drawn from the image made for the density, pixel for pixel: crisp, not stretched.
            skin = png(os.path.join(options.res, "skin.png" if f == 1 else "skin@2x.png"))
            x, y, w, h = (int(c * f) for c in TITLE_BAND)
            shown = program.shot(x, y, w, h)
            expected = [skin.pixel(x + i, y + j) for j in range(h) for i in range(w)]
            actual = [shown.pixel(i, j) for j in range(h) for i in range(w)]
            differing = sum(1 for a, b in zip(actual, expected)
                            if max(abs(p - q) for p, q in zip(a, b)) > 2)
            if differing:
                self.fail("at %g the title band is not the %s skin in %d pixels; screen kept in %s"
                          % (f, "1x" if f == 1 else "2x", differing,
                             self.keep_screen("skin-%g.png" % f)))

    def assert_picture_plays(self, program):
        f = program.factor
        x, y = centre(PLAY, f)
        self.session.xdotool("mousemove", "--sync", program.origin[0] + x, program.origin[1] + y)
        self.session.xdotool("click", 1)
        area = tuple(int(c * f) for c in PICTURE)
        wait_until(lambda: program.shot(*area).lit_fraction() > 0.1, 60,
                   "the first channel's picture at %g" % f, interval=0.3)


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zentavi", help="the built program, with its Database beside it")
    parser.add_argument("--res", required=True, help="the folder of the skin images")
    parser.add_argument("--work", help="where screens of failures are kept")
    options, rest = parser.parse_known_args()
    options.zentavi = os.path.abspath(options.zentavi)
    options.work = runner.work_folder(options.work)
    runner.run(rest)


if __name__ == "__main__":
    main()
