#!/usr/bin/env bash
# Builds the Debian package into build/ (or $BUILD_DIR); installs nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
BUILD_DIR="$build" bash "$root/scripts/build.sh"
cd "$build"
cpack -G DEB
