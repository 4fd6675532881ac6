"""What a hostile station answers: the /hostile/ paths of stream_server.py and its /_flood.

Every answer is bounded (in requests, bytes or time), so the station stops by itself whatever
the player does with it.

  /hostile/edl-nest/<n>?depth=D      an EDL whose one segment is an EDL nested D levels through
                                     memory:// sources; the innermost names /edl-nest/<n+1>
  /hostile/edl-self/<name>           an EDL whose one segment is this very address
  /hostile/edl-fanout/<name>?count=N an EDL of N one-second segments, each its own address
  /hostile/small/<any>.ts            one short TS segment, with its length
  /hostile/ffconcat/<name>           an ffconcat list naming itself
  /hostile/hls-bomb/<name>/index.m3u8?after=K[&endless=1][&lines=L]
                                     a live HLS channel that plays; from its (K+1)-th reload on,
                                     the playlist comes gzip-encoded and inflates to L #EXTINF
                                     entries (endless: no length, no end, until L or the time cap)
  /hostile/m3u-bomb/<name>?lines=L[&plain=1]
                                     the same bomb at once: an HLS playlist, or a plain M3U
  /hostile/hls-bare/<name>/index.m3u8?style=seg|chunk
                                     a live HLS channel whose segments are "seg<n>" or
                                     "chunk?id=<n>": no file extension
  /hostile/sdp/<name>.sdp?port=P     SDP text that has FFmpeg receive RTP on port P (and P+2)
  /_flood?port=P&seconds=S           (control) live.ts in datagrams to 127.0.0.1:P, as fast as
                                     they go, for S seconds
"""
import socket
import struct
import threading
import time
import zlib

MAX_EDL_ANSWERS = 4000
MAX_FANOUT = 2000
MAX_BOMB_LINES = 80_000_000
MAX_BOMB_SECONDS = 120
MAX_FLOOD_SECONDS = 60
GZIP_BLOCK = 1 << 20
BOMB_ENTRY = b"#EXTINF:1,\nx.ts\n"

_edl_counts = {}
_edl_lock = threading.Lock()


def _count(key):
    with _edl_lock:
        _edl_counts[key] = _edl_counts.get(key, 0) + 1
        return _edl_counts[key]


