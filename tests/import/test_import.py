#!/usr/bin/env python3
"""A playlist imported with zentavi-import into a copy of the program's folder, played by the
program: the imported channel is picked, Play asks the loopback station for its address.

  python3 test_import.py PATH/TO/zentavi --import PATH/TO/zentavi-import [--work DIR]
"""
import argparse
import os
import subprocess
import sys
import tempfile

from harness import e2e_case

_import_program = None


class ImportedList(e2e_case.EndToEndTest):
    def playlist(self):
        """An M3U with what the import must sort out before the channel to play: a refused
        address, an #EXTINF without an address, a duplicate; the channel's station answers only
        with the headers the list gives in three forms, and a repeat of the channel is its
        backup."""
        guarded = self.station.url(
            "/need/user-agent=Some%2F1.0%20(X11);referer=http%3A%2F%2Fportal%2F;"
            "cookie=k%3Dv/live/imported.ts")
        text = "\n".join([
            "#EXTM3U",
            '#EXTINF:-1 group-title="央视",Filter graph',
            "av://lavfi:testsrc",
            '#EXTINF:-1 group-title="央视",No address',
            '#EXTINF:-1 group-title="央视",湖南卫视',
            self.live("imported-first"),
            '#EXTINF:-1 tvg-name="CCTV1, HD" group-title="央视,高清" '
            'http-referrer="http://portal/",CCTV-1 综合',
            "#EXTVLCOPT:http-user-agent=Some/1.0 (X11)",
            guarded + "$线路1|Cookie=k%3Dv",
            '#EXTINF:-1 tvg-name="CCTV1, HD" group-title="央视,高清",CCTV-1 综合',
            self.live("imported-backup"),
            '#EXTINF:-1 group-title="央视",CCTV-1 again',
            guarded,
            '#EXTINF:-1 group-title="港澳台",翡翠台',
            self.live("imported-hk"),
            "",
        ])
        handle, path = tempfile.mkstemp(prefix="zentavi-import-", suffix=".m3u")
        with os.fdopen(handle, "w", encoding="utf-8") as f:
            f.write(text)
        self.addCleanup(os.remove, path)
        return path

    def test_an_imported_channel_plays(self):
        playlist = self.playlist()
        reports = []

        def import_lists(domestic_path):
            # The copy's Database folder, empty until the import fills all three lists; the
            # copy's folder is the home, so no one's own lists are near.
            database = os.path.dirname(domestic_path)
            env = {key: value for key, value in os.environ.items() if key != "XDG_DATA_HOME"}
            env["HOME"] = os.path.dirname(database)
            result = subprocess.run([_import_program, "--database", database, playlist],
                                    capture_output=True, env=env, timeout=60)
            reports.append(result)
            if result.returncode != 0:
                raise AssertionError("zentavi-import failed:\n%s" % result.stderr.decode())

        app = self.launch({"0.dat": import_lists})
        self.assertEqual(len(reports), 1)
        self.assertTrue(os.path.exists(os.path.join(app.folder, "Database", "2.dat")))

        guarded = ("/need/user-agent=Some%2F1.0%20(X11);referer=http%3A%2F%2Fportal%2F;"
                   "cookie=k%3Dv/live/imported.ts")
        app.pick_channel(1)
        since = self.station.now()
        app.play()
        self.station.wait_for_request(guarded, since)
        app.wait_for_moving_picture()
        # Answered: the headers went with it, and the backup was not needed.
        self.assertEqual(self.station.requested_paths(since), [guarded])

        app.choose_region(2)
        since = self.station.now()
        app.play()
        self.station.wait_for_request("/live/imported-hk.ts", since)
        self.assert_no_dialog(app)


def main():
    global _import_program
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--import", dest="program", required=True)
    options, rest = parser.parse_known_args()
    _import_program = os.path.abspath(options.program)
    sys.argv = [sys.argv[0]] + rest
    e2e_case.main()


if __name__ == "__main__":
    main()
