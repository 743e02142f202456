#!/usr/bin/env bash
# Installs what Quenbrel needs on Debian 12 (as root):
#   setup.sh           building and running the programs (scripts/run.sh)
#   setup.sh --tests   that, plus everything scripts/test.sh and CI need
# Idempotent: apt-get update runs only when a package is missing.
set -euo pipefail

# The compiler, CMake, Qt 6, the FFmpeg headers (the libraries are loaded at
# run time) with the extra codecs, and what the window needs on a bare system.
build_and_run=(
  build-essential cmake g++ pkg-config git
  qt6-base-dev libgl-dev
  libqt6svg6
  libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev
  libswresample-dev libswscale-dev libavdevice-dev
  libavcodec-extra
  fonts-dejavu-core shared-mime-info
)

# Test frameworks, sanitizer runtimes, the independent tools the tests check
# results with, a display and session bus for the window's tests, the package
# checks (loudgain measures loudness results), GNU parallel for the recipe in the README, and GStreamer, which
# decodes the video results and times the video benchmark's other side.
tests=(
  libgtest-dev googletest
  clang libclang-rt-14-dev clang-format-14
  sox libsox-fmt-all lame vorbis-tools flac faad espeak-ng
  opus-tools mediainfo python3-mutagen loudgain
  xvfb xauth
  dbus-daemon
  xdotool x11-utils x11-apps netpbm
  time locales
  desktop-file-utils appstream lintian dpkg-dev fakeroot
  parallel rsync jq bash-completion
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
)

with_tests=0
case "${1:-}" in
  --tests) with_tests=1 ;;
  "") ;;
  *)
    echo "usage: setup.sh [--tests]" >&2
    exit 2
    ;;
esac

packages=("${build_and_run[@]}")
((with_tests)) && packages+=("${tests[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run this script as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A decimal-comma locale, so that the tests can prove numbers are read in the C locale.
if ((with_tests)) && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  fi
fi
