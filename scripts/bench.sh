#!/usr/bin/env bash
# Measures quenbrel-cli against lame on this machine and prints four figures:
#   1. CPU time, one 3-minute 44.1 kHz stereo WAV to MP3 128 kbit/s, against lame -b 128
#   2. CPU time, fifty 5-second WAVs in one call, against fifty lame calls
#   3. wall time of the fifty with --jobs 2 against --jobs 1
#   4. peak resident memory of one 1-second WAV, and of four hundred of them
#      in one call (how much a batch keeps per file)
#   5. CPU time of case 1 with --verify (every result decoded again) against without
#   6. CPU time, a 60-second 640x360 clip to H.264 through quenbrel-media (the
#      media component) against the same encode by GStreamer, and its peak
#      memory (skipped without gst-launch-1.0 and its x264enc, avdec_h264)
#   8. CPU time of case 1 with --loudness -16 (a measuring pass before the
#      conversion) against without: the pass's share of the plain conversion
#   7. peak resident memory of ten thousand 0.05-second WAVs (22.05 kHz mono), in
#      one folder and in 1,000 sub-folders, with --jobs 1 and the default,
#      against one such file (whether memory grows with the number of files)
# CPU time is user + system as the operating system reports it (GNU time);
# each figure is the best of QNB_BENCH_RUNS runs (default 3; case 7: of
# QNB_BENCH_MANY_RUNS, default 1, as each of its runs takes a minute or more).
# Builds first unless QNB_NO_BUILD=1. Figures only; nothing is asserted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
[ "${QNB_NO_BUILD:-0}" = 1 ] || bash "$root/scripts/build.sh"
cli="$build/app/quenbrel-cli"
media="$build/app/quenbrel-media"
for tool in "$cli" /usr/bin/time lame sox; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (run scripts/setup.sh --tests)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "wall cpu peak_kib" of a command, each the least of $runs runs (to
# damp a busy machine); its output goes to $work/last.log. The command's
# results go to folders it makes anew, so every run starts from scratch.
runs=${QNB_BENCH_RUNS:-3}
measure() {
  local runs=${measure_runs:-$runs}
  local best="" i
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work"/out*
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >"$work/last.log" 2>&1 ||
      { echo "bench: failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
    best=$(awk -v b="$best" '{
      w = $1; c = $2 + $3; m = $4
      if (b != "") { split(b, o, " "); if (o[1] < w) w = o[1]; if (o[2] < c) c = o[2]; if (o[3] < m) m = o[3] }
      printf "%.2f %.2f %d", w, c, m }' "$work/time")
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
# Other work on the machine takes cores from case 3 above all.
echo "Load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

# Inputs: a 3-minute tone with some noise, fifty 5-second ones, and four
# hundred copies of a 1-second one.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 180 sine 300-3000 brownnoise vol 0.5 2>/dev/null
mkdir -p "$work/many" "$work/lame" "$work/one" "$work/batch"
for i in $(seq -w 1 50); do
  sox -n -r 44100 -c 2 -b 16 "$work/many/f$i.wav" synth 5 sine $((200 + 10 * 10#$i)) pinknoise vol 0.4 2>/dev/null
done
sox -n -r 44100 -c 2 -b 16 "$work/one/s001.wav" synth 1 sine 440 pinknoise vol 0.4 2>/dev/null
for i in $(seq -w 1 400); do cp "$work/one/s001.wav" "$work/batch/s$i.wav"; done

# 1
fig=$(measure "$cli" -q -f mp3 -b 128 -o "$work/out1" "$work/long.wav")
read -r _ cli_cpu _ <<<"$fig"
fig=$(measure lame --quiet -b 128 "$work/long.wav" "$work/lame/long.mp3")
read -r _ lame_cpu _ <<<"$fig"
echo "1. 3-minute WAV to MP3 128 kbit/s: quenbrel-cli ${cli_cpu}s CPU, lame ${lame_cpu}s CPU," \
  "ratio $(ratio "$cli_cpu" "$lame_cpu") (target <= 1.05)"

# 2
fig=$(measure "$cli" -q -f mp3 -b 128 -o "$work/out2" "$work/many")
read -r _ many_cpu _ <<<"$fig"
cat >"$work/lame50.sh" <<EOS
for f in "$work"/many/*.wav; do lame --quiet -b 128 "\$f" "$work/lame/\$(basename "\$f" .wav).mp3"; done
EOS
fig=$(measure bash "$work/lame50.sh")
read -r _ lame50_cpu _ <<<"$fig"
echo "2. fifty 5-second WAVs to MP3: quenbrel-cli ${many_cpu}s CPU in one call, lame ${lame50_cpu}s CPU" \
  "in fifty calls, ratio $(ratio "$many_cpu" "$lame50_cpu") (target <= 1.05)"

# 3: the two settings run in turn, so that a change in the machine's speed
# meets both alike; wall time to the millisecond.
wall_ms() {
  local start=$EPOCHREALTIME
  "$@" >"$work/last.log" 2>&1 || { echo "bench: failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }'
}
j1_ms="" j2_ms=""
for ((i = 0; i < runs; i++)); do
  rm -rf "$work"/outj*
  t=$(wall_ms "$cli" -q -j 1 -f mp3 -b 128 -o "$work/outj1" "$work/many")
  [ -z "$j1_ms" ] || [ "$t" -lt "$j1_ms" ] && j1_ms=$t
  t=$(wall_ms "$cli" -q -j 2 -f mp3 -b 128 -o "$work/outj2" "$work/many")
  [ -z "$j2_ms" ] || [ "$t" -lt "$j2_ms" ] && j2_ms=$t
done
echo "3. fifty files, wall time: --jobs 2 $(awk -v m="$j2_ms" 'BEGIN { printf "%.3f", m / 1000 }')s," \
  "--jobs 1 $(awk -v m="$j1_ms" 'BEGIN { printf "%.3f", m / 1000 }')s," \
  "ratio $(awk -v a="$j2_ms" -v b="$j1_ms" 'BEGIN { printf "%.3f", a / b }') (target <= 0.55 on two cores)"

# 4
# 5: the cost of checking the result, measured right after case 1's own run
# of the same command so that both see the same load.
fig=$(measure "$cli" -q -f mp3 -b 128 -o "$work/out5" "$work/long.wav")
read -r _ plain_cpu _ <<<"$fig"
fig=$(measure "$cli" -q --verify -f mp3 -b 128 -o "$work/out5" "$work/long.wav")
read -r _ verify_cpu _ <<<"$fig"
echo "5. 3-minute WAV to MP3 128 kbit/s with --verify: ${verify_cpu}s CPU against ${plain_cpu}s," \
  "cost $(awk -v a="$verify_cpu" -v b="$plain_cpu" 'BEGIN { printf "%+.1f", (b > 0 ? (a / b - 1) * 100 : 0) }') %" \
  "(target <= +10 %)"
# 8: the measuring pass decodes and measures only; right after case 5's
# plain run, for the same load.
fig=$(measure "$cli" -q --loudness -16 -f mp3 -b 128 -o "$work/out8" "$work/long.wav")
read -r _ loud_cpu _ <<<"$fig"
echo "8. 3-minute WAV to MP3 128 kbit/s with --loudness -16: ${loud_cpu}s CPU against ${plain_cpu}s," \
  "measuring pass $(awk -v a="$loud_cpu" -v b="$plain_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b - 1 : 0) }')" \
  "x the plain conversion (target <= 0.35)"
fig=$(measure "$cli" -q -f mp3 -b 128 -o "$work/out4" "$work/one")
read -r _ _ one_kib <<<"$fig"
fig=$(measure "$cli" -q -f mp3 -b 128 -o "$work/out400" "$work/batch")
read -r _ _ batch_kib <<<"$fig"
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "4. peak resident memory: 1 file $(mib "$one_kib") MiB (target <= 60)," \
  "400 files $(mib "$batch_kib") MiB, $(mib $((batch_kib - one_kib))) MiB more (target <= 8)"

# 6: the same x264 settings on both sides: preset, bit rate with GStreamer's
# default rate control (a VBV of the bit rate and 600 ms, rate tolerance 1),
# no B-frames, key frame interval, automatic threads; both decode the clip
# with the libraries' H.264 decoder and hand yuv420p to the encoder as it
# comes. The encoders' own settings texts (in the streams, read by
# mediainfo) are compared, so that a drift of either side shows.
if command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 x264enc >/dev/null 2>&1 &&
  gst-inspect-1.0 avdec_h264 >/dev/null 2>&1; then
  gst-launch-1.0 -q videotestsrc num-buffers=1500 pattern=smpte horizontal-speed=4 \
    ! video/x-raw,format=I420,width=640,height=360,framerate=25/1 ! x264enc speed-preset=veryfast bitrate=3000 \
    ! mp4mux ! filesink location="$work/clip.mp4" >/dev/null
  mkdir -p "$work/gst"
  # The two sides take turns, so that other work on the machine in the
  # meantime weighs on both alike; each figure is the least of its runs.
  least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
  media_cpu="" media_kib="" gst_cpu=""
  for ((turn = 0; turn < runs; turn++)); do
    fig=$(measure_runs=1 measure "$media" -i "$work/clip.mp4" -an -c:v libx264 -preset veryfast \
      -b:v 1000k -maxrate 1000k -bufsize 600k -bt 1000k -bf 0 -g 250 "$work/out6.mp4")
    read -r _ cpu kib <<<"$fig"
    media_cpu=$(least "$media_cpu" "$cpu") media_kib=$(least "$media_kib" "$kib")
    cp "$work/out6.mp4" "$work/gst/ours6.mp4"
    fig=$(measure_runs=1 measure gst-launch-1.0 -q filesrc location="$work/clip.mp4" ! qtdemux \
      ! avdec_h264 ! videoconvert ! x264enc speed-preset=veryfast bitrate=1000 bframes=0 \
      key-int-max=250 ! mp4mux ! filesink location="$work/gst/out6.mp4")
    read -r _ cpu _ <<<"$fig"
    gst_cpu=$(least "$gst_cpu" "$cpu")
  done
  echo "6. 60-second 640x360 clip to H.264 1000 kbit/s: quenbrel-media ${media_cpu}s CPU," \
    "GStreamer ${gst_cpu}s CPU, ratio $(ratio "$media_cpu" "$gst_cpu") (target <= 1.05)," \
    "peak memory $(awk -v k="$media_kib" 'BEGIN { printf "%.1f", k / 1024 }') MiB"
  if command -v mediainfo >/dev/null; then
    x264_settings() { mediainfo --Inform='Video;%Encoded_Library_Settings%' "$1" | sed 's| / |\n|g' | sort; }
    ours=$(comm -23 <(x264_settings "$work/gst/ours6.mp4") <(x264_settings "$work/gst/out6.mp4") | paste -sd' ' -)
    theirs=$(comm -13 <(x264_settings "$work/gst/ours6.mp4") <(x264_settings "$work/gst/out6.mp4") | paste -sd' ' -)
    if [ -z "$ours$theirs" ]; then
      echo "   x264 settings: the same on both sides"
    else
      echo "   x264 settings differ: quenbrel-media ${ours:-(none)}; GStreamer ${theirs:-(none)}"
    fi
  fi
else
  echo "6. skipped: GStreamer with x264enc and avdec_h264 is not installed"
fi
# 7: the inputs are copies of one file, written by a few processes (a cp
# per file would take minutes); the results mirror the sub-folders.
sox -n -r 22050 -c 1 -b 16 "$work/tiny.wav" synth 0.05 sine 440 2>/dev/null
mkdir -p "$work/tiny1" "$work/tinyflat" "$work/tinytree"
cp "$work/tiny.wav" "$work/tiny1/t.wav"
tiny_copies() { xargs sh -c 'tee "$@" <"$0" >/dev/null' "$work/tiny.wav"; }
seq -f "$work/tinyflat/t%05.0f.wav" 0 9999 | tiny_copies
awk -v w="$work/tinytree" 'BEGIN { for (d = 0; d < 1000; d++) printf "%s/d%03d\n", w, d }' | xargs mkdir
awk -v w="$work/tinytree" 'BEGIN {
  for (d = 0; d < 1000; d++) for (f = 0; f < 10; f++) printf "%s/d%03d/t%d.wav\n", w, d, f }' | tiny_copies
many_runs=${QNB_BENCH_MANY_RUNS:-1}
fig=$(measure_runs=$many_runs measure "$cli" -q -o "$work/out7" "$work/tiny1")
read -r _ _ tiny_kib <<<"$fig"
echo "7. peak resident memory, 0.05-second WAVs: 1 file $(mib "$tiny_kib") MiB;" \
  "goal for every row below: at most $(mib $((tiny_kib + 16384))) MiB (1 file + 16 MiB)"
for layout in tinyflat tinytree; do
  for jobs in 1 default; do
    jobs_args=()
    [ "$jobs" = default ] || jobs_args=(--jobs "$jobs")
    fig=$(measure_runs=$many_runs measure "$cli" -q "${jobs_args[@]}" -o "$work/out7" "$work/$layout")
    read -r wall _ kib <<<"$fig"
    [ "$(find "$work/out7" -name '*.mp3' | wc -l)" = 10000 ] ||
      { echo "bench: case 7 did not convert every file" >&2; exit 1; }
    where=$([ "$layout" = tinyflat ] && echo "one folder" || echo "1,000 sub-folders")
    echo "   10,000 files in $where, --jobs $jobs: $(mib "$kib") MiB," \
      "$(mib $((kib - tiny_kib))) MiB more than 1 file (${wall}s wall)"
  done
done
echo "Load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
