#!/usr/bin/env python3
"""How many threads libavcodec should decode a TV picture with: the mpv command line decoding
H.264 of each size with 1, 2 and the default (0: one per core, plus one) threads.

  decoding_threads.py [ROUNDS]

For each size and thread count, medians of interleaved rounds of:
  first frame   wall time of `mpv --frames=1` (start, open, decode one picture, quit): the
                default's frame threads hold the first picture back until they have each
                started a frame
  decode speed  frames per second decoded as fast as they go (--untimed --vo=null), as a
                multiple of the stream's own rate: below 1 it cannot keep up and drops frames
  CPU           user + system time per second of the stream decoded
Software decoding (--hwdec=no), no sound. The media (testsrc2, x264 veryfast, a key frame a
second, as broadcast) is made once into build/bench-media/threads.
"""
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MEDIA = os.path.join(HERE, "..", "..", "build", "bench-media", "threads")
# Name: (size, rate, bit rate).
STREAMS = {
    "720p25": ("1280x720", 25, "3M"),
    "720p50": ("1280x720", 50, "5M"),
    "1080p25": ("1920x1080", 25, "6M"),
    "1080p50": ("1920x1080", 50, "8M"),
    "2160p25": ("3840x2160", 25, "20M"),
    "2160p50": ("3840x2160", 50, "25M"),
}
SECONDS = 4
THREADS = [1, 2, 0]


def make(name):
    path = os.path.join(MEDIA, name + ".ts")
    if os.path.exists(path):
        return path
    os.makedirs(MEDIA, exist_ok=True)
    size, rate, bitrate = STREAMS[name]
    print("making %s" % name, file=sys.stderr, flush=True)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc2=size=%s:rate=%d" % (size, rate),
                    "-t", str(SECONDS), "-c:v", "libx264", "-preset", "veryfast",
                    "-b:v", bitrate, "-maxrate", bitrate, "-bufsize", bitrate,
                    "-pix_fmt", "yuv420p", "-g", str(rate), "-keyint_min", str(rate),
                    "-sc_threshold", "0", "-f", "mpegts", path + ".part"], check=True)
    os.rename(path + ".part", path)
    return path


def mpv(path, threads, extra):
    """Wall seconds and CPU seconds (user + system) of one mpv run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(["mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null", "--no-audio",
                    "--hwdec=no", "--vd-lavc-threads=%d" % threads] + extra + [path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    paths = {name: make(name) for name in STREAMS}
    first = {(n, t): [] for n in STREAMS for t in THREADS}
    speed = {(n, t): [] for n in STREAMS for t in THREADS}
    cpu = {(n, t): [] for n in STREAMS for t in THREADS}
    for r in range(rounds):
        print("round %d/%d" % (r + 1, rounds), file=sys.stderr, flush=True)
        for name in STREAMS:
            order = THREADS[r % len(THREADS):] + THREADS[:r % len(THREADS)]
            for threads in order:
                wall, _ = mpv(paths[name], threads, ["--frames=1"])
                first[(name, threads)].append(wall * 1000)
                wall, used = mpv(paths[name], threads, ["--untimed"])
                speed[(name, threads)].append(SECONDS / wall)
                cpu[(name, threads)].append(used / SECONDS * 100)
    print("decoding threads, mpv command line, medians of %d interleaved rounds (%d cores)"
          % (rounds, os.cpu_count()))
    print("%-9s %7s %13s %13s %15s" % ("stream", "threads", "first frame", "decode speed",
                                       "CPU, % of core"))
    for name in STREAMS:
        for threads in THREADS:
            key = (name, threads)
            print("%-9s %7s %10.0f ms %12.2fx %15.0f" % (
                name, threads or "default", statistics.median(first[key]),
                statistics.median(speed[key]), statistics.median(cpu[key])))


if __name__ == "__main__":
    main()
