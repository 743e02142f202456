#!/usr/bin/env bash
# Installs everything building, running and testing Quenbrel needs (Debian 12, as root).
# Idempotent: apt-get update runs only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake g++ pkg-config git
  qt6-base-dev libgl-dev
  libqt6svg6
  libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev
  libswresample-dev libswscale-dev libavdevice-dev
  libavcodec-extra
  libgtest-dev googletest
  clang libclang-rt-14-dev clang-format-14
  sox libsox-fmt-all lame vorbis-tools flac faad espeak-ng
  opus-tools mediainfo
  xvfb xauth
  fonts-dejavu-core shared-mime-info
  dbus-daemon
  xdotool x11-utils x11-apps netpbm
  time locales
)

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
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  fi
fi
