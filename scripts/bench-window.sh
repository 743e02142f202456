#!/usr/bin/env bash
# Measures the window on a private X display (Xvfb) and prints:
#   1. its CPU use over 30 s idle with ten files listed, in percent of one
#      core (target below 0.5 %);
#   2. the CPU time of a window run of one 3-minute 44.1 kHz stereo WAV to
#      MP3 112 kbit/s against quenbrel-cli on the same file (target at most
#      1.05): the window from Compress All (typed as Ctrl+M) to the end of
#      the run, and its whole process from start to the end of the run,
#      against the whole quenbrel-cli process.
# CPU time is user + system from /proc (the window) and GNU time (the
# command-line program); each figure of case 2 is the least of
# QNB_BENCH_RUNS runs (default 3). Builds first unless QNB_NO_BUILD=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
[ "${QNB_NO_BUILD:-0}" = 1 ] || bash "$root/scripts/build.sh"
work=$(mktemp -d)
cleanup() {
  stop_window 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$root/scripts/lib/window.sh"
cli="$build/app/quenbrel-cli"
for tool in "$cli" /usr/bin/time sox; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (run scripts/setup.sh --tests)" >&2; exit 1; }
done
runs=${QNB_BENCH_RUNS:-3}
idle_seconds=${QNB_IDLE_SECONDS:-30}
least() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (a == "" || b < a) ? b : a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
start_display
private_home

# 1. Idle with ten files.
mkdir -p "$work/ten"
for i in $(seq -w 1 10); do
  sox -n -r 44100 -c 2 -b 16 "$work/ten/f$i.wav" synth 5 sine $((200 + 20 * 10#$i)) vol 0.4 2>/dev/null
done
start_window "$work/idle.log" "$work"/ten/*.wav
wait_report "$work/idle.log" "^files: .*f10\.wav" 60
wait_report "$work/idle.log" "^status: Ready to compress\." 60
sleep 2  # let the start settle
c0=$(window_cpu)
sleep "$idle_seconds"
c1=$(window_cpu)
stop_window
idle=$(awk -v a="$c0" -v b="$c1" -v s="$idle_seconds" 'BEGIN { printf "%.3f", (b - a) / s * 100 }')
echo "1. idle with ten files: ${idle} % of one core over ${idle_seconds} s (target < 0.5 %)"

# 2. One 3-minute WAV, window against command-line program.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 180 sine 300-3000 brownnoise vol 0.5 2>/dev/null
win_run="" win_all="" cli_cpu=""
for ((i = 0; i < runs; i++)); do
  rm -f "$work"/qnb_long.*
  start_window "$work/run.log" "$work/long.wav"
  wait_report "$work/run.log" "^files: .*long\.wav" 60
  choose_mp3
  c0=$(window_cpu)
  press ctrl+m
  wait_report "$work/run.log" "^status: Compressed; ready to compress again\." 300
  c1=$(window_cpu)
  stop_window
  [ -s "$work/qnb_long.mp3" ] || { echo "$0: the window wrote no MP3" >&2; exit 1; }
  win_run=$(least "$win_run" "$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')")
  win_all=$(least "$win_all" "$c1")

  rm -rf "$work/out"
  /usr/bin/time -f '%U %S' -o "$work/time" "$cli" -q -f mp3 -b 112 -o "$work/out" "$work/long.wav"
  cli_cpu=$(least "$cli_cpu" "$(awk '{ print $1 + $2 }' "$work/time")")
done
echo "2. 3-minute WAV to MP3 112 kbit/s: quenbrel-cli ${cli_cpu}s CPU;" \
  "window run ${win_run}s (ratio $(ratio "$win_run" "$cli_cpu")), window process" \
  "${win_all}s (ratio $(ratio "$win_all" "$cli_cpu")) (target <= 1.05)"
