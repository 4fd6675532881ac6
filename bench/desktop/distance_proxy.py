#!/usr/bin/env python3
"""A station far away: a TCP relay on 127.0.0.1 in front of one loopback station that delays
what passes as a long path does, and counts what the player asks of it.

  distance_proxy.py --to PORT [--rtt MS] [--warm]

Prints "PORT <n>" once it accepts connections. A new connection is relayed only one round trip
after it is accepted (the handshake's), and every chunk, each way, arrives half a round trip
after it was sent (in order, no bandwidth limit). --warm leaves out the handshake: what a player
would see if a connection to the host were always open already. Lines on stdin:
  count   answers "COUNT <connections> <requests> <playlists> <keyframe>" for what came since the
          last count: new connections, HTTP requests, requests for .m3u8 playlists, and when the
          first H.264 key frame of an MPEG-TS stream reached the player (CLOCK_MONOTONIC
          seconds, the benchmark's steady clock; 0 when none came)
The relay ends when stdin closes.
"""
import argparse
import asyncio
import re
import sys
import time

REQUEST = re.compile(rb"(?:^|\r\n\r\n)(?:GET|HEAD|POST) (\S+) HTTP/")
# ffmpeg's MPEG-TS muxer puts the first stream (the video here) on this PID.
VIDEO_PID = 0x100


class Counts:
    def __init__(self):
        self.reset()

    def reset(self):
        self.connections = 0
        self.requests = 0
        self.playlists = 0
        self.keyframe = 0.0


def has_keyframe(data):
    """A video packet that starts a frame with the random access flag set (a key frame)."""
    start = 0
    while True:
        i = data.find(b"\x47", start)
        if i < 0 or i + 6 > len(data):
            return False
        start = i + 1
        if i + 188 < len(data) and data[i + 188] != 0x47:
            continue
        pid = ((data[i + 1] & 0x1F) << 8) | data[i + 2]
        if pid != VIDEO_PID or not data[i + 1] & 0x40:
            continue
        if data[i + 3] & 0x20 and data[i + 4] > 0 and data[i + 5] & 0x40:
            return True


async def pipe(reader, writer, delay, counts, upstream):
    """Relays one direction, each chunk delivered `delay` seconds after it was read."""
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            try:
                writer.write(data)
                await writer.drain()
            except (ConnectionError, OSError):
                break
            if not upstream and not counts.keyframe and has_keyframe(data):
                counts.keyframe = time.monotonic()
        try:
            writer.close()
        except (ConnectionError, OSError):
            pass

    delivering = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if upstream:
                for match in REQUEST.finditer(data):
                    counts.requests += 1
                    if match.group(1).split(b"?")[0].endswith(b".m3u8"):
                        counts.playlists += 1
            queue.put_nowait((time.monotonic() + delay, data))
    except (ConnectionError, OSError):
        pass
    queue.put_nowait((0, None))
    await delivering


async def relay(client_reader, client_writer, target, rtt, warm, counts):
    counts.connections += 1
    # The handshake: nothing passes before a round trip.
    if not warm:
        await asyncio.sleep(rtt)
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, server_writer, rtt / 2, counts, True),
                         pipe(server_reader, client_writer, rtt / 2, counts, False))


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--to", type=int, required=True)
    parser.add_argument("--rtt", type=float, default=100)
    parser.add_argument("--warm", action="store_true")
    args = parser.parse_args()
    rtt = args.rtt / 1000
    counts = Counts()
    server = await asyncio.start_server(
        lambda r, w: relay(r, w, args.to, rtt, args.warm, counts), "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    loop = asyncio.get_running_loop()
    stdin = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(stdin), sys.stdin)
    while True:
        line = await stdin.readline()
        if not line:
            break
        if line.strip() == b"count":
            print("COUNT %d %d %d %.6f" % (counts.connections, counts.requests, counts.playlists,
                                           counts.keyframe), flush=True)
            counts.reset()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
