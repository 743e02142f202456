#!/usr/bin/env bash
# Checks the formatting of C++ sources with clang-format 14 and the
# repository's .clang-format. Changes nothing: prints what would change and
# fails when a file is not formatted as the style wants.
#   scripts/format-check.sh              the files changed against main
#                                        (committed or not, new ones too)
#   scripts/format-check.sh FILE...      the files given
#   QNB_FORMAT_BASE=REF                  compare with REF instead of main
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tool=$(command -v clang-format-14 || true)
if [ -z "$tool" ] && command -v clang-format >/dev/null &&
    clang-format --version | grep -q 'version 14\.'; then
  tool=clang-format
fi
if [ -z "$tool" ]; then
  echo "format-check: clang-format 14 is missing (run scripts/setup.sh --tests)" >&2
  exit 2
fi

if (($#)); then
  files=("$@")
else
  base=${QNB_FORMAT_BASE:-main}
  if ! fork=$(git merge-base "$base" HEAD 2>/dev/null); then
    echo "format-check: no common history with '$base' (set QNB_FORMAT_BASE)" >&2
    exit 2
  fi
  mapfile -t files < <({
    git diff --name-only --diff-filter=d "$fork"
    git ls-files --others --exclude-standard
  } | grep -E '\.(cpp|cc|h|hpp)$' | sort -u)
fi

if ((${#files[@]} == 0)); then
  echo "format-check: no C++ files to check"
  exit 0
fi
"$tool" --style=file --dry-run -Werror "${files[@]}"
echo "format-check: ${#files[@]} files formatted as .clang-format wants"
