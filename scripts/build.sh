#!/usr/bin/env bash
# Configures with the "release" preset (CMakePresets.json) and builds into
# build/ (or $QNB_BUILD_DIR); extra arguments go to cmake.
#   build.sh --programs [ARGS]   only the two programs and what they load at
#                                run time (profiles, help): no tests, no benchmarks
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
targets=()
if [ "${1:-}" = --programs ]; then
  shift
  set -- -DQNB_BUILD_TESTS=OFF "$@"
  targets=(--target quenbrel-cli quenbrel quenbrel-media)
fi
cmake -S "$root" --preset release -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
