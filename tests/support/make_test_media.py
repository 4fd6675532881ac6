#!/usr/bin/env python3
"""Makes the small media that the player's tests and benchmarks play, with ffmpeg.

  make_test_media.py OUTDIR

OUTDIR receives:
  live.ts     20 s MPEG-TS, 320x240 testsrc2 + 440 Hz sine (AAC); the audio starts 0.7 s after
              the video, as on many broadcast multiplexes, so a probe that gives up early loses it
  hls/        the same picture cut into 1 s segments (seg000.ts ...)
  clip.mp4    a 2 s file, for playing a local file to its end
  interlaced.ts  10 s of 480x272 interlaced H.264 (25 frames, 50 fields per second, top field
              first), woven from 50 frames per second of a picture that scrolls sideways: every
              edge combs unless deinterlaced; small enough to be shown 1:1 in the picture area
  lines.ts    10 s of 480x272 progressive H.264 whose every other line is black: a comb that is
              the picture itself, which a deinterlacer would smear
  film.mkv, film.mp4   8 s of the picture and tone (H.264, AAC); the MP4 has its index first,
              as files served over HTTP do
  hevc.ts, mpeg2.ts, ac3.ts   8 s transport streams with other codecs: HEVC + AAC, MPEG-2 video +
              MPEG audio layer 2 (a standard-definition broadcast), H.264 + AC-3
  film.asf    8 s of Windows Media (WMV 8, WMA 2); mms.asf the same as an MMS-over-HTTP server
              sends it: the header in a $H chunk, then a $D chunk for each packet
  hls-<set>/  the film as further HLS segment sets: low (a 160x120 variant), aes (AES-128
              encrypted, key.bin), fmp4 (CMAF: init.mp4 + .m4s), aac (audio only: ADTS with the ID3
              timestamps of packed audio)
  flash.ts    30 s MPEG-TS test card for sound and picture together: black, white for the first
              three frames of every second, and a 1 kHz tone for exactly as long (H.264 + AAC, at a
              constant multiplex rate, so the station's pacing by bytes keeps real time)
  heavy_subs.mkv  20 s of the live picture with a default ASS subtitle track whose every frame is
              expensive to draw: dozens of overlapping, turning, heavily blurred and outlined
              lines, dark enough to hide the picture wherever they are drawn
  media.json  what was made, with durations; written last, so its presence means "complete"

Nothing is redone when media.json of this version is already there.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

VERSION = 5
LIVE_SECONDS = 20
CLIP_SECONDS = 2
AUDIO_DELAY_SECONDS = 0.7

PICTURE = ["-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25"]
VIDEO_CODEC = ["-c:v", "libx264", "-preset", "veryfast", "-b:v", "300k", "-pix_fmt", "yuv420p",
               # a key frame every second, so a stream can be joined and cut anywhere
               "-g", "25", "-keyint_min", "25", "-sc_threshold", "0"]
AUDIO_CODEC = ["-c:a", "aac", "-b:a", "64k"]
FILM_SECONDS = 8
SMALL_SECONDS = 10
FLASH_SECONDS = 30
FLASH = "lt(mod(t\\,1)\\,0.12)"  # the first 120 ms of every second: three frames at 25 fps
SMALL_SIZE = "480x272"
# Fine detail must survive the coding: the comb tests look at single lines.
SHARP_VIDEO_CODEC = ["-c:v", "libx264", "-preset", "veryfast", "-crf", "12", "-pix_fmt",
                     "yuv420p", "-g", "25"]


def sine(seconds, delay=0.0):
    offset = ["-itsoffset", str(delay)] if delay else []
    return ["-t", str(seconds)] + offset + ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]


def ffmpeg(args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + args, check=True)


def heavy_subtitles(seconds, lines=40):
    header = ("[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
              "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
              "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
              "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
              "Encoding\nStyle: Default,DejaVu Sans,60,&H00101010,&H00101010,&H00000000,"
              "&H00000000,0,0,0,0,100,100,0,0,1,40,10,5,0,0,0,1\n\n"
              "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
              "Text\n")
    end = "0:%02d:%02d.00" % (seconds // 60, seconds % 60)
    events = []
    for i in range(lines):
        # Turning lines are drawn afresh every frame: nothing comes from libass's caches.
        events.append("Dialogue: %d,0:00:00.00,%s,Default,,0,0,0,,{\\pos(%d,%d)\\blur20"
                      "\\be20\\bord%d\\frz%d\\t(\\frz%d)}WWWWWWWW %d"
                      % (i, end, 160 + (i % 5 - 2) * 20, 120 + (i % 7 - 3) * 15, 40 + i % 20,
                         i * 9, i * 9 + 3600, i))
    return header + "\n".join(events) + "\n"


def segment_durations(playlist):
    with open(playlist, encoding="utf-8") as f:
        return [float(m.group(1)) for m in re.finditer(r"#EXTINF:([0-9.]+)", f.read())]


def make(outdir):
    ffmpeg(PICTURE + sine(LIVE_SECONDS, AUDIO_DELAY_SECONDS) +
           ["-map", "0:v", "-map", "1:a", "-t", str(LIVE_SECONDS)] + VIDEO_CODEC + AUDIO_CODEC +
           ["-f", "mpegts", os.path.join(outdir, "live.ts")])

    hls = os.path.join(outdir, "hls")
    os.makedirs(hls)
    ffmpeg(PICTURE + sine(LIVE_SECONDS) + ["-map", "0:v", "-map", "1:a", "-t", str(LIVE_SECONDS)] +
           VIDEO_CODEC + AUDIO_CODEC +
           ["-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_playlist_type", "vod",
            "-hls_segment_filename", os.path.join(hls, "seg%03d.ts"), os.path.join(hls, "all.m3u8")])
    durations = segment_durations(os.path.join(hls, "all.m3u8"))

    ffmpeg(PICTURE + sine(CLIP_SECONDS) + ["-map", "0:v", "-map", "1:a", "-t", str(CLIP_SECONDS)] +
           VIDEO_CODEC + AUDIO_CODEC + [os.path.join(outdir, "clip.mp4")])

    # -top marks the woven frames top field first; x264 codes them as interlaced fields.
    ffmpeg(["-f", "lavfi", "-i",
            "testsrc2=size=%s:rate=50,scroll=horizontal=0.01,tinterlace=mode=interleave_top"
            % SMALL_SIZE,
            "-t", str(SMALL_SECONDS), "-top", "1", "-flags", "+ilme+ildct", "-field_order", "tt"] +
           SHARP_VIDEO_CODEC + ["-an", "-f", "mpegts", os.path.join(outdir, "interlaced.ts")])
    ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=%s:rate=25" % SMALL_SIZE,
            "-t", str(SMALL_SECONDS), "-vf", "geq=lum='if(mod(Y,2),16,lum(X,Y))':cb=128:cr=128"] +
           SHARP_VIDEO_CODEC + ["-an", "-f", "mpegts", os.path.join(outdir, "lines.ts")])

    loops = make_films(outdir)
    make_flash(os.path.join(outdir, "flash.ts"))
    loops["flash.ts"] = FLASH_SECONDS
    subtitles = os.path.join(outdir, "heavy.ass")
    with open(subtitles, "w", encoding="utf-8") as f:
        f.write(heavy_subtitles(LIVE_SECONDS))
    ffmpeg(PICTURE + sine(LIVE_SECONDS) + ["-i", subtitles, "-map", "0:v", "-map", "1:a",
                                           "-map", "2:s", "-t", str(LIVE_SECONDS)] +
           VIDEO_CODEC + AUDIO_CODEC + ["-c:s", "copy", "-disposition:s:0", "default",
                                       os.path.join(outdir, "heavy_subs.mkv")])
    os.remove(subtitles)

    return {
        "version": VERSION,
        "live_ts": {"file": "live.ts", "duration": LIVE_SECONDS},
        "hls": {"segments": [{"file": "hls/seg%03d.ts" % i, "duration": d}
                             for i, d in enumerate(durations)]},
        "clip": {"file": "clip.mp4", "duration": CLIP_SECONDS},
        "interlaced": {"file": "interlaced.ts", "duration": SMALL_SECONDS},
        "lines": {"file": "lines.ts", "duration": SMALL_SECONDS},
        "loops": loops,
        "mms": {"file": "mms.asf", "duration": FILM_SECONDS},
        "hls_sets": make_hls_sets(outdir),
        "heavy_subs": {"file": "heavy_subs.mkv", "duration": LIVE_SECONDS},
    }


def make_films(outdir):
    """The film in the containers and codecs other than H.264 in MPEG-TS; the durations of the
    transport streams, which the station loops."""
    film = os.path.join(outdir, "film.mkv")
    sound = sine(FILM_SECONDS)
    ffmpeg(PICTURE + sound + ["-map", "0:v", "-map", "1:a", "-t", str(FILM_SECONDS)] +
           VIDEO_CODEC + AUDIO_CODEC + [film])
    ffmpeg(["-i", film, "-c", "copy", "-movflags", "+faststart", os.path.join(outdir, "film.mp4")])

    def other_codecs(name, video, audio):
        ffmpeg(PICTURE + sound + ["-map", "0:v", "-map", "1:a", "-t", str(FILM_SECONDS)] +
               video + audio + [os.path.join(outdir, name)])

    other_codecs("hevc.ts", ["-c:v", "libx265", "-preset", "ultrafast", "-b:v", "300k",
                             "-x265-params", "log-level=error:keyint=25:min-keyint=25:scenecut=0"],
                 AUDIO_CODEC)
    other_codecs("mpeg2.ts", ["-c:v", "mpeg2video", "-b:v", "800k", "-g", "12"],
                 ["-c:a", "mp2", "-b:a", "128k"])
    other_codecs("ac3.ts", VIDEO_CODEC, ["-c:a", "ac3", "-b:a", "128k"])
    other_codecs("film.asf", ["-c:v", "wmv2", "-b:v", "500k", "-g", "25"],
                 ["-c:a", "wmav2", "-b:a", "64k"])
    # FFmpeg's asf_stream writes the chunks an MMS-over-HTTP server sends.
    ffmpeg(["-i", os.path.join(outdir, "film.asf"), "-c", "copy", "-f", "asf_stream",
            os.path.join(outdir, "mms.asf")])
    return {name: FILM_SECONDS for name in ("hevc.ts", "mpeg2.ts", "ac3.ts")}


def make_flash(path):
    ffmpeg(["-f", "lavfi", "-i",
            "color=c=black:s=320x240:r=25,drawbox=c=white:t=fill:enable='%s'" % FLASH,
            "-f", "lavfi", "-i",
            "aevalsrc='if(%s\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:c=stereo" % FLASH,
            "-map", "0:v", "-map", "1:a", "-t", str(FLASH_SECONDS)] + VIDEO_CODEC +
           AUDIO_CODEC + ["-f", "mpegts", "-muxrate", "600k", path])


def make_hls_sets(outdir):
    """The film as HLS segment sets; the station serves each as a live window."""
    film = os.path.join(outdir, "film.mkv")

    def segments(folder, playlist):
        with open(playlist, encoding="utf-8") as f:
            files = [line.strip() for line in f if line.strip() and not line.startswith("#")]
        return [{"file": os.path.relpath(os.path.join(folder, name), outdir), "duration": d}
                for name, d in zip(files, segment_durations(playlist))]

    def hls(name, inputs, args, segment="seg%03d.ts"):
        folder = os.path.join(outdir, "hls-" + name)
        os.makedirs(folder, exist_ok=True)
        playlist = os.path.join(folder, "all.m3u8")
        ffmpeg(inputs + args + ["-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                                "-hls_playlist_type", "vod",
                                "-hls_segment_filename", os.path.join(folder, segment), playlist])
        return {"segments": segments(folder, playlist)}

    sets = {}
    sets["low"] = hls("low", ["-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25"] +
                      sine(FILM_SECONDS),
                      ["-map", "0:v", "-map", "1:a", "-t", str(FILM_SECONDS)] + VIDEO_CODEC +
                      ["-b:v", "100k"] + AUDIO_CODEC)

    # One IV for every segment: the live window numbers them differently from the muxer.
    folder = os.path.join(outdir, "hls-aes")
    os.makedirs(folder)
    iv = "0x000102030405060708090a0b0c0d0e0f"
    with open(os.path.join(folder, "key.bin"), "wb") as f:
        f.write(bytes(range(16)))
    keyinfo = os.path.join(outdir, "keyinfo")
    with open(keyinfo, "w", encoding="utf-8") as f:
        f.write("key.bin\n%s\n%s\n" % (os.path.join(folder, "key.bin"), iv[2:]))
    sets["aes"] = hls("aes", ["-i", film], ["-c", "copy", "-hls_key_info_file", keyinfo])
    sets["aes"].update(key="hls-aes/key.bin", iv=iv)
    os.remove(keyinfo)

    sets["fmp4"] = hls("fmp4", ["-i", film],
                       ["-c", "copy", "-hls_segment_type", "fmp4",
                        "-hls_fmp4_init_filename", "init.mp4"], "seg%03d.m4s")
    sets["fmp4"]["map"] = "hls-fmp4/init.mp4"

    # Packed audio: ADTS segments, made by the segment muxer (FFmpeg's HLS muxer cuts only
    # transport streams and fragmented MP4).
    folder = os.path.join(outdir, "hls-aac")
    os.makedirs(folder)
    playlist = os.path.join(folder, "all.m3u8")
    ffmpeg(["-i", film, "-map", "0:a", "-c", "copy", "-f", "segment", "-segment_time", "1",
            "-segment_format", "adts", "-segment_list", playlist, "-segment_list_type", "m3u8",
            os.path.join(folder, "seg%03d.aac")])
    sets["aac"] = {"segments": segments(folder, playlist)}
    stamp_packed_audio(outdir, sets["aac"]["segments"])
    return sets


def stamp_packed_audio(outdir, segments):
    """Puts the ID3 tag with the segment's start time, which packed audio segments carry, in
    front of each ADTS segment: without it the audio has no timestamps."""
    owner = b"com.apple.streaming.transportStreamTimestamp\0"
    samples = 0
    for segment in segments:
        path = os.path.join(outdir, segment["file"])
        with open(path, "rb") as f:
            adts = f.read()
        # In 90 kHz units, as in a transport stream, from 10 s on.
        stamp = 900000 + samples * 90000 // 48000
        body = owner + struct.pack(">Q", stamp)
        frame = b"PRIV" + struct.pack(">I", len(body)) + b"\0\0" + body
        tag = b"ID3\x04\0\0" + struct.pack(">I", len(frame))  # sizes below 128: no syncsafe
        with open(path, "wb") as f:
            f.write(tag + frame + adts)
        samples += 1024 * adts_frames(adts)


def adts_frames(data):
    count = 0
    pos = 0
    while pos + 7 <= len(data) and data[pos] == 0xFF and data[pos + 1] & 0xF0 == 0xF0:
        pos += ((data[pos + 3] & 0x03) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
        count += 1
    return count


def up_to_date(outdir):
    try:
        with open(os.path.join(outdir, "media.json"), encoding="utf-8") as f:
            return json.load(f).get("version") == VERSION
    except (OSError, ValueError):
        return False


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_test_media.py OUTDIR")
    outdir = os.path.abspath(sys.argv[1])
    if up_to_date(outdir):
        return
    if not shutil.which("ffmpeg"):
        sys.exit("make_test_media.py: ffmpeg is not installed")

    # Built aside and moved in whole, so a run that dies half-way or a second run at the same
    # time never leaves a folder that looks complete.
    parent = os.path.dirname(outdir)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".media-", dir=parent)
    os.chmod(work, 0o755)
    try:
        description = make(work)
        with open(os.path.join(work, "media.json"), "w", encoding="utf-8") as f:
            json.dump(description, f, indent=1)
        if up_to_date(outdir):
            return
        shutil.rmtree(outdir, ignore_errors=True)
        os.rename(work, outdir)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
