#!/usr/bin/env python3
"""A loopback HTTP server that plays the part of a TV station for the player's tests.

  stream_server.py --media DIR [--port 0] [--exit-on-stdin-eof]

DIR is made by make_test_media.py. The server listens on 127.0.0.1 only and prints
"PORT <n>" on its first line of output once it accepts connections.

Streams (<name> is free, so each channel of a test can have its own path):
  /live/<name>.ts            live.ts looped and paced at real time (chunked), until the client
                             goes; every client gets it from its start (a key frame)
  /onair/<name>.ts           the same on the station's clock, running since the server started:
                             a client joins wherever the broadcast is, mostly between key frames
  /hls/<name>/index.m3u8     a live HLS window over the looped segments (/hls/<name>/<seq>.ts)
  /hls/<name>/<set>/index.m3u8  the same over another segment set of DIR: main (the one above),
                             low, aes (with its key.bin), fmp4 (with its init.mp4), aac
  /hls/<name>/master.m3u8    a master playlist of two variants: main and low
  /vod/<name>/index.m3u8[?segments=N]  the (first N) segments once, with an end: network
                             media that finishes
  /files/<file>              a file of DIR, whole, with its length
  /loop/<file>               a transport stream of DIR looped and paced at real time
  /mms/<any>                 the Windows Media stream as an MMS-over-HTTP server sends it (for
                             mmsh://): the header alone, or with xPlayStrm=1 the header and its
                             data packets looped at real time
Faults:
  /status/<code>/<any>       answers with that HTTP status
  /hang/<any>                reads the request and never answers
  /garbage/<any>             200, then random bytes as fast as they are read (64 MiB at most)
  /slow/<bytes per s>/<any>  live.ts at that rate
  /text/<any>?body=B[&type=T] the text B (a playlist, an EDL...) with content type T
  /need/<header>=<value>[;<header>=<value>...]/<path>
                             <path> as above, if the request carries those headers (names in
                             lower case, values percent-encoded); 403 otherwise. Relative HLS
                             segment names keep the prefix, so every segment is checked too
  /hostile/...               what a hostile station answers: see hostile_server.py
Control (not logged):
  /_log                      JSON {"now", "connections": [...], "requests": [...]}; a request
                             has its path, status, times and the client's User-Agent, Referer,
                             Origin, Cookie and Host headers
  /_drop?seconds=S[&how=close|reset|end]
                             drops every open connection: cuts it (FIN), resets it (RST), or
                             ends live streams properly (last chunk) and closes; then resets
                             every new connection for S seconds: the station is down
  /_clear                    forgets the log
  /_flood?port=P&seconds=S   live.ts in datagrams to 127.0.0.1:P as fast as they go, for S s
"""
import argparse
import json
import os
import random
import select
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

import hostile_server

TS_PACKET = 188
CHUNK = TS_PACKET * 64
HLS_WINDOW = 4
INITIAL_BURST_SECONDS = 0.5
SEGMENT_TYPES = {".ts": "video/mp2t", ".m4s": "video/iso.segment", ".aac": "audio/aac"}
MASTER_PLAYLIST = """#EXTM3U
#EXT-X-STREAM-INF:BANDWIDTH=450000,RESOLUTION=320x240
main/index.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=150000,RESOLUTION=160x120
low/index.m3u8
"""


