#!/usr/bin/env bash
# Builds with ThreadSanitizer into build-tsan (or $QNB_TSAN_BUILD_DIR) and runs
# the threading tests: task life cycle, the encoder's scheduling and events,
# the engine's runs through the real encoder, and the command-line program's
# run driver (in-process, over the encoder double). Any report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" --preset tsan -B "$build" >/dev/null
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
targets=(qnb_tests_media)
[ -n "$(ls "$root"/tests/engine/*.cpp 2>/dev/null)" ] && targets+=(qnb_tests_engine)
targets+=(qnb_tests_cli)
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
filter='TaskLifecycle*:EncoderSchedule*:EncoderTask*:EncoderRelease*:ResultCheck*'
"$build/tests/qnb_tests_media" --gtest_filter="$filter"
if [ -x "$build/tests/qnb_tests_engine" ]; then
  "$build/tests/qnb_tests_engine" --gtest_filter='*EngineEncoder*:EngineTest*:*VerifiedFormat*:ResultOptions*'
fi
"$build/tests/qnb_tests_cli" --gtest_filter='CliRun*'
echo "tsan: no report"
