#!/usr/bin/env bash
# Installs what is missing, builds, checks the sources' format and runs every test with CTest.
# The window and player tests need an X server with OpenGL: they run inside a private Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
BUILD_DIR="$build" bash "$root/scripts/build.sh"
cmake --build "$build" --target format-check
cd "$build"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --output-on-failure --timeout 900 "$@"
