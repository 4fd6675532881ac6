#!/usr/bin/env python3
"""Makes the stations the desktop benchmark plays, with ffmpeg.

  make_desktop_media.py OUTDIR

Each folder of OUTDIR is media for tests/support/stream_server.py (live.ts, hls/, media.json):
  broadcast/  the 720p25 channel of bench/player/make_bench_media.py (testsrc2, H.264 3 Mbit/s
              + AAC, a key frame every 2 s), for the CPU figures
  red/ blue/  20 s of 720p25 H.264 + AAC whose every pixel is clearly red or clearly blue over a
              moving test picture, a key frame every 2 s, and the same cut into 2 s HLS segments:
              two channels a screen reader tells apart at a glance, for the channel changes
Nothing is redone when OUTDIR/done.json of this version is already there.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "player"))
import make_bench_media  # noqa: E402

VERSION = 1
SECONDS = 20
GOP_FRAMES = 50
SEGMENT_SECONDS = 2
# Red or blue at least half bright, the other two colours at most a quarter: no pixel of one
# channel passes for the other.
TINTS = {
    "red": "lutrgb=r='128+val/2':g='val/4':b='val/4'",
    "blue": "lutrgb=r='val/4':g='val/4':b='128+val/2'",
}


def ffmpeg(args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + args, check=True)


def cut_hls(folder):
    hls = os.path.join(folder, "hls")
    os.makedirs(hls)
    playlist = os.path.join(hls, "all.m3u8")
    ffmpeg(["-i", os.path.join(folder, "live.ts"), "-c", "copy", "-f", "hls",
            "-hls_time", str(SEGMENT_SECONDS), "-hls_list_size", "0",
            "-hls_playlist_type", "vod", "-hls_segment_filename",
            os.path.join(hls, "seg%03d.ts"), playlist])
    with open(playlist, encoding="utf-8") as f:
        durations = [float(m.group(1)) for m in re.finditer(r"#EXTINF:([0-9.]+)", f.read())]
    return [{"file": "hls/seg%03d.ts" % i, "duration": d} for i, d in enumerate(durations)]


def describe(folder, segments):
    with open(os.path.join(folder, "media.json"), "w", encoding="utf-8") as f:
        json.dump({"live_ts": {"file": "live.ts", "duration": SECONDS},
                   "hls": {"segments": segments}}, f, indent=1)


def make_tinted(folder, tint):
    os.makedirs(folder)
    ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25,format=rgb24," + tint,
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
            "-map", "0:v", "-map", "1:a", "-t", str(SECONDS),
            "-c:v", "libx264", "-preset", "veryfast", "-b:v", "3M", "-maxrate", "3M",
            "-bufsize", "3M", "-pix_fmt", "yuv420p",
            "-g", str(GOP_FRAMES), "-keyint_min", str(GOP_FRAMES), "-sc_threshold", "0",
            "-c:a", "aac", "-b:a", "128k", "-f", "mpegts", os.path.join(folder, "live.ts")])
    describe(folder, cut_hls(folder))


def make_broadcast(folder):
    os.makedirs(folder)
    make_bench_media.make_stream(os.path.join(folder, "live.ts"),
                                 **make_bench_media.STREAMS["720p.ts"])
    describe(folder, cut_hls(folder))


def up_to_date(outdir):
    try:
        with open(os.path.join(outdir, "done.json"), encoding="utf-8") as f:
            return json.load(f).get("version") == VERSION
    except (OSError, ValueError):
        return False


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_desktop_media.py OUTDIR")
    outdir = os.path.abspath(sys.argv[1])
    if up_to_date(outdir):
        return
    if not shutil.which("ffmpeg"):
        sys.exit("make_desktop_media.py: ffmpeg is not installed")
    parent = os.path.dirname(outdir)
    os.makedirs(parent, exist_ok=True)
    # Built aside and moved in whole, so a run that dies half-way leaves nothing that looks done.
    work = tempfile.mkdtemp(prefix=".desktop-media-", dir=parent)
    os.chmod(work, 0o755)
    try:
        print("making the broadcast channel", flush=True)
        make_broadcast(os.path.join(work, "broadcast"))
        for name, tint in TINTS.items():
            print("making the %s channel" % name, flush=True)
            make_tinted(os.path.join(work, name), tint)
        with open(os.path.join(work, "done.json"), "w", encoding="utf-8") as f:
            json.dump({"version": VERSION}, f)
        shutil.rmtree(outdir, ignore_errors=True)
        os.rename(work, outdir)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
