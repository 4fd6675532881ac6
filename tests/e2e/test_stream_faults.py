#!/usr/bin/env python3
"""Streams that fail: the program keeps answering, shows no dialog, Stop ends the attempt and
another channel plays."""
import time

from harness import e2e_case
from harness.child_processes import wait_until
from harness.station import refused_address
from harness.zentavi_app import CLOSE, STOP_FILL, channel_list

# (what, the channel's path on the station or None for a refused port, whether the station
# holds the connection open while the fault lasts)
FAULTS = [
    ("refused port", None, False),
    ("not found", "/status/404/missing.ts", False),
    ("server error", "/status/503/busy.ts", False),
    ("accepts and never answers", "/hang/silent.ts", True),
    ("garbage instead of media", "/garbage/noise.ts", False),
    ("very slow", "/slow/3000/crawl.ts", True),
]


class FailingStreams(e2e_case.EndToEndTest):
    def test_after_a_failing_stream_stop_acts_and_another_channel_plays(self):
        for what, path, held_open in FAULTS:
            with self.subTest(fault=what):
                since = self.station.now()
                address = self.station.url(path) if path else refused_address()
                good = "/live/after-%s.ts" % what.replace(" ", "-")
                app = self.launch({"0.dat": channel_list(
                    [("坏台", address), ("好台", self.station.url(good))])})
                app.play()
                if path:
                    self.station.wait_for_request(path, since)
                time.sleep(3)  # the player meets the fault
                app.assert_running()
                self.assert_no_dialog(app)

                app.responds(STOP_FILL)
                if held_open:
                    self.assertTrue(self.station.open_connections(path),
                                    "the station let go first; nothing proves the window "
                                    "answered while the stream stalled")
                app.release()
                if path:
                    self.station.wait_until_closed(path)

                app.pick_channel(1)
                app.play()
                self.station.wait_for_request(good, since)
                app.wait_for_moving_picture()
                self.assert_no_dialog(app)
                app.stop()

    def test_close_while_a_stream_hangs_ends_with_code_zero(self):
        path = "/hang/at-close.ts"
        app = self.launch({"0.dat": channel_list([("卡台", self.station.url(path))])})
        app.play()
        self.station.wait_for_request(path, self.started)
        app.click(CLOSE)
        self.assertEqual(app.wait_for_exit(), 0)
        self.station.wait_until_closed(path)

    def test_a_dropped_stream_comes_back_by_itself(self):
        for how in ["close", "reset"]:
            with self.subTest(how=how):
                path = "/live/dropped-%s.ts" % how
                app = self.launch({"0.dat": channel_list([("断台", self.station.url(path))])})
                app.play()
                self.station.wait_for_request(path, self.started)
                app.wait_for_moving_picture()

                down = 3
                dropped_at = self.station.now()
                self.assertGreaterEqual(self.station.drop_all(down, how), 1)
                wait_until(lambda: self.station.connections(path, since=dropped_at + down), 90,
                           "the player to connect again once the station is back")
                app.wait_for_moving_picture()
                app.assert_running()
                self.assert_no_dialog(app)

                app.stop_playing()
                self.station.wait_until_closed(path)
                app.stop()


if __name__ == "__main__":
    e2e_case.main()
