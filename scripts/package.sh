#!/usr/bin/env bash
# Builds the programs (no tests) into build-package/ (or $QNB_PACKAGE_BUILD_DIR)
# and makes the Debian package there: quenbrel_VERSION_amd64.deb. Prints its path.
# Install it with: apt install ./quenbrel_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_PACKAGE_BUILD_DIR:-$root/build-package}
cmake -S "$root" --preset release -B "$build" -DQNB_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" --target quenbrel-cli quenbrel quenbrel-media
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/quenbrel_*_amd64.deb