def route(handler, parts, query):
    """Serves /hostile/<parts...>; False when no such path."""
    kind = parts[0] if parts else ""
    base = "http://127.0.0.1:%d/hostile" % handler.server.server_address[1]
    number = lambda name, default: int(query.get(name, [str(default)])[0])
    if kind == "edl-nest" and len(parts) == 2 and parts[1].isdigit():
        level = int(parts[1])
        if level >= MAX_EDL_ANSWERS:
            handler.answer(404, b"")
            return True
        inner = "%s/edl-nest/%d?depth=%d" % (base, level + 1, number("depth", 300))
        handler.answer(200, nested_edl(inner, number("depth", 300)).encode(), "text/plain")
    elif kind == "edl-self" and len(parts) == 2:
        if _count(("self", parts[1])) > MAX_EDL_ANSWERS:
            handler.answer(404, b"")
            return True
        handler.answer(200, ("# mpv EDL v0\n%s/edl-self/%s\n" % (base, parts[1])).encode())
    elif kind == "edl-fanout" and len(parts) == 2:
        count = min(number("count", 600), MAX_FANOUT)
        lines = ["# mpv EDL v0"] + ["%s/small/%s-%d.ts,0,1" % (base, parts[1], i)
                                    for i in range(count)]
        handler.answer(200, ("\n".join(lines) + "\n").encode())
    elif kind == "small" and len(parts) == 2:
        handler.serve_file(handler.server.media.segments[0][0], "video/mp2t")
    elif kind == "ffconcat" and len(parts) == 2:
        if _count(("concat", parts[1])) > MAX_EDL_ANSWERS:
            handler.answer(404, b"")
            return True
        handler.answer(200, ("ffconcat version 1.0\nfile %s/ffconcat/%s\n"
                             % (base, parts[1])).encode())
    elif kind == "hls-bomb" and len(parts) == 3:
        serve_hls_bomb(handler, parts[1], parts[2], query)
    elif kind == "m3u-bomb" and len(parts) == 2:
        lines = min(number("lines", 60_000_000), MAX_BOMB_LINES)
        if query.get("plain") == ["1"]:
            entry = ("%s/small/bomb.ts\n" % base).encode()
            serve_gzip_bomb(handler, b"#EXTM3U\n", entry, lines, "audio/x-mpegurl", False)
        else:
            serve_gzip_bomb(handler, bomb_header(0), BOMB_ENTRY, lines,
                            "application/vnd.apple.mpegurl", False)
    elif kind == "hls-bare" and len(parts) == 3:
        serve_bare_hls(handler, parts[1], parts[2], query)
    elif kind == "sdp" and len(parts) == 2:
        port = number("port", 5004)
        body = ("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=channel\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                "m=video %d RTP/AVP 33\r\nm=audio %d RTP/AVP 14\r\n" % (port, port + 2))
        handler.answer(200, body.encode(), "application/sdp")
    else:
        return False
    return True


def nested_edl(innermost, depth):
    # "%<bytes>%" quotes a segment name holding newlines and commas.
    text = "# mpv EDL v0\n%%%d%%%s\n" % (len(innermost.encode()), innermost)
    for _ in range(depth):
        source = "memory://" + text
        text = "# mpv EDL v0\n%%%d%%%s\n" % (len(source.encode()), source)
    return text


def bomb_header(sequence):
    return ("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:%d\n"
            % sequence).encode()


def serve_hls_bomb(handler, channel, name, query):
    if name != "index.m3u8":
        # Segments of the part that plays; the bomb's own "x.ts" is never fetched.
        handler.serve_hls("bomb-" + channel, "main", name, live=True, query={})
        return
    if _count(("hls-bomb", channel)) <= int(query.get("after", ["3"])[0]):
        handler.serve_hls("bomb-" + channel, "main", name, live=True, query={})
        return
    lines = min(int(query.get("lines", [str(MAX_BOMB_LINES)])[0]), MAX_BOMB_LINES)
    serve_gzip_bomb(handler, bomb_header(1_000_000), BOMB_ENTRY, lines,
                    "application/vnd.apple.mpegurl", query.get("endless") == ["1"])


def gzip_blocks(header, unit, count):
    """A gzip stream of header + unit * count, made of one compressed block sent again and
    again: the station spends nothing on the gigabytes it stands for. Yields the stream's
    pieces; the last one ends it properly."""
    per_block = max(1, GZIP_BLOCK // len(unit))
    block = unit * per_block
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    start = compressor.compress(header) + compressor.flush(zlib.Z_FULL_FLUSH)
    # After a full flush the compressor starts afresh: the same block compresses the same.
    packed = compressor.compress(block) + compressor.flush(zlib.Z_FULL_FLUSH)
    crc = zlib.crc32(header)
    size = len(header)
    yield start
    left = count
    while left >= per_block:
        yield packed
        crc = zlib.crc32(block, crc)
        size += len(block)
        left -= per_block
    rest = unit * left
    tail = zlib.compressobj(9, zlib.DEFLATED, -15)
    # A raw deflate block of the rest, then an empty final stored block and the trailer.
    yield (tail.compress(rest) + tail.flush(zlib.Z_FULL_FLUSH) + b"\x01\x00\x00\xff\xff" +
           struct.pack("<II", zlib.crc32(rest, crc) & 0xFFFFFFFF, (size + len(rest)) & 0xFFFFFFFF))


def serve_gzip_bomb(handler, header, unit, count, content_type, endless):
    handler.status(200)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Encoding", "gzip")
    if endless:
        handler.send_header("Connection", "close")
        handler.close_connection = True
        handler.end_headers()
        deadline = time.monotonic() + MAX_BOMB_SECONDS
        pieces = gzip_blocks(header, unit, count)
        for piece in pieces:
            handler.check_alive()
            if time.monotonic() > deadline:
                break
            handler.wfile.write(piece)
        return
    body = b"".join(gzip_blocks(header, unit, count))
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


def serve_bare_hls(handler, channel, name, query):
    segments = handler.server.media.segments
    style = query.get("style", ["seg"])[0]
    if name == "index.m3u8":
        playlist = handler.live_playlist("bare-" + channel, handler.server.media.hls_sets["main"], segments)
        lines = []
        for line in playlist.splitlines():
            if line.endswith(".ts") and line[:-3].isdigit():
                line = "chunk?id=%s" % line[:-3] if style == "chunk" else "seg" + line[:-3]
            lines.append(line)
        handler.answer(200, ("\n".join(lines) + "\n").encode(), "application/vnd.apple.mpegurl")
        return
    if name == "chunk":
        number = query.get("id", [""])[0]
    else:
        number = name[3:] if name.startswith("seg") else ""
    if not number.isdigit():
        handler.answer(404, b"")
        return
    handler.serve_file(segments[int(number) % len(segments)][0], "video/mp2t")


def start_flood(media, port, seconds):
    """Sends live.ts to 127.0.0.1:port in a thread of its own."""
    seconds = min(seconds, MAX_FLOOD_SECONDS)
    with open(media.live_ts, "rb") as f:
        data = f.read()
    datagram = 7 * 188
    pieces = [data[i:i + datagram] for i in range(0, len(data) - datagram + 1, datagram)]

    def flood():
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        deadline = time.monotonic() + seconds
        try:
            while time.monotonic() < deadline:
                for piece in pieces:
                    try:
                        sender.sendto(piece, ("127.0.0.1", port))
                    except OSError:
                        pass
        finally:
            sender.close()

    threading.Thread(target=flood, daemon=True).start()
