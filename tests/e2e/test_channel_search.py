#!/usr/bin/env python3
"""Finding a channel in a 100,000-channel list by typing into the open drop-down, and the keys
of the player's own menu."""
import time

from harness import e2e_case
from harness.child_processes import wait_until
from harness.zentavi_app import CHANNEL_LIST, PICTURE, channel_list

PICTURE_MIDDLE = (PICTURE[0] + PICTURE[2] // 2, PICTURE[1] + PICTURE[3] // 2)

# (typed, the channel it should find, decoys that match the first keys or rank lower), all
# decoys listed before their target.
SEARCHES = [
    ("cctv5", "CCTV-5 体育", ["CCTV-51 测试", "CCTV-15 音乐", "XCCTV5"]),
    ("hnws", "湖南卫视", ["湖北卫视", "湖南都市", "河南新闻"]),
    ("fenghuang", "凤凰中文", ["风云音乐", "凤台新闻", "香港凤凰资讯"]),
    ("无线新闻", "無綫新聞台", ["无线音乐台", "新闻无线"]),
]


def big_list(station_url):
    """100,000 channels: the decoys, fillers, then each target, far down the list."""
    entries = []
    for n, (_, target, decoys) in enumerate(SEARCHES):
        entries += [(d, station_url("/live/decoy%d-%d.ts" % (n, i))) for i, d in enumerate(decoys)]
    filler = 100000 - len(entries) - len(SEARCHES)
    entries += [("频道 %d" % i, station_url("/live/filler%d.ts" % i)) for i in range(filler)]
    entries += [(target, station_url("/live/target%d.ts" % n))
                for n, (_, target, _) in enumerate(SEARCHES)]
    return channel_list(entries, "utf-8", "\n")


class ChannelSearch(e2e_case.EndToEndTest):
    def open_list(self, app):
        before = set(app.other_windows())
        app.click(CHANNEL_LIST)
        return wait_until(lambda: list(set(app.other_windows()) - before), 30,
                          "the channel list to open")[0]

    def test_typed_text_picks_the_channel_that_play_plays(self):
        app = self.launch({"0.dat": big_list(self.live_url)})
        for n, (typed, target, _) in enumerate(SEARCHES):
            with self.subTest(typed=typed):
                popup = self.open_list(app)
                # Latin through the keys, Chinese as typed text: the key's text is what counts.
                self.session.xdotool("type", "--delay", "60", typed)
                time.sleep(0.5)
                app.keys("Return")
                wait_until(lambda: popup not in self.session.visible_windows(app.pid), 30,
                           "the channel list to close")
                since = self.station.now()
                app.play()
                path = "/live/target%d.ts" % n
                self.station.wait_for_request(path, since)
                others = [p for p in self.station.requested_paths(since)
                          if p.startswith("/live/") and p != path]
                self.assertEqual(others, [], "Play asked for another channel too")

    def test_enter_in_the_players_menu_does_what_the_item_says(self):
        app = self.launch({"0.dat": channel_list([("新闻", self.live("news")),
                                                  ("直播", self.live("menu"))])})
        app.pick_channel(1)  # Home, Down, Enter: the list's keys with nothing typed
        app.play()
        self.station.wait_for_request("/live/menu.ts", self.started)
        before = set(app.other_windows())
        app.click(PICTURE_MIDDLE, button=3)
        wait_until(lambda: set(app.other_windows()) - before, 30, "the player's menu to open")
        since = self.station.now()
        app.keys("Down", "Down", "Return")  # 停止, the second item
        self.station.wait_until_closed("/live/menu.ts")
        time.sleep(2)
        self.assertEqual(self.station.connections("/live/menu.ts", since), [],
                         "the channel was played again")
        self.assertEqual(app.other_windows(), [], "the menu stayed open")

    def live_url(self, path):
        return self.station.url(path)


if __name__ == "__main__":
    e2e_case.main()
