#!/usr/bin/env python3
"""Hundreds of region changes, picks, Plays and Stops in a row: the program lives on, still
plays, and its memory, threads and open files stay bounded."""
import sys

from harness import e2e_case
from harness.child_processes import wait_until
from harness.zentavi_app import CHANNEL_LIST, PLAY, REGION_BUTTONS, STOP

CYCLES = 500
SAMPLE_EVERY = 25
WARM_UP_CYCLES = 50
CHECK_EVERY = 100
CHANNELS = 4
# Generous: what a leak of a few hundred kilobytes per cycle would pass.
RSS_GROWTH_LIMIT_KIB = 96 * 1024
THREAD_GROWTH_LIMIT = 8
OPEN_FILE_GROWTH_LIMIT = 16


class Soak(e2e_case.EndToEndTest):
    def cycle(self, app, origin, number):
        """Region change, pick, Play, Stop: one xdotool run, so the cycle is quick."""
        region, channel = number % 3, number % CHANNELS

        def at(point):
            return origin[0] + point[0], origin[1] + point[1]

        steps = []
        for point, pause in [(REGION_BUTTONS[region], 0.05), (CHANNEL_LIST, 0.25)]:
            steps += ["mousemove", *at(point), "mousedown", 1, "mouseup", 1, "sleep", pause]
        steps += ["key", "--delay", 20, "Home", *(["Down"] * channel), "Return", "sleep", 0.05]
        steps += ["mousemove", *at(PLAY), "mousedown", 1, "mouseup", 1, "sleep", 0.1]
        steps += ["mousemove", *at(STOP), "mousedown", 1, "mouseup", 1]
        app.session.xdotool(*steps)

    def check_it_still_plays(self, app, number):
        region, channel = number % 3, number % CHANNELS
        path = "/live/r%dc%d.ts" % (region, channel)
        since = self.station.now()
        app.play()
        self.station.wait_for_request(path, since)
        app.wait_for_moving_picture()
        app.stop_playing()
        self.station.wait_until_closed(path)

    def test_hundreds_of_cycles_leave_memory_bounded(self):
        app = self.launch(self.regions(CHANNELS))
        origin = app.position()  # nothing moves the window meanwhile
        since = self.station.now()
        samples = []
        for number in range(CYCLES):
            self.cycle(app, origin, number)
            app.assert_running()
            if (number + 1) % SAMPLE_EVERY == 0:
                samples.append((number + 1, app.status_field("VmRSS"),
                                app.status_field("Threads"), app.open_files()))
            if (number + 1) % CHECK_EVERY == 0:
                self.check_it_still_plays(app, number)
        wait_until(lambda: not self.station.open_connections(), 30,
                   "every stream connection to close after the last Stop")
        self.assert_no_dialog(app)
        # Each Play was followed by Stop at once, so not every one reached the station.
        opened = len(self.station.requested_paths(since))
        print("\nsoak: %d cycles, %d stream requests" % (CYCLES, opened), file=sys.stderr)
        self.assertGreater(opened, CYCLES // 2, "the cycles hardly played anything")

        print("soak: cycle, VmRSS KiB, threads, open files", file=sys.stderr)
        for sample in samples:
            print("soak: %4d %8d %4d %4d" % sample, file=sys.stderr)
        warm = next(s for s in samples if s[0] >= WARM_UP_CYCLES)
        last = samples[-1]
        print("soak: RSS after warm-up (cycle %d) %d KiB, at the end (cycle %d) %d KiB, "
              "growth %+d KiB; peak %d KiB"
              % (warm[0], warm[1], last[0], last[1], last[1] - warm[1],
                 max(s[1] for s in samples)), file=sys.stderr)
        self.assertLess(last[1] - warm[1], RSS_GROWTH_LIMIT_KIB, "memory grows with use")
        self.assertLessEqual(last[2] - warm[2], THREAD_GROWTH_LIMIT, "threads pile up")
        self.assertLessEqual(last[3] - warm[3], OPEN_FILE_GROWTH_LIMIT, "open files pile up")


if __name__ == "__main__":
    e2e_case.main()
