#!/usr/bin/env bash
# Sets up the machine, builds, and runs the program's main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
echo "Built. The command-line program arrives with the conversion engine."
