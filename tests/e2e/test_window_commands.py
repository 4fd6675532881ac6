#!/usr/bin/env python3
"""Moving the window, its shape, the title-band buttons and the control menu; with openbox
managing the screen and on a bare X server."""
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

from harness import child_processes
from harness import e2e_case
from harness.child_processes import wait_until
from harness.x_session import SCREEN_HEIGHT, SCREEN_WIDTH
from harness.zentavi_app import CLOSE, CONTROL, HEIGHT, MINIMIZE, PICTURE, SKIN_POINTS, WIDTH

PICTURE_MIDDLE = (PICTURE[0] + PICTURE[2] // 2, PICTURE[1] + PICTURE[3] // 2)

# Window points outside its rounded shape (corners, the two left columns, the three top rows,
# the last column and row) and inside it, on the skin.
OUTSIDE_SHAPE = [(6, 7), (1, 200), (300, 1), (599, 200), (300, 449), (593, 443), (4, 444)]
INSIDE_SHAPE = [(12, 200), (300, 440), (30, 30)]


def near(position, expected):
    return abs(position[0] - expected[0]) <= 2 and abs(position[1] - expected[1]) <= 2


def drag(app, button, start, delta, steps=8):
    """Presses button on start, moves the pointer by delta and releases it once the window has
    followed; fails if it does not. Then checks that the move ended with the release."""
    app.press(start, button)
    x, y = app.position()
    px, py = app.session.pointer()

    def pointer_to(step, nudge=0):
        app.session.xdotool("mousemove", "--sync", px + delta[0] * step // steps + nudge,
                            py + delta[1] * step // steps)

    # A window manager takes the move over some time after the press, and only motion after
    # that moves the window: nudge the pointer by a pixel until the window follows.
    first_step = (x + delta[0] // steps, y + delta[1] // steps)
    nudge = [0]

    def follows_first_step():
        nudge[0] ^= 1
        pointer_to(1, nudge[0])
        return near(app.position(), first_step)

    try:
        wait_until(follows_first_step, 30, "the window to follow the pointer")
    except AssertionError:
        went_to = app.position()
        app.release(button)
        raise AssertionError("the window at %s, dragged from %s by %s, went to %s instead of %s"
                             % ((x, y), (px, py), (delta[0] // steps, delta[1] // steps),
                                went_to, first_step)) from None
    for step in range(2, steps + 1):
        pointer_to(step)
    target = (x + delta[0], y + delta[1])
    wait_until(lambda: near(app.position(), target), 30, "the window to follow the drag")
    app.release(button)
    app.session.xdotool("mousemove_relative", "--sync", 40, 40)
    time.sleep(0.5)
    assert near(app.position(), target), "the window still follows the pointer after release"


class ButtonPressRecorder:
    """xev over a screen rectangle; records where it was clicked (screen points)."""

    PRESS = re.compile(r"ButtonPress event.*?root:\((-?\d+),(-?\d+)\)", re.S)

    def __init__(self, session, x, y, width, height):
        self.session = session
        self.process = child_processes.start(
            ["xev", "-name", "beneath", "-geometry", "%dx%d+%d+%d" % (width, height, x, y),
             "-event", "button"], env=session.env, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        self.output = ""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.window = wait_until(
            lambda: session.run(["xdotool", "search", "--onlyvisible", "--name", "^beneath$"],
                                check=False).stdout.split(), 30, "xev's window")[0]

    def _read(self):
        for line in iter(self.process.stdout.readline, b""):
            with self.lock:
                self.output += line.decode(errors="replace")

    def presses(self):
        with self.lock:
            return {(int(x), int(y)) for x, y in self.PRESS.findall(self.output)}

    def stop(self):
        child_processes.end(self.process)


class WithWindowManager(e2e_case.EndToEndTest):
    with_window_manager = True

    def test_starts_centred_and_in_front(self):
        app = self.launch(self.regions())
        x, y = app.position()
        self.assertAlmostEqual(x, (SCREEN_WIDTH - WIDTH) // 2, delta=1)
        self.assertAlmostEqual(y, (SCREEN_HEIGHT - HEIGHT) // 2, delta=1)
        wait_until(lambda: app.session.run(["xdotool", "getactivewindow"], check=False)
                   .stdout.strip() == str(app.window), 30, "the window to be the active one")

    def test_dragging_the_skin_moves_the_window(self):
        app = self.launch(self.regions())
        for start, delta in [(SKIN_POINTS[0], (-120, 70)), (SKIN_POINTS[1], (90, -60))]:
            with self.subTest(start=start):
                drag(app, 1, start, delta)

    def test_dragging_the_skin_with_the_right_or_middle_button_moves_the_window(self):
        # The window manager is asked to move only with the left button (openbox would not end
        # a move on another button's release); these the window follows by hand.
        app = self.launch(self.regions())
        for button, delta in [(3, (60, -40)), (2, (-40, 30))]:
            with self.subTest(button=button):
                drag(app, button, SKIN_POINTS[1], delta)

    def test_control_menu_opens_at_the_pointer(self):
        app = self.launch(self.regions())
        for release_at in [CONTROL, PICTURE_MIDDLE]:
            with self.subTest(release_at=release_at):
                before = set(app.other_windows())
                app.press(CONTROL)
                app.move_to(release_at)
                app.release()
                menu = wait_until(lambda: list(set(app.other_windows()) - before), 30,
                                  "the control menu")[0]
                self.assertEqual(app.session.geometry(menu)[:2], app.session.pointer())
                app.keys("Escape")
                wait_until(lambda: menu not in app.other_windows(), 30, "the menu to close")

    def test_always_on_top_toggles_while_the_stream_plays_on(self):
        app = self.launch(self.regions())
        app.play()
        self.station.wait_for_request("/live/r0c0.ts", self.started)
        app.wait_for_moving_picture()
        connection = self.station.open_connections("/live/r0c0.ts")
        self.assertNotIn("_NET_WM_STATE_ABOVE", app.session.net_wm_state(app.window))
        for above in [True, False, True]:
            app.menu_item("t")
            wait_until(lambda: ("_NET_WM_STATE_ABOVE" in app.session.net_wm_state(app.window))
                       == above, 30, "always on top to be %s" % above)
        # The same window, the same stream: nothing was re-created or reopened.
        self.assertIn(app.window, app.session.visible_windows(app.pid))
        self.assertEqual(self.station.open_connections("/live/r0c0.ts"), connection)
        app.wait_for_moving_picture()

    def test_the_remotes_keys_on_the_picture(self):
        app = self.launch(self.regions())
        app.play()
        self.station.wait_for_request("/live/r0c0.ts", self.started)
        # The player has the focus after Play; Page Down zaps to the next channel and plays it.
        since = self.station.now()
        app.keys("Next")
        self.station.wait_for_request("/live/r0c1.ts", since)
        app.wait_for_moving_picture()
        # Page Up before the first channel wraps to the last.
        app.keys("Prior", "Prior")
        self.station.wait_for_request("/live/r0c2.ts", since)
        # Enter plays the chosen channel again.
        since = self.station.now()
        app.keys("Return")
        wait_until(lambda: self.station.connections("/live/r0c2.ts", since=since), 30,
                   "Enter to play the channel again")
        # F11 goes full screen; Esc comes back.
        app.keys("F11")
        wait_until(lambda: self.full_screen_window(app), 30, "a full-screen picture")
        app.keys("Escape")
        wait_until(lambda: not self.full_screen_window(app), 30, "full screen to end")
        app.wait_for_moving_picture()
        self.assert_no_dialog(app)

    def test_full_screen_and_back(self):
        app = self.launch(self.regions())
        app.play()
        app.wait_for_moving_picture()
        # Esc, a double-click, and the window manager's close (Alt+F4) all bring it back.
        for enter, leave in [(lambda: app.menu_item("f"), lambda: app.keys("Escape")),
                             (lambda: app.session.xdotool("click", "--repeat", 2, 1),
                              lambda: app.session.xdotool("click", "--repeat", 2, 1)),
                             (lambda: app.menu_item("f"), lambda: app.keys("alt+F4"))]:
            app.move_to(PICTURE_MIDDLE)
            enter()
            wait_until(lambda: self.full_screen_window(app), 30, "a full-screen picture")
            middle = (SCREEN_WIDTH // 2 - 200, SCREEN_HEIGHT // 2 - 150, 400, 300)
            first = app.session.screenshot(*middle)
            wait_until(lambda: first.differing_fraction(app.session.screenshot(*middle)) > 0.002,
                       30, "the full-screen picture to move")
            leave()
            wait_until(lambda: not self.full_screen_window(app), 30, "full screen to end")
            app.wait_for_moving_picture()
        self.assert_no_dialog(app)

    def full_screen_window(self, app):
        for window in app.session.visible_windows(app.pid):
            geometry = app.session.geometry(window)
            if geometry and geometry[:4] == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT):
                return window
        return None

    def test_minimize_and_restore(self):
        app = self.launch(self.regions())
        app.click(MINIMIZE)
        wait_until(lambda: not app.viewable(), 30, "the window to be minimized")
        self.assertIn("_NET_WM_STATE_HIDDEN", app.session.net_wm_state(app.window))
        self.assertNotIn("SKIP_TASKBAR", app.session.net_wm_state(app.window))
        app.session.xdotool("windowactivate", app.window)
        wait_until(app.viewable, 30, "the window to come back")

    def test_volume_item_starts_the_volume_control_detached(self):
        tools = tempfile.mkdtemp(prefix="zentavi-e2e-path-")
        self.addCleanup(shutil.rmtree, tools, True)
        marker = os.path.join(tools, "started")
        with open(os.path.join(tools, "pavucontrol"), "w") as f:
            f.write("#!/bin/sh\ntouch %s\n" % marker)
        os.chmod(os.path.join(tools, "pavucontrol"), 0o755)

        app = self.launch(self.regions(), extra_path=tools)
        app.menu_item("v")
        wait_until(lambda: os.path.exists(marker), 30, "the volume control program to start")
        wait_until(lambda: not app.zombie_children(), 30, "no zombie to be left")
        self.assert_no_dialog(app)

    def test_volume_item_without_the_program_shows_nothing(self):
        # A PATH where no volume control can be found, whatever this machine has installed.
        nowhere = tempfile.mkdtemp(prefix="zentavi-e2e-empty-path-")
        self.addCleanup(shutil.rmtree, nowhere, True)
        app = self.launch(self.regions(), search_path=nowhere)
        app.menu_item("v")
        app.responds()
        app.release()
        self.assert_no_dialog(app)

    def test_exit_while_a_stream_plays_ends_with_code_zero(self):
        app = self.launch(self.regions())
        app.play()
        app.wait_for_moving_picture()
        app.menu_item("x")
        self.assertEqual(app.wait_for_exit(), 0)
        self.station.wait_until_closed("/live/r0c0.ts")


class WithoutWindowManager(e2e_case.EndToEndTest):
    with_window_manager = False

    def test_the_window_follows_a_drag_with_any_button(self):
        app = self.launch(self.regions())
        for button, delta in [(1, (-150, 80)), (3, (60, -40)), (2, (40, 30))]:
            with self.subTest(button=button):
                drag(app, button, SKIN_POINTS[0], delta)

    def test_clicks_outside_the_rounded_shape_reach_the_window_beneath(self):
        app = self.launch(self.regions())
        x, y = app.position()
        beneath = ButtonPressRecorder(self.session, x - 10, y - 10, 620, 470)
        self.addCleanup(beneath.stop)
        self.session.xdotool("windowraise", app.window)
        for point in INSIDE_SHAPE + OUTSIDE_SHAPE:
            app.click(point)
        outside = {app.screen_point(p) for p in OUTSIDE_SHAPE}
        wait_until(lambda: beneath.presses() >= outside, 30,
                   "the clicks outside the shape to reach the window beneath")
        self.assertEqual(beneath.presses(), outside,
                         "clicks inside the shape went through the window")
        self.assertEqual(app.position(), (x, y))

    def test_close_while_a_stream_plays_ends_with_code_zero(self):
        app = self.launch(self.regions())
        app.play()
        app.wait_for_moving_picture()
        app.click(CLOSE)
        self.assertEqual(app.wait_for_exit(), 0)
        self.station.wait_until_closed("/live/r0c0.ts")


if __name__ == "__main__":
    e2e_case.main()
