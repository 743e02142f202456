#!/usr/bin/env bash
# Sets up the machine, builds the programs (not the tests), and compresses the
# samples in examples/ with quenbrel-cli into a fresh output folder, printing
# the table of results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNB_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" --programs
out=$(mktemp -d "${TMPDIR:-/tmp}/quenbrel-examples.XXXXXX")
"$build/app/quenbrel-cli" -o "$out" "$root/examples"
echo "Results in $out"
