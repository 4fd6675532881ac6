#!/usr/bin/env python3
"""Stations that mean harm, played from a channel list by the real program: whatever they answer,
the program lives within bounds of memory and descriptors, opens no port to the network, keeps
answering, the next channel plays and Close ends it at once."""
import os
import socket
import tempfile
import threading
import time
import urllib.parse

from harness import e2e_case
from harness.child_processes import wait_until
from harness.zentavi_app import CLOSE, STOP_FILL, channel_list

GIB = 1 << 30
HUGE_ADDRESS_BYTES = 200 * 1000 * 1000

CANNOT_PLAY, AT_ONCE, PLAYS_THEN_CANNOT_PLAY, PLAYS = range(4)

# (what, the channel's address: a path on the station or a function of the test, what the
# program shows, the most resident memory it may take above its start)
ATTACKS = [
    ("address of 200 MB", lambda test: test.huge_address(), AT_ONCE, 5 * GIB // 2),
    ("EDL nested through memory", "/hostile/edl-nest/0?depth=300", CANNOT_PLAY, 5 * GIB // 2),
    ("local EDL naming itself", lambda test: test.self_naming_edl(), CANNOT_PLAY, 5 * GIB // 2),
    ("HLS reload gzip bomb", "/hostile/hls-bomb/e2e/index.m3u8?after=3", PLAYS_THEN_CANNOT_PLAY,
     3 * GIB // 2),
    ("SDP over HTTP", lambda test: test.station.url("/hostile/sdp/e2e.sdp?port=%d" % free_udp_port()),
     CANNOT_PLAY, 5 * GIB // 2),
    ("heavy subtitles", "/files/heavy_subs.mkv", PLAYS, 5 * GIB // 2),
    ("upper-case scheme", lambda test: "HTTP" + test.live("upper")[4:], PLAYS, 5 * GIB // 2),
]


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("0.0.0.0", 0))
        return probe.getsockname()[1]


class Watch:
    """Samples the program's memory, descriptors and wildcard sockets on a thread; kills it when
    its memory runs far past the bound, before it takes the machine."""

    def __init__(self, app, bound):
        self.app = app
        self.bound = bound
        self.start = app.resident_bytes()
        self.start_descriptors = app.open_files()
        self.peak = self.start
        self.peak_descriptors = self.start_descriptors
        self.wildcard = set()
        self.killed = False
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        tick = 0
        while not self._stop.wait(0.05):
            try:
                resident = self.app.resident_bytes()
                self.peak = max(self.peak, resident)
                if resident - self.start > self.bound + 3 * GIB // 2:
                    self.killed = True
                    self.app.process.kill()
                    return
                if tick % 5 == 0:
                    self.peak_descriptors = max(self.peak_descriptors, self.app.open_files())
                    self.wildcard |= self.app.wildcard_sockets()
            except (OSError, ValueError):
                return  # the program is gone
            tick += 1

    def exceeded(self):
        return self.peak - self.start > self.bound

    def stop(self):
        self._stop.set()
        self._thread.join()


class HostileStations(e2e_case.EndToEndTest):
    _cannot_play_width = None

    def huge_address(self):
        return self.live("x" * HUGE_ADDRESS_BYTES)

    def self_naming_edl(self):
        # In Videos: the program reads local files only from where media is kept.
        folder = tempfile.mkdtemp(prefix="zentavi-e2e-edl-", dir=self.session.videos)
        path = os.path.join(folder, "channel.edl")
        with open(path, "w") as f:
            f.write("# mpv EDL v0\n%s\n" % path)
        return path

    def cannot_play_width(self):
        """The width of the notice a dead channel gets: "cannot play"."""
        if HostileStations._cannot_play_width is None:
            app = self.launch({"0.dat": channel_list(
                [("死台", self.station.url("/status/404/dead.ts"))])})
            app.play()
            time.sleep(3)
            HostileStations._cannot_play_width = wait_until(app.notice_width, 30, "a notice")
            app.stop()
        return HostileStations._cannot_play_width

    def wait_for_cannot_play(self, app, watch, timeout):
        expected = self.cannot_play_width()
        wait_until(lambda: watch.exceeded() or app.process.poll() is not None or
                   app.notice_width() == expected, timeout, "the notice: cannot play")

    def test_the_program_survives_each_attack_and_plays_the_next_channel(self):
        # Measured first: a case that times "cannot play" must not time this too.
        self.cannot_play_width()
        for what, address, shows, bound in ATTACKS:
            with self.subTest(attack=what):
                self.play_attack(what, address(self) if callable(address) else
                                 self.station.url(address), shows, bound)

    def play_attack(self, what, address, shows, bound):
        since = self.station.now()
        good = "/live/after-%s.ts" % what.replace(" ", "-")
        entries = [("坏台", address), ("好台", self.station.url(good))]
        app = self.launch({"0.dat": lambda path: self.write_list(path, entries)})
        try:
            self.attack(app, what, shows, bound)
            app.pick_channel(1)
            app.play()
            self.station.wait_for_request(good, since)
            app.wait_for_moving_picture()

            closed = time.monotonic()
            app.click(CLOSE)
            self.assertEqual(app.wait_for_exit(timeout=10), 0)
            self.assertLess(time.monotonic() - closed, 3.0, "Close took too long")
        finally:
            app.stop()  # the next attack gets the machine to itself

    def attack(self, app, what, shows, bound):
        watch = Watch(app, bound)
        app.play()
        pressed = time.monotonic()
        try:
            if shows == AT_ONCE:
                self.wait_for_cannot_play(app, watch, 30)
                self.assertLess(time.monotonic() - pressed, 3.0, "cannot play came late")
            elif shows == CANNOT_PLAY:
                self.wait_for_cannot_play(app, watch, 45)
            elif shows == PLAYS_THEN_CANNOT_PLAY:
                app.wait_for_moving_picture()
                self.wait_for_cannot_play(app, watch, 60)
            else:
                app.wait_for_moving_picture()
                time.sleep(5)
                self.assertTrue(app.moving_picture(), "the picture stopped or is hidden")
            app.assert_running()
            app.responds(STOP_FILL, timeout=3)
            app.release()
        finally:
            watch.stop()
            if watch.exceeded():
                self.station.drop_all(0)
            print("\n  %s: peak %d MiB and %d descriptors above the start, %.1f s"
                  % (what, (watch.peak - watch.start) >> 20,
                     watch.peak_descriptors - watch.start_descriptors,
                     time.monotonic() - pressed))
        self.assertFalse(watch.killed, "memory ran away; the program was killed")
        self.assertLess(watch.peak - watch.start, bound, "peak resident memory above the start")
        self.assertLess(watch.peak_descriptors - watch.start_descriptors, 384)
        self.assertEqual(watch.wildcard, set(), "ports open to every network")

    def test_a_playlist_reaches_only_http(self):
        # A server on one loopback port for TCP and UDP, which the playlist names by every other
        # protocol: as segments, keys and variant playlists.
        target = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        target.bind(("127.0.0.1", 0))
        target.listen(16)
        target.setblocking(False)
        port = target.getsockname()[1]
        datagrams = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        datagrams.bind(("127.0.0.1", port))
        datagrams.setblocking(False)
        self.addCleanup(target.close)
        self.addCleanup(datagrams.close)
        at = "127.0.0.1:%d" % port
        others = ["udp://%s" % at, "httpproxy://%s/smtp.internal.example:25" % at]
        # FFmpeg checks segments and keys for http(s) itself; variant playlists only by the
        # whitelist, which http(s) need tcp and tls on.
        segments = others + ["tcp://%s/a.ts" % at, "tls://%s/a.ts" % at]
        lines = ["#EXTM3U"]
        for variant in others:
            lines += ["#EXT-X-STREAM-INF:BANDWIDTH=450000", variant]
        media = ["#EXTM3U", "#EXT-X-TARGETDURATION:2", "#EXT-X-MEDIA-SEQUENCE:0"]
        for n, address in enumerate(segments):
            media += ["#EXT-X-KEY:METHOD=AES-128,URI=\"%s\",IV=0x1" % address, "#EXTINF:2.000,",
                      self.station.url("/hls/e2e-keyed/%d.ts" % n)]
        media += ["#EXT-X-KEY:METHOD=NONE"]
        for address in segments:
            media += ["#EXTINF:2.000,", address]
        media += ["#EXTINF:2.000,", self.station.url("/hls/e2e-elsewhere/0.ts"), "#EXT-X-ENDLIST"]
        lines += ["#EXT-X-STREAM-INF:BANDWIDTH=450000", self.text_url("media", media)]
        app = self.launch({"0.dat": channel_list([("别处", self.text_url("master", lines))])})
        app.play()
        self.station.wait_for_request("/hls/e2e-elsewhere/0.ts", self.started)
        app.assert_running()
        app.responds(STOP_FILL, timeout=3)
        app.release()
        arrived = []
        for receive in (target.accept, lambda: datagrams.recv(2048)):
            while True:
                try:
                    arrived.append(receive())
                except BlockingIOError:
                    break
        self.assertEqual(arrived, [], "a playlist reached another server")

    def test_with_a_proxy_configured_the_decoders_reach_stations_through_it(self):
        # A name that does not resolve, asked of the station as the proxy.
        since = self.station.now()
        entries = [("代理", "http://proxied.invalid/live/proxied.ts")]
        app = self.launch({"0.dat": channel_list(entries)},
                          environment={"http_proxy": self.station.url("/"), "no_proxy": ""})
        app.play()
        self.station.wait_for_request("/live/proxied.ts", since)
        app.wait_for_moving_picture()

    def text_url(self, name, lines):
        return self.station.url("/text/%s?%s" % (name, urllib.parse.urlencode(
            {"body": "\n".join(lines) + "\n", "type": "application/vnd.apple.mpegurl"})))

    @staticmethod
    def write_list(path, entries):
        # Written piece by piece: the list of the huge address is not built in memory twice.
        with open(path, "wb") as f:
            for name, address in entries:
                f.write(name.encode("gb18030") + b"\r\n")
                f.write(address.encode() + b"\r\n")


if __name__ == "__main__":
    e2e_case.main()
