# Shared by the scripts that drive the window (screenshot.sh, bench-window.sh):
# a private X display, settings and runtime folder, the window started with
# QNB_REPORT so that its file list and status text can be followed, and key
# input through xdotool. Source it; it needs $build and $work.

for tool in Xvfb xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
window_bin="$build/app/quenbrel"

# A display of its own, 1024x768 unless QNB_SCREEN names another size
# (QNB_SCREEN=1024x600), and settings that open no browser at start.
start_display() {
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${QNB_SCREEN:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    kill "$xvfb_pid" 2>/dev/null || true
  done
  echo "$0: no X display could be started" >&2
  exit 1
}

private_home() {
  mkdir -p "$work/config/Halvorix" "$work/runtime"
  chmod 700 "$work/runtime"
  printf '[General]\nStartCtr=3\nShowGetStarted=1\n' >"$work/config/Halvorix/QNB.conf"
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  unset DBUS_SESSION_BUS_ADDRESS
}

# start_window LOG FILE... : starts the window; its pid in $window_pid.
start_window() {
  local log=$1
  shift
  QT_QPA_PLATFORM=xcb QNB_REPORT=1 "$window_bin" "$@" >"$log" 2>"$log.err" &
  window_pid=$!
}

# wait_report LOG PATTERN SECONDS: waits for a report line matching PATTERN.
wait_report() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -qE "$2" "$1" 2>/dev/null && return 0
    kill -0 "$window_pid" 2>/dev/null || { echo "$0: the window ended" >&2; cat "$1.err" >&2; exit 1; }
    sleep 0.1
  done
  echo "$0: timed out waiting for \"$2\"" >&2
  tail -5 "$1" >&2
  exit 1
}

# The main window's X id, once it is mapped.
window_id() {
  local i id
  for i in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$window_pid" --name 'Quenbrel 2021' 2>/dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "$0: the window did not show" >&2
  exit 1
}

# press KEY...: real key input to the focused main window.
press() {
  local id
  id=$(window_id)
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  xdotool key --delay 120 "$@"
}

# Options > File Format > MP3, by keyboard ("MP3" is the second entry).
choose_mp3() {
  press alt+o
  press f Down Return
}

# shot FILE: the main window as PNG.
shot() {
  xwd -silent -id "$(window_id)" | xwdtopnm 2>/dev/null | pnmtopng >"$1"
}

# shot_dialog TITLE FILE: a dialog of the window, once it shows, as PNG; then
# closes it with Escape.
shot_dialog() {
  local i id=
  for i in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$window_pid" --name "^$1\$" 2>/dev/null | tail -1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "$0: the dialog \"$1\" did not show" >&2; exit 1; }
  sleep 0.5  # its first paint
  xwd -silent -id "$id" | xwdtopnm 2>/dev/null | pnmtopng >"$2"
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key Escape
}

stop_window() {
  kill "$window_pid" 2>/dev/null || true
  wait "$window_pid" 2>/dev/null || true
}

# CPU seconds (user + system) the window's process has used so far.
window_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$window_pid/stat"
}
