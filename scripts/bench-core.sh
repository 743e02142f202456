#!/usr/bin/env bash
# Speed of the transcoding core against Debian's encoders on this machine:
# one 3-minute 44.1 kHz stereo WAV to MP3 at 128 kbit/s (core with
# libmp3lame against lame -b 128) and to OGG (core with libvorbis against
# oggenc -b 128). Prints the CPU times (user + system, GNU time) and the
# ratios core / tool; the target is at most 1.10. Figures only.
# Builds first unless QNB_NO_BUILD=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
if [ "${QNB_NO_BUILD:-0}" != 1 ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j2 --target qnb_bench_core
fi
core="$build/bench/qnb_bench_core"
for tool in "$core" /usr/bin/time lame oggenc sox; do
  command -v "$tool" >/dev/null || { echo "bench-core: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 180 sine 300-3000 brownnoise vol 0.5 2>/dev/null

# CPU seconds of a command (best of three, to damp a busy machine).
cpu() {
  local best=""
  for _ in 1 2 3; do
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >"$work/log" 2>&1 ||
      { echo "bench-core: failed: $*" >&2; cat "$work/log" >&2; exit 1; }
    best=$(awk -v b="$best" '{ t = $1 + $2; if (b == "" || t < b) b = t; printf "%.2f", b }' "$work/time")
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

core_mp3=$(cpu "$core" "$work/long.wav" "$work/core.mp3" "-f mp3 -c:a libmp3lame -b:a 128000 -vn")
lame_mp3=$(cpu lame --quiet -b 128 "$work/long.wav" "$work/lame.mp3")
core_ogg=$(cpu "$core" "$work/long.wav" "$work/core.ogg" "-f ogg -c:a libvorbis -b:a 128000 -vn")
oggenc_ogg=$(cpu oggenc --quiet -b 128 -o "$work/oggenc.ogg" "$work/long.wav")

echo "MP3 128k, 3 min: core ${core_mp3}s, lame ${lame_mp3}s, ratio $(ratio "$core_mp3" "$lame_mp3") (target <= 1.10)"
echo "OGG 128k, 3 min: core ${core_ogg}s, oggenc ${oggenc_ogg}s, ratio $(ratio "$core_ogg" "$oggenc_ogg") (target <= 1.10)"
