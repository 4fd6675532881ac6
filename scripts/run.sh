#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player on the bundled channel lists.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh" --run
BUILD_DIR="$build" bash "$root/scripts/build.sh"
exec "$build/src/app/zentavi" "$@"
