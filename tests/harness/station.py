"""The loopback TV station of tests/support, seen from the end-to-end tests: started on
127.0.0.1, with its connection log read back."""
import json
import os
import socket
import subprocess
import sys
import time
import urllib.request

from harness import child_processes
from harness.child_processes import wait_until

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support")


def make_media(folder):
    """The test streams, made with ffmpeg once and kept in folder."""
    subprocess.run([sys.executable, os.path.join(SUPPORT, "make_test_media.py"), folder],
                   check=True, timeout=600)
    return folder


def refused_address():
    """An address on a loopback port where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return "http://127.0.0.1:%d/live/refused.ts" % port


class Station:
    def __init__(self, media_folder):
        self.process = child_processes.start(
            [sys.executable, os.path.join(SUPPORT, "stream_server.py"), "--media", media_folder,
             "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        first = self.process.stdout.readline().decode()
        if not first.startswith("PORT "):
            raise RuntimeError("stream server did not start: %r" % first)
        self.port = int(first.split()[1])

    def stop(self):
        child_processes.end(self.process)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def _control(self, path):
        # While the station is down (drop_all) it resets every connection, ours too.
        deadline = time.monotonic() + 60
        while True:
            try:
                with urllib.request.urlopen(self.url(path), timeout=30) as answer:
                    return json.load(answer)
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)

    def log(self):
        return self._control("/_log")

    def now(self):
        return self.log()["now"]

    def drop_all(self, seconds, how="close"):
        return self._control("/_drop?seconds=%g&how=%s" % (seconds, how))["dropped"]

    # --- what the log says --------------------------------------------------------------

    def connections(self, path=None, since=None):
        """Connections that asked for path (all when None), opened at or after since."""
        found = []
        for connection in self.log()["connections"]:
            if connection["refused"]:
                continue
            if path is not None and path not in connection["paths"]:
                continue
            if since is not None and connection["opened"] < since:
                continue
            found.append(connection)
        return found

    def open_connections(self, path=None):
        return [c for c in self.connections(path) if c["closed"] is None]

    def requested_paths(self, since=None):
        return [r["path"] for r in self.log()["requests"]
                if since is None or r["started"] >= since]

    def wait_for_request(self, path, since=None, timeout=45):
        return wait_until(lambda: path in self.requested_paths(since), timeout,
                          "the station to be asked for %s" % path)

    def wait_until_closed(self, path, timeout=30):
        wait_until(lambda: not self.open_connections(path), timeout,
                   "every connection for %s to close" % path)
