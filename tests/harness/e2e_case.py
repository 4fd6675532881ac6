"""What every end-to-end test file shares: the built program from the command line, one X
server and one station per file, and what the screen showed when a test failed.

  python3 test_<name>.py PATH/TO/zentavi [--work DIR] [unittest options]
"""
import argparse
import os
import shutil
import sys
import tempfile
import unittest

from harness import runner
from harness import station as station_module
from harness.station import Station
from harness.x_session import XSession
from harness.zentavi_app import ZentaviApp, channel_list

_options = None
_session = None
_station = None


def _x_session():
    global _session
    if _session is None:
        _session = XSession().start()
    return _session


def _the_station():
    global _station
    if _station is None:
        media = station_module.make_media(os.path.join(_options.work, "media"))
        _station = Station(media)
    return _station


def _artifacts():
    """Where this file's failing tests leave their screens and error output."""
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    return os.path.join(_options.work, "artifacts", name)


def _stop_shared():
    global _session, _station
    if _station:
        _station.stop()
        _station = None
    if _session:
        _session.stop()
        _session = None


class EndToEndTest(unittest.TestCase):
    """A test on the file's X server; with_window_manager chooses whether openbox runs."""

    with_window_manager = False

    @classmethod
    def setUpClass(cls):
        cls.session = _x_session()
        if cls.with_window_manager:
            cls.session.start_window_manager()
        else:
            cls.session.stop_window_manager()
        cls.station = _the_station()

    def setUp(self):
        # The station's log is the file's; each test reads what came after its start.
        self.started = self.station.now()

    def launch(self, database, wait=True, **options):
        app = ZentaviApp(self.session, _options.zentavi, database, **options)
        self.addCleanup(self._finish, app)
        if wait:
            app.wait_for_window()
        return app

    def _finish(self, app):
        if self._failed():
            folder = os.path.join(_artifacts(), self.id())
            os.makedirs(folder, exist_ok=True)
            self.session.save_screenshot(os.path.join(folder, "screen.png"))
            with open(os.path.join(folder, "stderr.txt"), "w") as f:
                f.write(app.error_output())
            print("\n[%s] screen and error output kept in %s\n%s"
                  % (self.id(), folder, app.error_output()), file=sys.stderr)
        app.stop()

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        if outcome is None or outcome.result is None:
            return True
        result = outcome.result
        return any(test is self or getattr(test, "test_case", None) is self
                   for test, _ in result.failures + result.errors)

    # --- channel lists that point at the station ----------------------------------------

    def live(self, name):
        return self.station.url("/live/%s.ts" % name)

    def regions(self, channels_per_region=3):
        """Lists for the three regions; channel c of region r plays /live/r<r>c<c>.ts. The
        domestic list is GB18030 with CR LF, the others UTF-8 with LF; every address has blanks
        and tabs around it."""
        lists = {}
        for region, (encoding, newline) in enumerate(
                [("gb18030", "\r\n"), ("utf-8", "\n"), ("utf-8", "\r\n")]):
            entries = [("频道 %d-%d 台" % (region, c),
                        " \t%s \t" % self.live("r%dc%d" % (region, c)))
                       for c in range(channels_per_region)]
            lists["%d.dat" % region] = channel_list(entries, encoding, newline)
        return lists

    def lookup_shim(self):
        if not _options.lookup_shim:
            self.skipTest("needs --lookup-shim")
        return _options.lookup_shim

    def standin(self):
        if not _options.standin:
            self.skipTest("needs --standin")
        return os.path.abspath(_options.standin)

    def assert_no_dialog(self, app):
        self.assertEqual(app.other_windows(), [], "zentavi shows a window besides its own")


def main():
    global _options
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zentavi", help="the built program")
    parser.add_argument("--work", help="where the test streams and failure records are kept")
    parser.add_argument("--lookup-shim", help="a library for LD_PRELOAD whose name lookups of "
                        "*.hung-lookup.test hang (tests/support)")
    parser.add_argument("--standin", help="the stand-in for an exploited decoder, a library for "
                        "LD_PRELOAD (tests/support)")
    _options, rest = parser.parse_known_args()
    _options.zentavi = os.path.abspath(_options.zentavi)
    _options.work = runner.work_folder(_options.work,
                                       os.path.join(tempfile.gettempdir(), "zentavi-e2e"))
    shutil.rmtree(_artifacts(), ignore_errors=True)
    runner.run(rest, finish=_stop_shared)
