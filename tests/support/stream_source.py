#!/usr/bin/env python3
"""Live sources beside the HTTP station, each on 127.0.0.1 only, for the player's tests.

  stream_source.py KIND --media DIR

KIND is one of
  udp        MPEG-TS in UDP datagrams to a loopback port (ffmpeg)
  multicast  the same to a multicast group, sent and joined on the loopback interface (ffmpeg)
  rtp        MPEG-TS over RTP to a loopback port (ffmpeg)
  rtsp       an RTSP server (GStreamer's, from Debian's python3-gi) with H.264 and AAC in RTP,
             over UDP or interleaved TCP
  rtmp       an RTMP server (nginx's module) that ffmpeg publishes to

DIR is made by make_test_media.py; every source plays live.ts, looped where it can be. Once the
source can be played, the script prints "URL <address>" on a line of its own. It runs until its
standard input closes (the test is over) and then ends whatever it started.
"""
import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"
START_TIMEOUT_SECONDS = 20
PUBLISHED_US = 1500000


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind((LOOPBACK, 0))
        return s.getsockname()[1]


def end_with_parent():
    # A test killed outright must not leave senders or servers behind.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Children:
    def __init__(self):
        self.processes = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, preexec_fn=end_with_parent,
                                   **kwargs)
        self.processes.append(process)
        return process

    def stop(self):
        # Last started first: a publisher goes before its server.
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def ffmpeg_sender(live_ts, output_format, address, options=()):
    # -re paces the file at real time; it loops for as long as the test needs.
    return ["ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-re",
            "-stream_loop", "-1", "-i", live_ts, "-c", "copy", "-f", output_format, *options,
            address]


def wait_for_port(port, process, what):
    deadline = time.monotonic() + START_TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        if process.poll() is not None:
            sys.exit("%s ended at start" % what)
        try:
            socket.create_connection((LOOPBACK, port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    sys.exit("%s did not start" % what)


def start_datagrams(kind, live_ts, children):
    port = free_port(socket.SOCK_DGRAM)
    if kind == "multicast":
        # A group of its own per run: tests running side by side must not hear each other.
        group = "239.255.%d.%d" % (os.getpid() % 250 + 1, port % 250 + 1)
        target = "udp://%s:%d?ttl=1&localaddr=%s&pkt_size=1316" % (group, port, LOOPBACK)
        url = "udp://@%s:%d?localaddr=%s" % (group, port, LOOPBACK)
        children.start(ffmpeg_sender(live_ts, "mpegts", target))
    elif kind == "rtp":
        url = "rtp://%s:%d" % (LOOPBACK, port)
        children.start(ffmpeg_sender(live_ts, "rtp_mpegts", url))
    else:
        url = "udp://%s:%d" % (LOOPBACK, port)
        children.start(ffmpeg_sender(live_ts, "mpegts", url + "?pkt_size=1316"))
    return url


def start_rtmp(live_ts, children, workdir):
    module = "/usr/lib/nginx/modules/ngx_rtmp_module.so"
    if not shutil.which("nginx") or not os.path.exists(module):
        sys.exit("nginx with its RTMP module is not installed")
    port = free_port()
    config = os.path.join(workdir, "nginx.conf")
    with open(config, "w", encoding="utf-8") as f:
        # One process in the foreground, every path in the work folder: runs as any user,
        # root included, beside a system nginx.
        f.write("""load_module %(module)s;
daemon off;
master_process off;
pid %(dir)s/nginx.pid;
error_log %(dir)s/error.log warn;
events { worker_connections 64; }
rtmp {
    server {
        listen %(host)s:%(port)d;
        application live {
            live on;
            wait_key on;
            wait_video on;
        }
    }
}
""" % {"module": module, "dir": workdir, "host": LOOPBACK, "port": port})
    server = children.start(["nginx", "-p", workdir, "-e", os.path.join(workdir, "error.log"),
                             "-c", config])
    wait_for_port(port, server, "nginx")
    url = "rtmp://%s:%d/live/channel" % (LOOPBACK, port)
    publisher = children.start(ffmpeg_sender(live_ts, "flv", url, ["-progress", "pipe:1"]),
                               stdout=subprocess.PIPE, text=True)
    # On the air once the sound has started too (0.7 s after the picture in live.ts), as a
    # channel a viewer tunes to is.
    for line in publisher.stdout:
        key, _, value = line.strip().partition("=")
        if key == "out_time_us" and value.isdigit() and int(value) >= PUBLISHED_US:
            threading.Thread(target=publisher.stdout.read, daemon=True).start()
            return url
    sys.exit("ffmpeg could not publish to nginx")


def start_rtsp(live_ts):
    import gi
    gi.require_version("Gst", "1.0")
    gi.require_version("GstRtspServer", "1.0")
    from gi.repository import GLib, Gst, GstRtspServer

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(LOOPBACK)
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    # The file's own timestamps pace it; each client gets it from the start.
    factory.set_launch(
        "( filesrc location=%s ! tsdemux name=demux "
        "demux. ! queue ! h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96 "
        "demux. ! queue ! aacparse ! rtpmp4gpay name=pay1 pt=97 )" % live_ts)
    server.get_mount_points().add_factory("/channel", factory)
    if server.attach(None) == 0:
        sys.exit("the RTSP server could not listen")
    loop = GLib.MainLoop()
    url = "rtsp://%s:%d/channel" % (LOOPBACK, server.get_bound_port())
    return url, loop


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kind", choices=["udp", "multicast", "rtp", "rtsp", "rtmp"])
    parser.add_argument("--media", required=True, help="folder made by make_test_media.py")
    args = parser.parse_args()
    live_ts = os.path.join(os.path.abspath(args.media), "live.ts")

    children = Children()
    workdir = tempfile.mkdtemp(prefix="zentavi-source-")
    loop = None
    try:
        if args.kind == "rtsp":
            url, loop = start_rtsp(live_ts)
        elif args.kind == "rtmp":
            url = start_rtmp(live_ts, children, workdir)
        else:
            url = start_datagrams(args.kind, live_ts, children)
        if loop:
            threading.Thread(target=loop.run, daemon=True).start()
        print("URL %s" % url, flush=True)
        while sys.stdin.buffer.read(4096):
            pass
        if loop:
            loop.quit()
    finally:
        children.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    main()
