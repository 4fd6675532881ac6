#!/usr/bin/env python3
"""Makes the broadcast-sized media the player's CPU benchmarks play, with ffmpeg.

  make_bench_media.py OUTDIR

OUTDIR receives 20 s MPEG-TS files, H.264 with AAC, as a TV channel sends them:
  720p.ts     1280x720, 25 progressive frames per second
  576i.ts     720x576, 25 interlaced frames (50 fields) per second, top field first
  1080i.ts    1920x1080, 25 interlaced frames per second, top field first
  media.json  what was made; written last, so its presence means "complete"

The interlaced pictures are woven from 50 moving frames per second (tinterlace), so every
moving edge combs unless it is deinterlaced. Nothing is redone when media.json of this version
is already there.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

VERSION = 1
SECONDS = 20

STREAMS = {
    "720p.ts": {"size": "1280x720", "interlaced": False, "bitrate": "3M"},
    "576i.ts": {"size": "720x576", "interlaced": True, "bitrate": "3M"},
    "1080i.ts": {"size": "1920x1080", "interlaced": True, "bitrate": "8M"},
}


def make_stream(path, size, interlaced, bitrate):
    if interlaced:
        picture = "testsrc2=size=%s:rate=50,tinterlace=mode=interleave_top" % size
        # ffmpeg's -top marks the frames top field first; x264 codes the fields in that order.
        coding = ["-top", "1", "-flags", "+ilme+ildct", "-field_order", "tt"]
    else:
        picture = "testsrc2=size=%s:rate=25" % size
        coding = []
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", picture,
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
         "-map", "0:v", "-map", "1:a", "-t", str(SECONDS),
         "-c:v", "libx264", "-preset", "veryfast", "-b:v", bitrate, "-maxrate", bitrate,
         "-bufsize", bitrate, "-pix_fmt", "yuv420p", "-g", "50"] + coding +
        ["-c:a", "aac", "-b:a", "128k", "-f", "mpegts", path],
        check=True)


def up_to_date(outdir):
    try:
        with open(os.path.join(outdir, "media.json"), encoding="utf-8") as f:
            return json.load(f).get("version") == VERSION
    except (OSError, ValueError):
        return False


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_bench_media.py OUTDIR")
    outdir = os.path.abspath(sys.argv[1])
    if up_to_date(outdir):
        return
    if not shutil.which("ffmpeg"):
        sys.exit("make_bench_media.py: ffmpeg is not installed")
    parent = os.path.dirname(outdir)
    os.makedirs(parent, exist_ok=True)
    # Built aside and moved in whole, so a run that dies half-way leaves nothing that looks done.
    work = tempfile.mkdtemp(prefix=".bench-media-", dir=parent)
    os.chmod(work, 0o755)
    try:
        for name, stream in STREAMS.items():
            print("making %s" % name, flush=True)
            make_stream(os.path.join(work, name), **stream)
        with open(os.path.join(work, "media.json"), "w", encoding="utf-8") as f:
            json.dump({"version": VERSION, "seconds": SECONDS, "streams": STREAMS}, f, indent=1)
        shutil.rmtree(outdir, ignore_errors=True)
        os.rename(work, outdir)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
