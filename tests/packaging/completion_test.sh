#!/usr/bin/env bash
# Drives the bash completion of quenbrel-cli as bash does (COMP_WORDS,
# COMP_CWORD) in a folder of sample names, and checks that it offers every
# option the program's --help lists.
# usage: completion_test.sh COMPLETION_FILE QUENBREL_CLI
set -uo pipefail
completion=$1
cli=$2
source "$completion"
failures=0

complete -p quenbrel-cli | grep -q -- '-F _quenbrel_cli' ||
  { echo "FAIL: quenbrel-cli has no completion function"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir "sub dir" Music
touch a.mp3 B.FLAC clip.Mkv notes.txt noext p.acp -- -dash.wav

# expect WORDS... :: EXPECTED... : completes the last word
expect() {
  local -a words=() want=()
  while [ "$1" != "::" ]; do words+=("$1"); shift; done
  shift
  want=("$@")
  COMP_WORDS=(quenbrel-cli "${words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quenbrel_cli quenbrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want_sorted
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|')
  want_sorted=$(printf '%s\n' "${want[@]}" | LC_ALL=C sort | paste -sd'|')
  if [ "$got" != "$want_sorted" ]; then
    echo "FAIL: quenbrel-cli ${words[*]}: got [$got], want [$want_sorted]"
    failures=$((failures + 1))
  fi
}

expect --fo :: --format
expect --ver :: --verify --version
expect -f o :: ogg opus original
expect --format = m :: mp3 m4a
expect --format = :: original mp3 ogg aac wma amr opus flac m4a
expect -c m :: mono
expect --rate 4 :: 44100 48000
expect "" :: -dash.wav a.mp3 B.FLAC clip.Mkv "sub dir" Music
expect -q s :: "sub dir"
expect --profile "" :: p.acp "sub dir" Music
expect -o "" :: "sub dir" Music
expect --bitrate "" ::
expect --log n :: notes.txt noext
expect -- - :: -dash.wav

# Every long option of --help is offered.
offered=$(
  COMP_WORDS=(quenbrel-cli --)
  COMP_CWORD=1
  COMPREPLY=()
  _quenbrel_cli
  printf '%s\n' "${COMPREPLY[@]}"
)
for option in $("$cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -qx -- "$option" <<<"$offered" || {
    echo "FAIL: $option of --help is not offered"
    failures=$((failures + 1))
  }
done

if ((failures)); then
  echo "$failures completion checks failed"
  exit 1
fi
echo "completion: all checks passed"
