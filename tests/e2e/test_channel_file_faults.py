#!/usr/bin/env python3
"""Broken, odd and huge channel list files: the program starts, shows no dialog and goes on
working with the lists that are fine."""
import os
import pwd
import random
import time

from harness import e2e_case
from harness.zentavi_app import channel_list

UNPRIVILEGED_USER = "nobody"


def unreadable_file(station):
    def make(path):
        with open(path, "wb") as f:
            f.write(channel_list([("秘密台", station.url("/live/unreadable.ts"))]))
        os.chmod(path, 0)
    return make


def directory(path):
    os.mkdir(path)


def fifo(path):
    os.mkfifo(path)


def binary_garbage(path):
    noise = random.Random(20240611)
    with open(path, "wb") as f:
        f.write(bytes(noise.getrandbits(8) for _ in range(256 * 1024)))


def one_50_mb_line(path):
    with open(path, "wb") as f:
        f.write("长".encode("gb18030") * (25 * 1024 * 1024))


def hundred_thousand_entries(station):
    def make(path):
        entries = [("频道 %06d" % n, station.url("/live/big-%d.ts" % n)) for n in range(100_000)]
        with open(path, "wb") as f:
            f.write(channel_list(entries))
    return make


def invalid_gbk(station, path):
    # Lone lead bytes, bytes GBK never uses, a lead byte before a blank: the names are broken,
    # the addresses after them are fine.
    names = [b"\x81", b"\xff\xfe\x80", b"\xa1 \xb0", b"\xd6\xd0\x81\x30"]
    return b"".join(name + b"\r\n" + station.url(path).encode() + b"\r\n" for name in names)


class ChannelFileFaults(e2e_case.EndToEndTest):
    def good_list(self, case):
        path = "/live/good-%s.ts" % case
        return path, channel_list([("好台", self.station.url(path))], "utf-8", "\n")

    def assert_other_region_plays(self, app, path, since):
        """A region change loads its list and its channel plays: the window is fine."""
        app.choose_region(1)
        app.pick_channel(0)
        app.play()
        self.station.wait_for_request(path, since)
        self.assertEqual(self.station.requested_paths(since), [path],
                         "Play on the broken list asked the station for something")
        app.assert_running()
        self.assert_no_dialog(app)

    def test_a_broken_domestic_list_leaves_the_others_working(self):
        run_as = UNPRIVILEGED_USER if os.geteuid() == 0 else None  # root reads any file
        cases = [
            ("unreadable", unreadable_file(self.station), run_as),
            ("directory", directory, None),
            ("fifo", fifo, None),
            ("garbage", binary_garbage, None),
            ("50mb-line", one_50_mb_line, None),
        ]
        for case, make_domestic, user in cases:
            with self.subTest(case=case):
                since = self.station.now()
                path, good = self.good_list(case)
                app = self.launch({"0.dat": make_domestic, "1.dat": good}, user=user)
                if user:
                    self.assertEqual(app.status_field("Uid"), pwd.getpwnam(user).pw_uid)
                app.assert_running()
                self.assert_no_dialog(app)
                app.play()
                self.assert_other_region_plays(app, path, since)
                app.stop()

    def test_invalid_gbk_names_keep_their_addresses(self):
        app = self.launch({"0.dat": invalid_gbk(self.station, "/live/gbk.ts")})
        app.pick_channel(3)
        app.play()
        self.station.wait_for_request("/live/gbk.ts", self.started)
        app.wait_for_moving_picture()
        self.assert_no_dialog(app)

    def test_no_database_folder(self):
        app = self.launch(None)
        self.assert_no_dialog(app)
        app.play()
        for region in [1, 2, 0]:
            app.choose_region(region)
        app.play()
        app.responds()
        app.release()
        time.sleep(2)  # what a Play would have asked for has had time to arrive
        self.assertEqual(self.station.requested_paths(self.started), [])
        app.assert_running()
        self.assert_no_dialog(app)

    def test_a_hundred_thousand_channels_fill_the_list_and_the_window_answers(self):
        path, good = self.good_list("big")
        app = self.launch({"0.dat": hundred_thousand_entries(self.station), "1.dat": good})
        app.pick_channel("last")
        app.play()
        self.station.wait_for_request("/live/big-99999.ts", self.started)
        app.wait_for_moving_picture()
        # Away and back: the big list is read again, and the window still answers at once after.
        app.choose_region(1)
        app.choose_region(0)
        app.responds()
        app.release()
        since = self.station.now()
        app.pick_channel(0)
        app.play()
        self.station.wait_for_request("/live/big-0.ts", since)
        self.assert_no_dialog(app)


if __name__ == "__main__":
    e2e_case.main()
