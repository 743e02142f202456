#!/usr/bin/env bash
# Configures with the "release" preset (CMakePresets.json) and builds into
# build/ (or $QNB_BUILD_DIR); extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
cmake -S "$root" --preset release -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
