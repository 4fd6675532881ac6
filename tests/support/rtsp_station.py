#!/usr/bin/env python3
"""An RTSP station on 127.0.0.1 (GStreamer's RTSP server) that offers its RTP over UDP first,
as most cameras and IPTV heads do; TCP interleaving only when the client asks for it.

  rtsp_station.py --media DIR [--udp-only] [--exit-on-stdin-eof]

Serves live.ts of DIR (make_test_media.py) at rtsp://127.0.0.1:<port>/live, paced at real time
and looped. Prints "PORT <n>" once it accepts connections.
"""
import argparse
import os
import socket
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--media", required=True)
    parser.add_argument("--udp-only", action="store_true", help="refuse TCP interleaving")
    parser.add_argument("--exit-on-stdin-eof", action="store_true")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    port = free_port()
    server.set_service(str(port))
    factory = GstRtspServer.RTSPMediaFactory()
    live = os.path.join(os.path.abspath(args.media), "live.ts")
    factory.set_launch("( filesrc location=%s ! tsdemux ! h264parse "
                       "! rtph264pay name=pay0 pt=96 config-interval=1 )" % live)
    factory.set_shared(False)  # each client from the start
    transports = GstRtsp.RTSPLowerTrans.UDP
    if not args.udp_only:
        transports |= GstRtsp.RTSPLowerTrans.TCP
    factory.set_protocols(transports)
    server.get_mount_points().add_factory("/live", factory)
    if server.attach(None) == 0:
        sys.exit("rtsp_station.py: cannot listen on 127.0.0.1:%d" % port)

    loop = GLib.MainLoop()
    if args.exit_on_stdin_eof:
        def watch_stdin():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)
        threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % port, flush=True)
    loop.run()


if __name__ == "__main__":
    main()
