#!/usr/bin/env bash
# Takes a screenshot of the preview window of quenbrel-media -preview on an X
# display (Xvfb) into $QNB_SHOT_DIR (default docs/):
#   docs/preview-window.png  while a ten-second test picture converts
# The clip is made by GStreamer's test source. Needs a desktop build of
# quenbrel-media in $QNB_BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shots=${QNB_SHOT_DIR:-$root/docs}
mkdir -p "$shots"
build=${QNB_BUILD_DIR:-$root/build}
work=$(mktemp -d)
cleanup() {
  [ -n "${media_pid:-}" ] && kill "$media_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$root/scripts/lib/window.sh"
command -v gst-launch-1.0 >/dev/null || { echo "$0: GStreamer is missing" >&2; exit 1; }

start_display
gst-launch-1.0 -q videotestsrc num-buffers=250 pattern=smpte \
  ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! matroskamux \
  ! filesink location="$work/clip.mkv"
# Read at its own pace, so that the window shows for the whole ten seconds.
QT_QPA_PLATFORM=xcb "$build/app/quenbrel-media" -preview -re -i "$work/clip.mkv" \
  -c:v mjpeg -an -f matroska "$work/out.mkv" 2>"$work/media.log" &
media_pid=$!
id=
for i in $(seq 100); do
  id=$(xdotool search --onlyvisible --pid "$media_pid" --name '^[0-9][0-9]:' 2>/dev/null | tail -1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "$0: the preview window did not show" >&2; cat "$work/media.log" >&2; exit 1; }
sleep 2
xwd -silent -id "$id" | xwdtopnm 2>/dev/null | pnmtopng >"$shots/preview-window.png"
xdotool getwindowname "$id"
wait "$media_pid"
media_pid=
echo "$shots/preview-window.png"
