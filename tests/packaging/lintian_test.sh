#!/usr/bin/env bash
# Lintian on the package: errors fail, warnings and the rest are listed.
set -uo pipefail
deb=$1
report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1)
status=$?
[ -n "$report" ] && echo "$report"
if [ $status -ne 0 ] || grep -q '^E: ' <<<"$report"; then
  echo "lintian reports errors"
  exit 1
fi
echo "lintian: no errors"