class ConnectionLog:
    """Every connection and request the server saw, for tests to assert on."""

    def __init__(self):
        self._lock = threading.Lock()
        self._start = time.monotonic()
        self._connections = {}
        self._requests = []
        self._next_id = 1

    def now(self):
        return round(time.monotonic() - self._start, 3)

    def open_connection(self, peer, refused=False):
        with self._lock:
            conn_id = self._next_id
            self._next_id += 1
            self._connections[conn_id] = {"id": conn_id, "peer": peer, "opened": self.now(),
                                          "closed": None, "refused": refused, "paths": []}
            return conn_id

    def close_connection(self, conn_id):
        with self._lock:
            if conn_id in self._connections and self._connections[conn_id]["closed"] is None:
                self._connections[conn_id]["closed"] = self.now()

    def start_request(self, conn_id, path, user_agent, referer=None, **headers):
        with self._lock:
            request = {"connection": conn_id, "path": path, "started": self.now(),
                       "status": None, "finished": None, "user_agent": user_agent,
                       "referer": referer}
            request.update(headers)
            self._requests.append(request)
            if conn_id in self._connections:
                self._connections[conn_id]["paths"].append(path)
            return request

    def set_status(self, request, status):
        with self._lock:
            request["status"] = status

    def finish_request(self, request):
        with self._lock:
            request["finished"] = self.now()

    def forget_connection(self, conn_id):
        with self._lock:
            self._connections.pop(conn_id, None)

    def snapshot(self):
        with self._lock:
            return {"now": self.now(),
                    "connections": [dict(c, paths=list(c["paths"]))
                                    for c in self._connections.values()],
                    "requests": [dict(r) for r in self._requests]}

    def clear(self):
        with self._lock:
            self._connections = {k: c for k, c in self._connections.items() if c["closed"] is None}
            self._requests = []


class Media:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        with open(os.path.join(self.folder, "media.json"), encoding="utf-8") as f:
            self.description = json.load(f)
        live = self.description["live_ts"]
        self.live_ts = os.path.join(self.folder, live["file"])
        self.live_rate = os.path.getsize(self.live_ts) / live["duration"]
        self.segments = [(os.path.join(self.folder, s["file"]), s["duration"])
                         for s in self.description["hls"]["segments"]]
        # The benchmarks' media has only live.ts and its segments; a live stream alone has none.
        self.hls_sets = {"main": HlsSet(self.segments)} if self.segments else {}
        for name, described in self.description.get("hls_sets", {}).items():
            self.hls_sets[name] = HlsSet(
                [(os.path.join(self.folder, s["file"]), s["duration"])
                 for s in described["segments"]],
                key=self.path(described.get("key")), iv=described.get("iv"),
                init=self.path(described.get("map")))
        self.loops = {name: (self.path(name), os.path.getsize(self.path(name)) / duration)
                      for name, duration in self.description.get("loops", {}).items()}
        mms = self.description.get("mms")
        self.mms = MmsStream(self.path(mms["file"]), mms["duration"]) if mms else None

    def path(self, name):
        return os.path.join(self.folder, name) if name else None


class HlsSet:
    def __init__(self, segments, key=None, iv=None, init=None):
        self.segments = segments
        self.extension = os.path.splitext(segments[0][0])[1]
        self.key = key
        self.iv = iv
        self.init = init


class MmsStream:
    """The chunks of a file written by FFmpeg's asf_stream: one $H header, $D data packets."""

    def __init__(self, path, duration):
        with open(path, "rb") as f:
            data = f.read()
        self.header = None
        self.packets = []
        pos = 0
        while pos + 4 <= len(data):
            kind, length = struct.unpack_from("<HH", data, pos)
            chunk = data[pos:pos + 4 + length]
            if kind == 0x4824 and self.header is None:
                self.header = chunk
            elif kind == 0x4424:
                self.packets.append(chunk)
            pos += 4 + length
        self.rate = sum(len(p) for p in self.packets) / duration


class StationServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, media):
        self.media = media
        self.started = time.monotonic()
        self.log = ConnectionLog()
        self.down_until = 0.0
        self.drop_generation = 0
        self.drop_how = "close"
        self.channel_starts = {}
        self.open_sockets = {}
        self.lock = threading.Lock()
        super().__init__(address, StationHandler)

    def verify_request(self, request, client_address):
        # While the station is down every new connection is reset at once.
        if time.monotonic() < self.down_until:
            self.log.close_connection(self.log.open_connection(client_address[1], refused=True))
            reset_on_close(request)
            return False
        return True

    def drop_all(self, seconds, how):
        with self.lock:
            self.down_until = time.monotonic() + seconds
            self.drop_generation += 1
            self.drop_how = how
            victims = list(self.open_sockets.values())
        if how == "end":
            return len(victims)  # each stream ends itself at its next check
        for sock in victims:
            try:
                if how == "reset":
                    reset_on_close(sock)
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        return len(victims)

    def channel_start(self, name):
        with self.lock:
            return self.channel_starts.setdefault(name, time.monotonic())


