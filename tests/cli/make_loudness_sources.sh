#!/bin/sh
# Writes the sources of the loudness tests into the folder $1: speech at
# -30 LUFS (a talker's syllables: band-limited noise in bursts, the same on
# both channels, as decoders that widen mono to stereo give it), music at
# -8 LUFS (plucked chords over noise, squeezed loud), three album tracks at
# -20, -14 and -26 LUFS, and a near-silent file. The loudness is set with
# sox from loudgain's measurement, so the figures hold whatever sox makes.
# A few seconds each: enough blocks for the gated measurement, and every
# test converts, decodes and measures them more than once.
set -eu
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# set_loudness RAW LUFS RESULT: RESULT is RAW brought to LUFS.
set_loudness() {
  now=$(loudgain -O -q "$1" | awk -F'\t' 'NR == 2 { sub(/ LUFS/, "", $2); print $2 }')
  gain=$(awk -v t="$2" -v n="$now" 'BEGIN { printf "%.2f", t - n }')
  sox -V1 -R "$1" -b 24 "$3" gain "$gain"
}

sox -R -n -r 44100 -c 1 "$tmp/talk.wav" synth 4 pinknoise band 800 600 \
  tremolo 4 90 tremolo 0.7 60 gain -n -14
sox -R "$tmp/talk.wav" "$tmp/speech.wav" remix 1 1
set_loudness "$tmp/speech.wav" -30 "$out/speech.wav"

sox -R -n -r 44100 -c 2 "$tmp/music.wav" synth 4 pluck C3 pluck E3 pluck G3 pinknoise \
  vol 0.5 compand 0.001,0.02 -40,-40,-20,-4,0,-2 10 gain -n -3 2>/dev/null
set_loudness "$tmp/music.wav" -8 "$out/music.wav"

for track in 1:-20:A3 2:-14:C4 3:-26:E3; do
  n=${track%%:*}; rest=${track#*:}; lufs=${rest%%:*}; note=${rest#*:}
  sox -R -n -r 44100 -c 2 "$tmp/track$n.wav" synth 3 pluck "$note" pinknoise vol 0.3 gain -n -6
  set_loudness "$tmp/track$n.wav" "$lufs" "$out/track$n.wav"
done

sox -R -n -r 44100 -c 2 -b 16 "$out/silence.wav" synth 4 whitenoise vol 0.00001
