#!/usr/bin/env python3
"""Makes the stations the desktop benchmark plays, with ffmpeg.

  make_desktop_media.py OUTDIR [SET...]

Each folder of OUTDIR is media for tests/support/stream_server.py (media.json and what it names).
The sets (all of them when none is named):
  channels
    broadcast/  the 720p25 channel of make_bench_media.py (testsrc2, H.264 3 Mbit/s
                + AAC, a key frame every 2 s), for the CPU figures
    broadcast1080/
                the same at 1080p25, H.264 6 Mbit/s
    red/ blue/  20 s of 720p25 H.264 + AAC whose every pixel is clearly red or clearly blue over a
                moving test picture, a key frame every 2 s, and the same cut into 2 s HLS
                segments: two channels a screen reader tells apart at a glance, for the channel
                changes
  heavy
    subtitles/  60 s of MKV: a grey 1080p25 H.264 picture, AAC, and a default ASS subtitle track
                of 128 events on screen at once, each blurred (blur, be), bordered, shadowed and
                turning all the time, so libass draws every one of them anew for every frame
                (about a second a frame at the window's picture size); all of them green, which
                nothing else in the picture is
    uhd/        16 s of 3840x2160 H.264 at 50 frames per second, 25 Mbit/s + AAC, a key frame
                every 2 s (MPEG-TS)
Nothing is redone for a set whose OUTDIR/<set>.json of this version is already there.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import make_bench_media

SECONDS = 20
GOP_FRAMES = 50
SEGMENT_SECONDS = 2
# Red or blue at least half bright, the other two colours at most a quarter: no pixel of one
# channel passes for the other.
TINTS = {
    "red": "lutrgb=r='128+val/2':g='val/4':b='val/4'",
    "blue": "lutrgb=r='val/4':g='val/4':b='128+val/2'",
}
SUBTITLED_SECONDS = 60
SUBTITLE_COLUMNS, SUBTITLE_ROWS = 16, 8
UHD_SECONDS = 16
# The CPU figures' channels: folder, make_bench_media.make_stream's arguments.
BROADCASTS = {
    "broadcast": make_bench_media.STREAMS["720p.ts"],
    "broadcast1080": {"size": "1920x1080", "interlaced": False, "bitrate": "6M"},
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


def describe(folder, segments, live="live.ts", seconds=SECONDS):
    with open(os.path.join(folder, "media.json"), "w", encoding="utf-8") as f:
        json.dump({"live_ts": {"file": live, "duration": seconds},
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


def make_broadcast(folder, stream):
    os.makedirs(folder)
    make_bench_media.make_stream(os.path.join(folder, "live.ts"), **stream)
    describe(folder, cut_hls(folder))


def make_channels(work):
    for name, stream in BROADCASTS.items():
        print("making the %s channel" % name, flush=True)
        make_broadcast(os.path.join(work, name), stream)
    for name, tint in TINTS.items():
        print("making the %s channel" % name, flush=True)
        make_tinted(os.path.join(work, name), tint)


def heavy_subtitles():
    """An ASS script whose events all show for the whole stream, each costly to draw anew."""
    lines = ["[Script Info]", "ScriptType: v4.00+", "PlayResX: 1920", "PlayResY: 1080",
             "WrapStyle: 2", "ScaledBorderAndShadow: yes", "",
             "[V4+ Styles]",
             "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
             "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
             "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding",
             # Green text, darker green border and shadow (colours are &HAABBGGRR).
             "Style: Heavy,DejaVu Sans,260,&H0000FF00,&H0000FF00,&H00008000,&H80004000,"
             "-1,0,0,0,100,100,0,0,1,12,6,5,0,0,0,1", "",
             "[Events]",
             "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"]
    end = "0:%02d:%02d.00" % (SUBTITLED_SECONDS // 60, SUBTITLED_SECONDS % 60)
    ms = SUBTITLED_SECONDS * 1000
    for row in range(SUBTITLE_ROWS):
        for column in range(SUBTITLE_COLUMNS):
            i = row * SUBTITLE_COLUMNS + column
            x = int((column + 0.5) * 1920 / SUBTITLE_COLUMNS)
            y = int((row + 0.5) * 1080 / SUBTITLE_ROWS)
            # Half a turn to a turn and a half a second, every other one the other way; the blur
            # grows too, so no bitmap of one frame serves another. Turned in the picture's plane
            # only: turned in depth (frx, fry), some frames cost libass minutes and gigabytes.
            degrees = (1 if i % 2 else -1) * 360 * SUBTITLED_SECONDS * (1 + i % 3) // 2
            tags = ("\\pos(%d,%d)\\blur80\\be127\\bord40\\shad20\\t(0,%d,\\frz%d\\blur100)"
                    % (x, y, ms, degrees))
            lines.append("Dialogue: %d,0:00:00.00,%s,Heavy,,0,0,0,,{%s}Heavy subtitles %02d"
                         % (i % 4, end, tags, i))
    return "\n".join(lines) + "\n"


def make_subtitled(folder):
    os.makedirs(folder)
    script = os.path.join(folder, "heavy.ass")
    with open(script, "w", encoding="utf-8") as f:
        f.write(heavy_subtitles())
    # Grey picture: the green of the subtitles shows whether they are drawn.
    ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25,hue=s=0",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
            "-i", script, "-map", "0:v", "-map", "1:a", "-map", "2:s",
            "-t", str(SUBTITLED_SECONDS),
            "-c:v", "libx264", "-preset", "veryfast", "-b:v", "6M", "-maxrate", "6M",
            "-bufsize", "6M", "-pix_fmt", "yuv420p",
            "-g", str(GOP_FRAMES), "-keyint_min", str(GOP_FRAMES), "-sc_threshold", "0",
            "-c:a", "aac", "-b:a", "128k", "-c:s", "ass", "-disposition:s:0", "default",
            "-f", "matroska", os.path.join(folder, "live.mkv")])
    os.remove(script)
    # Served live: the station sends it once through at its own pace (a round ends before the
    # loop would start it over).
    describe(folder, [], live="live.mkv", seconds=SUBTITLED_SECONDS)


def make_uhd(folder):
    os.makedirs(folder)
    ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=50",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
            "-map", "0:v", "-map", "1:a", "-t", str(UHD_SECONDS),
            "-c:v", "libx264", "-preset", "veryfast", "-b:v", "25M", "-maxrate", "25M",
            "-bufsize", "25M", "-pix_fmt", "yuv420p",
            "-g", "100", "-keyint_min", "100", "-sc_threshold", "0",
            "-c:a", "aac", "-b:a", "128k", "-f", "mpegts", os.path.join(folder, "live.ts")])
    describe(folder, [], seconds=UHD_SECONDS)


def make_heavy(work):
    print("making the subtitled channel", flush=True)
    make_subtitled(os.path.join(work, "subtitles"))
    print("making the 4K channel (a few minutes)", flush=True)
    make_uhd(os.path.join(work, "uhd"))


# Set: (version, maker, the folders it makes).
SETS = {
    "channels": (2, make_channels, list(BROADCASTS) + ["red", "blue"]),
    "heavy": (1, make_heavy, ["subtitles", "uhd"]),
}


def up_to_date(outdir, name):
    try:
        with open(os.path.join(outdir, name + ".json"), encoding="utf-8") as f:
            return json.load(f).get("version") == SETS[name][0]
    except (OSError, ValueError):
        return False


def make_set(outdir, name):
    version, maker, folders = SETS[name]
    os.makedirs(outdir, exist_ok=True)
    # Built aside and moved in whole, so a run that dies half-way leaves nothing that looks done.
    work = tempfile.mkdtemp(prefix=".%s-" % name, dir=outdir)
    os.chmod(work, 0o755)
    try:
        maker(work)
        for folder in folders:
            shutil.rmtree(os.path.join(outdir, folder), ignore_errors=True)
            os.rename(os.path.join(work, folder), os.path.join(outdir, folder))
        with open(os.path.join(outdir, name + ".json"), "w", encoding="utf-8") as f:
            json.dump({"version": version}, f)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 2 or any(name not in SETS for name in sys.argv[2:]):
        sys.exit("usage: make_desktop_media.py OUTDIR [%s...]" % "|".join(SETS))
    outdir = os.path.abspath(sys.argv[1])
    names = [name for name in (sys.argv[2:] or SETS) if not up_to_date(outdir, name)]
    if names and not shutil.which("ffmpeg"):
        sys.exit("make_desktop_media.py: ffmpeg is not installed")
    for name in names:
        make_set(outdir, name)


if __name__ == "__main__":
    main()