def reset_on_close(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


class Gone(Exception):
    """The client went away, or the station dropped the connection."""


class Ended(Exception):
    """The station ends the stream properly."""


class StationHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestStation/1"

    def setup(self):
        super().setup()
        self.control = False
        self.conn_id = self.server.log.open_connection(self.client_address[1])
        with self.server.lock:
            self.server.open_sockets[self.conn_id] = self.connection
            self.generation = self.server.drop_generation

    def finish(self):
        try:
            super().finish()
        finally:
            with self.server.lock:
                self.server.open_sockets.pop(self.conn_id, None)
            self.server.log.close_connection(self.conn_id)

    def log_message(self, format, *args):
        pass

    # --- dispatch -------------------------------------------------------------------------

    def do_GET(self):
        url = urlsplit(self.path)
        parts = [p for p in url.path.split("/") if p]
        if parts and parts[0].startswith("_"):
            self.serve_control(parts[0], parse_qs(url.query))
            return
        self.request_entry = self.server.log.start_request(self.conn_id, url.path,
                                                           self.header("User-Agent"),
                                                           self.header("Referer"),
                                                           origin=self.header("Origin"),
                                                           cookie=self.header("Cookie"),
                                                           host=self.header("Host"))
        try:
            if parts and parts[0] == "need" and len(parts) > 2:
                if not self.carries(parts[1]):
                    self.answer(403, b"")
                    return
                parts = parts[2:]
            self.route(parts, parse_qs(url.query))
        except (Gone, Ended, ConnectionError, BrokenPipeError, OSError):
            self.close_connection = True
        finally:
            self.server.log.finish_request(self.request_entry)

    def route(self, parts, query):
        kind = parts[0] if parts else ""
        if kind == "live" and len(parts) == 2:
            self.serve_paced(self.server.media.live_ts, self.server.media.live_rate)
        elif kind == "onair" and len(parts) == 2:
            self.serve_paced(self.server.media.live_ts, self.server.media.live_rate,
                             self.on_air_position())
        elif kind == "hls" and len(parts) == 3 and parts[2] == "master.m3u8":
            self.answer(200, MASTER_PLAYLIST.encode(), "application/vnd.apple.mpegurl")
        elif kind == "hls" and len(parts) == 3:
            self.serve_hls(parts[1], "main", parts[2], live=True, query={})
        elif kind == "hls" and len(parts) == 4 and parts[2] in self.server.media.hls_sets:
            self.serve_hls(parts[1], parts[2], parts[3], live=True, query={})
        elif kind == "vod" and len(parts) == 3:
            self.serve_hls(parts[1], "main", parts[2], live=False, query=query)
        elif kind == "files" and len(parts) == 2:
            self.serve_file(os.path.join(self.server.media.folder, parts[1]), "application/octet-stream")
        elif kind == "loop" and len(parts) == 2 and parts[1] in self.server.media.loops:
            self.serve_paced(*self.server.media.loops[parts[1]])
        elif kind == "mms" and len(parts) == 2 and self.server.media.mms:
            self.serve_mms()
        elif kind == "status" and len(parts) >= 2 and parts[1].isdigit():
            self.answer(int(parts[1]), b"")
        elif kind == "hang":
            self.hang()
        elif kind == "garbage":
            self.serve_garbage()
        elif kind == "slow" and len(parts) >= 3 and parts[1].isdigit():
            self.serve_paced(self.server.media.live_ts, float(parts[1]))
        elif kind == "hostile" and hostile_server.route(self, parts[1:], query):
            pass
        elif kind == "text" and "body" in query:
            # A playlist or other text a test composes, as a hostile server would send it.
            content_type = query.get("type", ["text/plain"])[0]
            self.answer(200, query["body"][0].encode("utf-8"), content_type)
        else:
            self.answer(404, b"")

    def header(self, name):
        # http.server reads header bytes as Latin-1; clients send UTF-8.
        value = self.headers.get(name)
        if value is None:
            return None
        try:
            return value.encode("latin-1").decode("utf-8")
        except UnicodeError:
            return value

    def carries(self, wanted):
        """Whether the request has every header of "name=value;name=value" (percent-encoded)."""
        for item in wanted.split(";"):
            name, _, value = item.partition("=")
            if self.header(unquote(name)) != unquote(value):
                return False
        return True

    # --- answers --------------------------------------------------------------------------

    def status(self, code):
        self.server.log.set_status(self.request_entry, code)
        self.send_response(code)

    def answer(self, code, body, content_type="text/plain"):
        self.status(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def serve_file(self, path, content_type):
        if not os.path.isfile(path):
            self.answer(404, b"")
            return
        with open(path, "rb") as f:
            self.answer(200, f.read(), content_type)

    def start_endless(self, content_type, chunked=False):
        # No length: the stream ends only when the connection does, as live TV over HTTP does.
        self.status(200)
        self.send_header("Content-Type", content_type)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def check_alive(self):
        if self.server.drop_generation != self.generation:
            raise Ended() if self.server.drop_how == "end" else Gone()

    def pace(self, sent, started, rate):
        """Sleeps until `sent` bytes are due at `rate` bytes per second."""
        while True:
            self.check_alive()
            due = rate * (INITIAL_BURST_SECONDS + time.monotonic() - started)
            if sent <= due:
                return
            time.sleep(min(0.05, (sent - due) / rate))

    def on_air_position(self):
        """Where the channel's broadcast is now in live.ts, on a packet boundary."""
        media = self.server.media
        elapsed = time.monotonic() - self.server.started
        size = os.path.getsize(media.live_ts)
        return int(elapsed * media.live_rate) % size // TS_PACKET * TS_PACKET

    def serve_paced(self, path, rate, offset=0):
        self.start_endless("video/mp2t", chunked=True)
        started = time.monotonic()
        sent = 0
        try:
            with open(path, "rb") as f:
                f.seek(offset)
                while True:
                    chunk = f.read(CHUNK)
                    if not chunk:
                        f.seek(0)
                        continue
                    self.pace(sent + len(chunk), started, rate)
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                    sent += len(chunk)
        except Ended:
            self.wfile.write(b"0\r\n\r\n")

    def serve_mms(self):
        # FFmpeg's mmsh asks twice: for the header, then (xPlayStrm=1) for the stream.
        mms = self.server.media.mms
        if "xPlayStrm=1" not in ",".join(self.headers.get_all("Pragma", [])):
            self.answer(200, mms.header, "application/vnd.ms.wms-hdr.asfv1")
            return
        self.start_endless("application/x-mms-framed")
        self.wfile.write(mms.header)
        started = time.monotonic()
        sent = 0
        while True:
            for packet in mms.packets:
                self.pace(sent + len(packet), started, mms.rate)
                self.wfile.write(packet)
                sent += len(packet)

    def serve_garbage(self):
        # Unpaced: a player gives up on data it cannot recognise only after probing megabytes.
        self.start_endless("video/mp2t")
        noise = random.Random(7).randbytes(1 << 20)
        for _ in range(64):
            self.check_alive()
            self.wfile.write(noise)

    def hang(self):
        # Holds the connection without a byte of answer until the client gives up.
        while True:
            self.check_alive()
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable and not self.connection.recv(1, socket.MSG_PEEK):
                raise Gone()

    def serve_hls(self, channel, set_name, name, live, query):
        hls = self.server.media.hls_sets[set_name]
        segments = hls.segments
        if "segments" in query:
            segments = segments[:max(1, int(query["segments"][0]))]
        stem, extension = os.path.splitext(name)
        if name == "index.m3u8":
            if live:
                body = self.live_playlist(channel, hls, segments)
            else:
                body = self.vod_playlist(segments)
            self.answer(200, body.encode(), "application/vnd.apple.mpegurl")
        elif extension == hls.extension and stem.isdigit():
            path, _ = segments[int(stem) % len(segments)]
            self.serve_file(path, SEGMENT_TYPES[extension])
        elif hls.key and name == "key.bin":
            self.serve_file(hls.key, "application/octet-stream")
        elif hls.init and name == "init.mp4":
            self.serve_file(hls.init, "video/mp4")
        else:
            self.answer(404, b"")

    def live_playlist(self, channel, hls, segments):
        # The window slides on in real time from the channel's first request; the segments
        # loop, with a discontinuity where the timestamps start again.
        elapsed = time.monotonic() - self.server.channel_start(channel)
        average = sum(d for _, d in segments) / len(segments)
        last = HLS_WINDOW - 1 + int(elapsed / average)
        first = last - HLS_WINDOW + 1
        lines = ["#EXTM3U", "#EXT-X-VERSION:%d" % (6 if hls.init else 3),
                 "#EXT-X-TARGETDURATION:%d" % max(1, round(max(d for _, d in segments))),
                 "#EXT-X-MEDIA-SEQUENCE:%d" % first]
        if hls.init:
            lines.append('#EXT-X-MAP:URI="init.mp4"')
        if hls.key:
            lines.append('#EXT-X-KEY:METHOD=AES-128,URI="key.bin",IV=%s' % hls.iv)
        for seq in range(first, last + 1):
            if seq % len(segments) == 0 and seq > 0:
                lines.append("#EXT-X-DISCONTINUITY")
            lines.append("#EXTINF:%.3f," % segments[seq % len(segments)][1])
            lines.append("%d%s" % (seq, hls.extension))
        return "\n".join(lines) + "\n"

    def vod_playlist(self, segments):
        lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-PLAYLIST-TYPE:VOD",
                 "#EXT-X-TARGETDURATION:%d" % max(1, round(max(d for _, d in segments))),
                 "#EXT-X-MEDIA-SEQUENCE:0"]
        for seq, (_, duration) in enumerate(segments):
            lines.append("#EXTINF:%.3f," % duration)
            lines.append("%d.ts" % seq)
        lines.append("#EXT-X-ENDLIST")
        return "\n".join(lines) + "\n"

    # --- control --------------------------------------------------------------------------

    def serve_control(self, name, query):
        self.control = True
        # The control connection is the test's own; it must not show up in the log.
        with self.server.lock:
            self.server.open_sockets.pop(self.conn_id, None)
        self.server.log.forget_connection(self.conn_id)
        if name == "_log":
            body = json.dumps(self.server.log.snapshot()).encode()
        elif name == "_drop":
            seconds = float(query.get("seconds", ["0"])[0])
            how = query.get("how", ["close"])[0]
            body = json.dumps({"dropped": self.server.drop_all(seconds, how)}).encode()
        elif name == "_clear":
            self.server.log.clear()
            body = b"{}"
        elif name == "_flood":
            hostile_server.start_flood(self.server.media, int(query["port"][0]),
                                       float(query.get("seconds", ["10"])[0]))
            body = b"{}"
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def watch_stdin():
    # The test that started us is gone when our stdin closes: do not outlive it.
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--media", required=True, help="folder made by make_test_media.py")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free one")
    parser.add_argument("--exit-on-stdin-eof", action="store_true")
    args = parser.parse_args()

    server = StationServer(("127.0.0.1", args.port), Media(args.media))
    if args.exit_on_stdin_eof:
        threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
