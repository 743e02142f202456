#!/usr/bin/env bash
# Makes the sample files of this folder: a few seconds of speech over a soft
# tone, as WAV, MP3 and OGG. Needs espeak-ng, sox, lame and oggenc
# (scripts/setup.sh installs them). The committed files came from this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

speak() {  # text, voice, output
  espeak-ng -v "$2" -s 150 -w "$work/speech.wav" "$1"
  # The speech, resampled to 44.1 kHz stereo, over a quiet 220 Hz tone.
  sox "$work/speech.wav" -r 44100 -c 2 "$work/voice.wav"
  local seconds
  seconds=$(soxi -D "$work/voice.wav")
  sox -n -r 44100 -c 2 "$work/tone.wav" synth "$seconds" sine 220 vol 0.08
  sox -m "$work/voice.wav" "$work/tone.wav" -b 16 "$3"
}

speak "This is the first sample of Quenbrel. It makes audio files smaller." en "$here/first-sample.wav"
speak "The second sample is a little longer, and it is saved in the M P 3 format." en-us "$work/second.wav"
lame --quiet -b 192 "$work/second.wav" "$here/second-sample.mp3"
speak "The third sample comes as an Ogg Vorbis file." en "$work/third.wav"
oggenc --quiet -q 6 -o "$here/third-sample.ogg" "$work/third.wav"
ls -l "$here"
