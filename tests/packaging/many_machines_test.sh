#!/usr/bin/env bash
# Runs the README's "Many machines" recipe as written: with this machine as
# the only one (hosts=:), and through two stand-in machines reached by an ssh
# stand-in that runs each command in a folder of its own, so that the files
# really travel there and back (--transferfile, --return) and are removed
# there afterwards (--cleanup).
# usage: many_machines_test.sh README.md FOLDER_OF_QUENBREL_CLI SAMPLE.wav
set -euo pipefail
readme=$1
bindir=$(cd "$2" && pwd)
sample=$3
fail() { echo "FAIL: $*"; exit 1; }

# The recipe: the first sh block of the section, without its hosts= line.
recipe=$(awk '/^## Many machines/ {in_section = 1; next}
              /^## / {in_section = 0}
              in_section && /^```sh/ {in_block = 1; next}
              in_section && in_block && /^```/ {exit}
              in_section && in_block && !/^hosts=/ {print}' "$readme")
grep -q -- '--transferfile' <<<"$recipe" || fail "no recipe in $readme"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH=$bindir:$PATH HOME=$work/home
mkdir -p "$HOME"
# A first run of parallel asks for a citation notice to be seen; not here.
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"

# Three sources, one with a space in its name, and one file the recipe leaves.
setup_music() {
  rm -rf "$work/lib"
  mkdir -p "$work/lib/Music/A" "$work/lib/Music/B"
  cp "$sample" "$work/lib/Music/A/first take.wav"
  cp "$sample" "$work/lib/Music/A/second.WAV"
  cp "$sample" "$work/lib/Music/B/third.wav"
  echo notes >"$work/lib/Music/B/notes.txt"
}

check_results() {
  local how=$1
  for result in "Music/A/qnb_first take.opus" "Music/A/qnb_second.opus" "Music/B/qnb_third.opus"; do
    [ -s "$work/lib/$result" ] || fail "$how: $result did not come back"
    opusinfo "$work/lib/$result" >/dev/null 2>&1 || fail "$how: $result is no Opus file"
  done
  [ "$(jq length "$work/lib/results.json")" = 3 ] || fail "$how: results.json has not 3 entries"
  [ "$(jq -r '[.[].status] | unique | join(",")' "$work/lib/results.json")" = Done ] ||
    fail "$how: not every job is Done: $(cat "$work/lib/results.json")"
  jq -r '.[].source' "$work/lib/results.json" | grep -q "/Music/A/first take.wav$" ||
    fail "$how: results.json does not name Music/A/first take.wav"
}

# This machine as the only one.
setup_music
(cd "$work/lib" && hosts=: bash -euo pipefail -c "$recipe")
check_results "hosts=:"

# Two stand-in machines.
cat >"$work/ssh" <<'SSH'
#!/usr/bin/env bash
# ssh HOST COMMAND: runs COMMAND in $QNB_REMOTE/HOST, as sshd runs it: in
# the user's home, with SHELL set to the login shell (parallel's remote worker
# runs each job with $SHELL, and CI may start us with no SHELL at all).
while [[ $1 == -* ]]; do
  case $1 in -o | -p | -l | -i | -F) shift 2 ;; *) shift ;; esac
done
host=$1
shift
[[ ${1:-} == -- ]] && shift
mkdir -p "$QNB_REMOTE/$host"
cd "$QNB_REMOTE/$host" && HOME=$PWD SHELL=/bin/bash exec bash -c "$*"
SSH
chmod +x "$work/ssh"
export PARALLEL_SSH=$work/ssh QNB_REMOTE=$work/remote
setup_music
(cd "$work/lib" && hosts=1/alpha,1/beta bash -euo pipefail -c "$recipe")
check_results "two machines"
[ -d "$QNB_REMOTE/alpha" ] && [ -d "$QNB_REMOTE/beta" ] || fail "the stand-ins were not used"
left=$(find "$QNB_REMOTE" -type f | head -3)
[ -z "$left" ] || fail "files left on the machines: $left"
echo "many machines: the recipe converts, returns and cleans up"
