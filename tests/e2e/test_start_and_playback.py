#!/usr/bin/env python3
"""Start-up, the three regions, Play and Stop, as a user drives them."""
import time

from harness import e2e_case
from harness.child_processes import wait_until
from harness.x_session import SCREEN_HEIGHT, SCREEN_WIDTH
from harness.zentavi_app import (CHANNEL_LIST, GREY, HEIGHT, PICTURE, PLAY, PLAY_FILL, SILVER,
                         STOP_FILL, WIDTH, channel_list)

# Caption boxes, without the radio buttons' indicators.
CHINA_TEXT = (48, 394, 30, 15)
OTHER_TEXT = (105, 394, 30, 15)
PLAY_TEXT = (441, 395, 26, 12)
STOP_TEXT = (503, 395, 26, 12)
PLAY_LABEL = (450, 400)


def ink(image):
    """Pixels far from the most common colour, the background: the strokes."""
    pixels = [image.pixel(x, y) for y in range(image.height) for x in range(image.width)]
    background = max(set(pixels), key=pixels.count)
    return sum(1 for p in pixels if sum(abs(a - b) for a, b in zip(p, background)) > 150)


class StartUp(e2e_case.EndToEndTest):
    def test_window_is_centred_with_chinese_glyphs_and_the_domestic_list(self):
        app = self.launch(self.regions())
        x, y = app.position()
        self.assertAlmostEqual(x, (SCREEN_WIDTH - WIDTH) // 2, delta=1)
        self.assertAlmostEqual(y, (SCREEN_HEIGHT - HEIGHT) // 2, delta=1)

        # Missing glyphs are drawn as one and the same box: captions with different characters
        # look different only when their glyphs are there.
        for first, second in [(CHINA_TEXT, OTHER_TEXT), (PLAY_TEXT, STOP_TEXT)]:
            a, b = app.shot(*first), app.shot(*second)
            self.assertGreater(ink(a), 15, "caption at %s shows no strokes" % (first,))
            self.assertGreater(ink(b), 15, "caption at %s shows no strokes" % (second,))
            self.assertGreater(a.differing_fraction(b), 0.05,
                               "captions %s and %s look alike: missing glyphs?" % (first, second))

        # The domestic list is there from the start: Play plays its first channel.
        app.play()
        self.station.wait_for_request("/live/r0c0.ts", self.started)
        app.wait_for_moving_picture()
        self.assert_no_dialog(app)


class PlayAndStop(e2e_case.EndToEndTest):
    def setUp(self):
        super().setUp()
        self.app = self.launch(self.regions())

    def assert_play_asks_for(self, path):
        """Play, then the station is asked for path and nothing else."""
        self.app.play()
        wait_until(lambda: self.station.requested_paths(self.started), 45,
                   "Play to ask the station for a stream")
        self.assertEqual(self.station.requested_paths(self.started), [path])

    def test_each_region_plays_the_picked_channel_and_stops(self):
        app = self.app
        for region in [1, 2, 0]:  # every region is a change from the one before
            with self.subTest(region=region):
                path = "/live/r%dc2.ts" % region
                app.choose_region(region)
                app.pick_channel(2)
                since = self.station.now()
                app.play()
                self.station.wait_for_request(path, since)
                app.wait_for_moving_picture()
                self.assertEqual(
                    {p for p in self.station.requested_paths(since)}, {path},
                    "the station was asked for another address than the picked channel's")

                app.stop_playing()
                self.station.wait_until_closed(path)
                app.wait_for_no_picture()

                again = self.station.now()
                app.play()
                wait_until(lambda: self.station.connections(path, since=again), 45,
                           "Play after Stop to open the channel anew")
                app.wait_for_moving_picture()
                app.stop_playing()
                self.station.wait_until_closed(path)

    def test_playing_another_channel_leaves_one_connection(self):
        app = self.app
        app.play()
        self.station.wait_for_request("/live/r0c0.ts", self.started)
        app.wait_for_moving_picture()
        app.pick_channel(1)
        app.play()
        self.station.wait_for_request("/live/r0c1.ts", self.started)
        wait_until(lambda: [c["paths"] for c in self.station.open_connections()]
                   == [["/live/r0c1.ts"]], 30, "only the new channel's connection to stay open")
        app.wait_for_moving_picture()
        self.assertEqual([c["paths"] for c in self.station.open_connections()],
                         [["/live/r0c1.ts"]])

        # Play on the channel that plays opens it again.
        since = self.station.now()
        app.play()
        wait_until(lambda: self.station.connections("/live/r0c1.ts", since=since), 45,
                   "Play on the playing channel to open it again")
        wait_until(lambda: len(self.station.open_connections()) == 1, 30,
                   "one connection to stay open")

    def test_an_hls_channel_plays_and_stop_ends_its_requests(self):
        hls = self.station.url("/hls/tv/index.m3u8")
        app = self.launch({"0.dat": channel_list([("直播", hls)])})
        app.play()
        self.station.wait_for_request("/hls/tv/index.m3u8", self.started)
        app.wait_for_moving_picture()
        app.stop_playing()
        wait_until(lambda: not self.station.open_connections(), 30, "every connection to close")
        app.wait_for_no_picture()
        stopped = self.station.now()
        time.sleep(3)  # a live playlist is reloaded every second while it plays
        self.assertEqual(self.station.requested_paths(stopped), [])

    def test_arrow_keys_after_a_region_change_or_a_pick_leave_both_alone(self):
        # Both hand the focus to the player, so the keys no longer reach the buttons or list.
        app = self.app
        app.choose_region(1)
        app.keys("Right", "Down")
        app.pick_channel(1)
        app.keys("Down", "Up", "Up")
        app.play()
        self.station.wait_for_request("/live/r1c1.ts", self.started)
        app.wait_for_moving_picture()
        self.assertEqual(self.station.requested_paths(self.started), ["/live/r1c1.ts"])

    def test_an_arrow_key_on_the_region_buttons_chooses_one_region_and_focuses_the_player(self):
        # A click on the region already checked runs nothing and leaves the focus on its button;
        # the arrow key then chooses the next region, whose handler hands the focus to the
        # player, so the second arrow key reaches no button.
        app = self.app
        app.choose_region(0)
        app.keys("Right", "Right")
        self.assert_play_asks_for("/live/r1c0.ts")

    def test_tab_from_the_channel_list_passes_over_the_player_to_the_regions(self):
        app = self.app
        before = set(app.other_windows())
        app.click(CHANNEL_LIST)
        wait_until(lambda: set(app.other_windows()) - before, 30, "the channel list to open")
        app.keys("Escape")
        wait_until(lambda: not (set(app.other_windows()) - before), 30,
                   "the channel list to close")
        # From the list, Tab reaches the checked region's button (the player has no tab stop),
        # where the arrow key chooses the next region.
        app.keys("Tab", "Right")
        self.assert_play_asks_for("/live/r1c0.ts")

    def test_play_acts_on_a_release_away_from_the_button(self):
        app = self.app
        app.press(PLAY)
        wait_until(lambda: app.shape_is(PLAY_FILL, GREY), 30, "Play to look pressed")
        app.move_to((PICTURE[0] + 200, PICTURE[1] + 100))
        app.release()
        self.station.wait_for_request("/live/r0c0.ts", self.started)
        wait_until(lambda: app.shape_is(PLAY_FILL, SILVER), 30, "Play to look released")
        app.wait_for_moving_picture()

    def test_right_and_middle_buttons_on_play_do_nothing(self):
        app = self.app
        for button in [3, 2]:
            for point in [PLAY, PLAY_LABEL]:
                with self.subTest(button=button, point=point):
                    app.press(point, button)
                    time.sleep(0.5)
                    self.assertTrue(app.shape_is(PLAY_FILL, SILVER), "Play looks pressed")
                    app.release(button)
        # Input is handled in order: once a later left press on Stop shows, so have those.
        app.responds(STOP_FILL)
        app.release()
        time.sleep(2)  # what a Play would have asked for has had time to arrive
        self.assertEqual(self.station.requested_paths(self.started), [])
        self.assert_no_dialog(app)


if __name__ == "__main__":
    e2e_case.main()
