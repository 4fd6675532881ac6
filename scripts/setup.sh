#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; skips what is present.
# With --run it also installs the desktop's volume control, which the control menu starts; with
# --bench the mpv command line, which the benchmarks measure the player against, and xmllint,
# which the guide benchmark measures the guide reader against.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  # the decoder's system call filter
  libseccomp-dev
  # the format and format-check targets
  clang-format
  qt6-base-dev libqt6opengl6-dev libgl-dev libmpv-dev
  libx11-dev libxss-dev libxext-dev
  # the desktop benchmark's input (XTest)
  libxtst-dev
  libgtest-dev
  # zentavi-import's downloads
  libcurl4-openssl-dev
  # the programme guide: XMLTV read as a stream, .xml.gz guides unpacked
  libexpat1-dev zlib1g-dev
  # the window's shape in device pixels on X11
  libxcb1-dev libxcb-shape0-dev
  # the channel search's Han readings and simplified forms (Unihan)
  unicode-data
  # the artwork tool's scalable icon
  qt6-svg-dev
  # packaging: CPack's dependency scan, zentavi-import's manual page
  dpkg-dev file help2man
  # run: software OpenGL, a Song/Ming face for the Chinese captions
  libgl1-mesa-dri fonts-arphic-uming
  # tests: an X server, input, screenshots, media and a window manager
  xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick ffmpeg python3 openbox
  # tests: the menu entry, metadata and package checkers, a headless Wayland compositor, a
  # certificate for a loopback https server
  desktop-file-utils appstream lintian weston qt6-wayland openssl
  # tests: a private session bus for the screensaver service's stand-in, and a private sound
  # server that shows how the desktop's volume control lists the player's sound and what its
  # sink plays
  dbus-daemon pulseaudio pulseaudio-utils libpulse-dev
  # tests: an RTSP station (GStreamer's RTSP server, from Debian's Python) and an RTMP server
  # (nginx's module)
  python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  nginx libnginx-mod-rtmp
  # tests: what a screen reader sees: the AT-SPI bus and registry, its Python client, and
  # dbus-send to wait for the bus
  at-spi2-core python3-pyatspi dbus-bin
  # tests: a real screen reader, whose logged speech the keyboard test reads
  orca
)

case "${1:-}" in
  --run) packages+=(pavucontrol) ;;
  --bench) packages+=(mpv libxml2-utils) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
