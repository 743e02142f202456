#!/usr/bin/env bash
# Configures with the "release" preset (CMakePresets.json) and builds into
# build/ (or $QNB_BUILD_DIR); extra arguments go to cmake.
#   build.sh --programs [ARGS]   only the two programs and what they load at
#                                run time (profiles, help), with the quicker
#                                "programs" preset: no tests, no benchmarks, no
#                                debug information. A later plain build.sh
#                                reconfigures build/ for everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
preset=release
targets=()
if [ "${1:-}" = --programs ]; then
  shift
  preset=programs
  targets=(--target quenbrel-cli quenbrel quenbrel-media)
fi
cmake -S "$root" --preset "$preset" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
