#!/usr/bin/env bash
# Measures the average bit rate of every quality level (-Q 0 to 10) of each
# format with a quality scale, on a small music corpus this script makes
# with sox (repeatable: the same files on every machine). Prints a table and
# the rows of typical rates that engine/OutputFormats.cpp holds for the size
# estimate. Builds first unless QNB_NO_BUILD=1. Figures only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
[ "${QNB_NO_BUILD:-0}" = 1 ] || bash "$root/scripts/build.sh"
cli="$build/app/quenbrel-cli"
command -v sox >/dev/null || { echo "quality-rates: sox is missing (run scripts/setup.sh --tests)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=20

# Three kinds of music, 44.1 kHz stereo: a plucked band over noise
# (drums-like), sustained chords, and a bright lead over a bass line.
mkdir "$work/corpus"
sox -R -n -r 44100 -c 2 "$work/corpus/band.wav" \
  synth $seconds pluck C3 pluck E3 pluck G3 pluck C4 pinknoise \
  tremolo 4 60 vol 0.8
sox -R -n -r 44100 -c 2 "$work/corpus/chords.wav" \
  synth $seconds sine A3 sine C#4 sine E4 sine A4 tremolo 5 40 vol 0.7
sox -R -n -r 44100 -c 2 "$work/corpus/lead.wav" \
  synth $seconds sawtooth 110-880 square 55 brownnoise vol 0.5 \
  lowpass 6000

corpus_seconds=$((3 * seconds))
printf '%-6s' format
for q in $(seq 0 10); do printf '%6s' "Q$q"; done
echo "   (average kbit/s over the corpus)"
rows=""
for format in mp3 ogg aac m4a opus; do
  printf '%-6s' "$format"
  line=""
  for q in $(seq 0 10); do
    rm -rf "$work/out"
    "$cli" -q -f "$format" -Q "$q" -o "$work/out" "$work/corpus" >/dev/null
    bytes=$(find "$work/out" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
    kbps=$((bytes * 8 / corpus_seconds / 1000))
    printf '%6s' "$kbps"
    line+="${line:+, }$kbps"
  done
  echo
  rows+="$format: {$line}"$'\n'
done
echo
echo "Typical rates for engine/OutputFormats.cpp:"
printf '%s' "$rows"
