#!/usr/bin/env bash
# Fails when a layer includes a header it must not reach. Layers, each using
# only those to its left: common <- media <- engine <- ui, cli <- app; above
# media, only the media component's public headers (media/component/*) may be
# included. Run by ctest; prints every offending line.
#   scripts/check-layering.sh [REPOSITORY_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

status=0
crossings=0

# The #include "..." lines of a layer's sources whose path matches the pattern.
includes() {
  local folder=$1 pattern=$2
  [ -d "$folder" ] || return 0
  grep -rnE --include='*.h' --include='*.cpp' \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" "$folder" || true
}

# report WHY HITS: prints the offending lines under their reason.
report() {
  [ -z "$2" ] && return 0
  echo "$1:"
  echo "$2"
  status=1
  crossings=$((crossings + $(printf '%s\n' "$2" | wc -l)))
}

report "common/ uses no other layer" "$(includes common 'media/|engine/|cli/|ui/|app/')"
report "media/ uses only common/" "$(includes media 'engine/|cli/|ui/|app/')"
report "engine/ uses only common/ and media/" "$(includes engine 'cli/|ui/|app/')"
report "cli/ uses no window or program code" "$(includes cli 'ui/|app/')"
report "ui/ uses no command-line or program code" "$(includes ui 'cli/|app/')"
for layer in engine cli ui app; do
  report "$layer/ includes from media/ only media/component/*" \
    "$(includes "$layer" 'media/' | grep -vE '"media/component/[^/"]+"' || true)"
done

if [ "$status" = 0 ]; then
  echo "layering: every include keeps to its layer"
else
  echo "layering: $crossings includes cross their layer"
fi
exit "$status"
