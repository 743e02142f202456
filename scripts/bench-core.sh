#!/usr/bin/env bash
# Speed of the transcoding core against Debian's encoders on this machine:
# one 3-minute 44.1 kHz stereo WAV to MP3 at 128 kbit/s (core with
# libmp3lame against lame -b 128) and to OGG (core with libvorbis against
# oggenc -b 128). Prints the CPU times (user + system, GNU time) and the
# ratios core / tool; the target is at most 1.10. Figures only.
# The core's time is given twice: the whole process, and the conversion alone
# (the program loads the libraries once, not per file; the core reports that
# figure itself). For comparison, qnb_bench_floor feeds the same encoder
# through the same library interface with nothing around it (no demuxer,
# decoder or filter graph): what no pipeline can go below.
# Builds first unless QNB_NO_BUILD=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
if [ "${QNB_NO_BUILD:-0}" != 1 ]; then
  cmake -S "$root" --preset release -B "$build" >/dev/null
  cmake --build "$build" -j2 --target qnb_bench_core qnb_bench_floor
fi
core="$build/bench/qnb_bench_core"
floor="$build/bench/qnb_bench_floor"
for tool in "$core" "$floor" /usr/bin/time lame oggenc sox; do
  command -v "$tool" >/dev/null || { echo "bench-core: $tool is missing (run scripts/setup.sh --tests)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 180 sine 300-3000 brownnoise vol 0.5 2>/dev/null

# CPU seconds of a command (best of three, to damp a busy machine); the
# best "conversion-cpu" line the command printed goes to $work/conversion.
cpu() {
  local best="" conv=""
  for _ in 1 2 3; do
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >"$work/log" 2>&1 ||
      { echo "bench-core: failed: $*" >&2; cat "$work/log" >&2; exit 1; }
    best=$(awk -v b="$best" '{ t = $1 + $2; if (b == "" || t < b) b = t; printf "%.2f", b }' "$work/time")
    conv=$(awk -v b="$conv" '$1 == "conversion-cpu" { if (b == "" || $2 < b) b = $2 } END { if (b != "") printf "%.2f", b }' "$work/log")
  done
  echo "$conv" >"$work/conversion"
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

core_mp3=$(cpu "$core" "$work/long.wav" "$work/core.mp3" "-f mp3 -c:a libmp3lame -b:a 128000 -vn")
conv_mp3=$(cat "$work/conversion")
cpu "$floor" "$work/long.wav" "$work/floor.mp3" libmp3lame mp3 128000 >/dev/null
floor_mp3=$(cat "$work/conversion")
lame_mp3=$(cpu lame --quiet -b 128 "$work/long.wav" "$work/lame.mp3")
core_ogg=$(cpu "$core" "$work/long.wav" "$work/core.ogg" "-f ogg -c:a libvorbis -b:a 128000 -vn")
conv_ogg=$(cat "$work/conversion")
cpu "$floor" "$work/long.wav" "$work/floor.ogg" libvorbis ogg 128000 >/dev/null
floor_ogg=$(cat "$work/conversion")
oggenc_ogg=$(cpu oggenc --quiet -b 128 -o "$work/oggenc.ogg" "$work/long.wav")

echo "MP3 128k, 3 min: core ${core_mp3}s, lame ${lame_mp3}s, ratio $(ratio "$core_mp3" "$lame_mp3") (target <= 1.10)"
echo "  conversion alone (libraries loaded): core ${conv_mp3}s, ratio $(ratio "$conv_mp3" "$lame_mp3")"
echo "  encoder interface alone, nothing around it: ${floor_mp3}s, ratio $(ratio "$floor_mp3" "$lame_mp3")"
echo "OGG 128k, 3 min: core ${core_ogg}s, oggenc ${oggenc_ogg}s, ratio $(ratio "$core_ogg" "$oggenc_ogg") (target <= 1.10)"
echo "  conversion alone (libraries loaded): core ${conv_ogg}s, ratio $(ratio "$conv_ogg" "$oggenc_ogg")"
echo "  encoder interface alone, nothing around it: ${floor_ogg}s, ratio $(ratio "$floor_ogg" "$oggenc_ogg")"
