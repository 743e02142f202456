#!/usr/bin/env bash
# Installs the Debian package into a fresh root with dpkg --root, checks that
# every file lands where the programs look for it, and runs the installed
# quenbrel-cli: --version, and a conversion of a sample.
# usage: install_test.sh PACKAGE.deb SAMPLE VERSION
set -euo pipefail
deb=$1
sample=$2
version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"

# The fresh root has no packages: the dependencies are checked against this
# machine's package lists instead, by apt.
apt-get install --simulate --no-install-recommends "$deb" >/dev/null
dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" >"$root/dpkg.out" 2>&1 ||
  { cat "$root/dpkg.out"; exit 1; }
dpkg --root="$root" -s quenbrel | grep -qx 'Status: install ok installed'

fail() { echo "FAIL: $*"; exit 1; }
usr=$root/usr
for f in bin/quenbrel bin/quenbrel-cli bin/quenbrel-media \
  share/quenbrel/help/quenbrel.html share/quenbrel/help/getting-started.html \
  share/applications/quenbrel.desktop share/metainfo/example.halvorix.Quenbrel.metainfo.xml \
  share/icons/hicolor/scalable/apps/quenbrel.svg share/icons/hicolor/48x48/apps/quenbrel.png \
  share/icons/hicolor/256x256/apps/quenbrel.png \
  share/man/man1/quenbrel.1.gz share/man/man1/quenbrel-cli.1.gz share/man/man1/quenbrel-media.1.gz \
  share/bash-completion/completions/quenbrel-cli share/zsh/vendor-completions/_quenbrel-cli \
  share/doc/quenbrel/copyright share/doc/quenbrel/changelog.gz; do
  [ -s "$usr/$f" ] || fail "$f is not installed"
done
# The window looks for its profiles and help in ../share/quenbrel beside bin/.
ls "$usr/share/quenbrel/Profiles/"*.acp >/dev/null || fail "no shipped profiles"
# The manual pages format without warnings.
for page in quenbrel quenbrel-cli quenbrel-media; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
    "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

"$usr/bin/quenbrel-cli" --version | grep -q "$version" || fail "--version does not say $version"
out=$(mktemp -d)
trap 'rm -rf "$root" "$out"' EXIT
"$usr/bin/quenbrel-cli" -q -f opus -b 32 -o "$out" "$sample"
[ -s "$out/qnb_$(basename "${sample%.*}").opus" ] || fail "no result of the conversion"
"$usr/bin/quenbrel-media" -i "$sample" -c:a libopus -b:a 32k "$out/front-end.opus" 2>/dev/null ||
  fail "the installed quenbrel-media does not convert"
[ -s "$out/front-end.opus" ] || fail "no result of quenbrel-media"
echo "installed package: files in place, quenbrel-cli and quenbrel-media run"
