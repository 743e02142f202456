#!/usr/bin/env bash
# Builds the option-layer fuzz target with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   QNB_FUZZ_SECONDS   run time in seconds (default 60)
#   QNB_FUZZ_BUILD_DIR build folder (default build-fuzz)
# Exit status: 0 when no input crashed, leaked or hung; crash inputs are kept
# in the build folder's fuzz-artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${QNB_FUZZ_SECONDS:-60}

cmake -S "$root" --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target qnb_fuzz_options -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/fuzz-artifacts"
cp "$root"/tests/fuzz/seeds/* "$work/corpus/"
# Options such as -progress may create files: run in a scratch folder.
cd "$work"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  "$build/tests/fuzz/qnb_fuzz_options" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/" corpus
