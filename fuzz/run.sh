#!/usr/bin/env bash
# Builds the channel list, decoder event and guide fuzzers (clang 14: libFuzzer, ASan, UBSan) in a build
# of its own and runs each for a while. Usage: fuzz/run.sh [seconds each, default 180]. Needs clang-14 and
# libclang-rt-14-dev; not part of CI.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-180}"
out="${FUZZ_OUT:-/tmp/zentavi-fuzz}"
mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"

cmake -S "$root" -B "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DZENTAVI_BUILD_FUZZ=ON \
  -DZENTAVI_BUILD_TESTS=OFF -DZENTAVI_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/build" --target channel_list_fuzzer -j2
fuzzer="$out/build/fuzz/channel_list_fuzzer"

# A few small lists to start from: GBK and UTF-8 text, CR LF, end marks, blank lines.
printf 'CCTV-1\r\nhttp://a/1\r\n\r\nCCTV-2\r\nhttp://a/2\r\n' >"$out/seeds/crlf"
printf '\xd6\xd0\xd1\xeb\xd2\xbb\xcc\xa8\nhttp://a/1\n \nB\n' >"$out/seeds/gbk"
printf '\xef\xbb\xbf\xe4\xb8\xad\xe5\xa4\xae\nhttp://a/1\nB\n\nC\n' >"$out/seeds/utf8"
printf 'A\nab\x1acd\n\x1a\nB\nhttp://b\n' >"$out/seeds/endmark"
printf 'A\n\rhttp://a\n\r\x1a\n\rB\n' >"$out/seeds/lfcr-endmark"

UBSAN_OPTIONS=print_stacktrace=1 "$fuzzer" \
  -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -dict="$root/fuzz/channel_list.dict" -artifact_prefix="$out/artifacts/" \
  "$out/corpus" "$out/seeds"

# The player's reader of a decoder's events, from a few honest ones.
mkdir -p "$out/events-corpus" "$out/events-seeds"
cmake --build "$out/build" --target decoder_events_fuzzer -j2
printf '\x01\x00\x00\x00\xff\xfe\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\xd0\x02\x00\x00\x00\x14\x00\x00\x40\x42\x0f\x00\x00\x00\x00\x00' \
  >"$out/events-seeds/ready-frame"
printf '\x01\x00\x00\x00\xff\xfe\x0f\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\xe8\x03\x00\x00\x00\x00\x00\x00' \
  >"$out/events-seeds/ready-sound-mark"
UBSAN_OPTIONS=print_stacktrace=1 "$out/build/fuzz/decoder_events_fuzzer" \
  -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/events-" "$out/events-corpus" "$out/events-seeds"

# The guide: the player's check of a reader's table and the XMLTV reader, from a guide and a table.
mkdir -p "$out/guide-corpus" "$out/guide-seeds"
cmake --build "$out/build" --target guide_fuzzer -j2
printf '\x00<?xml version="1.0"?>\n<tv><channel id="1"><display-name>CCTV1</display-name></channel><programme channel="1" start="20261217190000 +0800" stop="20261217193000 +0800"><title>A &amp; B</title><desc>x\ny</desc></programme><programme channel="HunanTV.cn" start="20261217193000 +0800"><title>Z</title></programme></tv>' \
  >"$out/guide-seeds/guide"
printf '\x01ZGT1\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\xf0\x7e\x23\x6b\x00\x00\x00\x00\x00\x8e\x23\x6b\x00\x00\x00\x00\x01\x00A\x00\x00' \
  >"$out/guide-seeds/table"
UBSAN_OPTIONS=print_stacktrace=1 "$out/build/fuzz/guide_fuzzer" \
  -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/guide-" "$out/guide-corpus" "$out/guide-seeds"
