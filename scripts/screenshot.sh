#!/usr/bin/env bash
# Takes screenshots of the real window on an X display (Xvfb) of
# $QNB_SCREEN (default 1280x900) into $QNB_SHOT_DIR (default docs/):
#   docs/window-running.png  while it compresses the examples and a longer file
#   docs/window.png          after Compress All of the examples has ended
#   docs/window-quality.png  the same with the quality mode chosen (Alt+Q)
#   docs/window-loudness.png the same with "Normalise to a target" chosen in
#                            the Loudness group (Alt+L, Down) and Album ticked
#   docs/window-names.png    its Result File Name Options page (Ctrl+PgDown)
#                            with "Name from tags" ticked (Alt+T)
#   docs/batch-options.png   the Batch Options dialog (Options > Batch Options...)
#   docs/preferences.png     the Preferences dialog (Alt+A)
#   docs/preferences-engine.png  its Compression Engine page
# Compress All is started with its shortcut, Ctrl+M, typed by xdotool. The
# examples are copied first, so the results never land in examples/.
# Builds first unless QNB_NO_BUILD=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QNB_SCREEN=${QNB_SCREEN:-1280x900}
shots=${QNB_SHOT_DIR:-$root/docs}
mkdir -p "$shots"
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
command -v sox >/dev/null || { echo "$0: sox is missing (run scripts/setup.sh --tests)" >&2; exit 1; }

start_display
private_home
mkdir -p "$work/examples" "$work/running" "$work/long"
cp "$root"/examples/*.wav "$root"/examples/*.mp3 "$root"/examples/*.ogg "$work/examples/"
examples=("$work"/examples/*)

# While converting: the examples and a 20-minute tone, shot at its first percents.
cp "${examples[@]}" "$work/running/"
sox -n -r 44100 -c 2 -b 16 "$work/long/long-recording.wav" synth 1200 sine 200-2000 \
  brownnoise vol 0.4 2>/dev/null
start_window "$work/running.log" "$work"/running/* "$work/long/long-recording.wav"
wait_report "$work/running.log" "^files: .*long-recording.wav" 60
choose_mp3
press ctrl+m
wait_report "$work/running.log" "^status: Batch compressing:\.\. file 4 of 4;  [0-9]+% done" 120
sleep 1  # the next poll redraws the progress and times
shot "$shots/window-running.png"
stop_window

# Done: the examples alone.
start_window "$work/done.log" "${examples[@]}"
wait_report "$work/done.log" "^files: .*third-sample.ogg" 60
choose_mp3
press ctrl+m
wait_report "$work/done.log" "^status: Batch compressing:  Done\." 120
shot "$shots/window.png"
press alt+q
sleep 0.5
shot "$shots/window-quality.png"
press alt+b
press alt+l Down alt+i
# The options scrolled to their end (the wheel over a blank spot of the
# panel), so that the group's hint shows too.
xdotool mousemove --window "$(window_id)" 60 520 click --repeat 6 5
sleep 0.5
shot "$shots/window-loudness.png"
press alt+i alt+l Up
press ctrl+Next
press alt+t Tab  # into the pattern box, which a small screen scrolls into sight
sleep 0.5
shot "$shots/window-names.png"
press alt+t ctrl+Prior
press alt+o b
shot_dialog "Batch Options" "$shots/batch-options.png"
press alt+a
shot_dialog "Preferences" "$shots/preferences.png"
press alt+a
sleep 0.5
press ctrl+Tab  # its second page, Compression Engine
shot_dialog "Preferences" "$shots/preferences-engine.png"
stop_window
ls "$work"/examples/qnb_*.mp3 >/dev/null 2>&1 || { echo "$0: the results are not MP3 files" >&2; exit 1; }
echo "wrote window.png, window-running.png, window-quality.png, window-loudness.png, window-names.png, batch-options.png, preferences.png and preferences-engine.png in $shots"
