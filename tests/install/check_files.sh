#!/bin/sh
# Installs the build into a temporary DESTDIR and compares the files with the
# list the install must make: nothing from the tests, benchmarks or fuzzers.
# Usage: check_files.sh CMAKE BUILD_DIR BINDIR MANDIR DATADIR
set -eu
cmake=$1 build=$2 bindir=$3 mandir=$4 datadir=$5

stage=$(mktemp -d)
lists=$(mktemp -d)
trap 'rm -rf "$stage" "$lists"' EXIT
DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr >/dev/null

(cd "$stage" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$lists/got"
LC_ALL=C sort >"$lists/want" <<LIST
usr/$bindir/card
usr/$mandir/man6/card.6
usr/$datadir/applications/card.desktop
usr/$datadir/icons/hicolor/scalable/apps/card.svg
LIST
if ! diff -u "$lists/want" "$lists/got"; then
  echo "FAIL: the installed files differ from the list (- wanted, + installed)"
  exit 1
fi

# The installed binary is the program, executable by all; the rest readable.
bin="$stage/usr/$bindir/card"
[ "$(stat -c %a "$bin")" = 755 ] || { echo "FAIL: $bin has mode $(stat -c %a "$bin")"; exit 1; }
"$bin" --version | grep -q '^card [0-9]' || { echo "FAIL: the installed card does not tell its version"; exit 1; }
for f in "$stage/usr/$mandir/man6/card.6" "$stage/usr/$datadir/applications/card.desktop"; do
  [ "$(stat -c %a "$f")" = 644 ] || { echo "FAIL: $f has mode $(stat -c %a "$f")"; exit 1; }
done
echo "installed files as listed"
