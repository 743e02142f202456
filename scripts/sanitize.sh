#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan
# (or $QNB_ASAN_BUILD_DIR) and runs the conversion tests of the transcoding
# core and of the encoder's tasks (the engine's runs are left to the thread
# sanitizer run, to keep CI short). Any report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_ASAN_BUILD_DIR:-$root/build-asan}
cmake -S "$root" --preset asan -B "$build" >/dev/null
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
cmake --build "$build" -j"$jobs" --target qnb_tests_media

# Leak detection is off: the media libraries keep process-wide allocations of
# their own whose module is unloaded before the report (no stack to judge them).
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
"$build/tests/qnb_tests_media" \
  --gtest_filter='Core*:TaskLifecycle*:EncoderSchedule*:EncoderTask*:*EncoderTaskRefused*:EncoderRelease*:ResultCheck*'
echo "asan+ubsan: no report"
