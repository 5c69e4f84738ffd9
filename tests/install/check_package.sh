#!/bin/sh
# The Debian package is the same bytes wherever it is built: two copies of
# the source tree, in two folders of different names and depths, are each
# built under umask 077 with the README's commands (Debian's flags, build
# type None), and the two packages must be equal; so must the packages of a
# plain build (no flags, `cpack -G DEB`) of each, one of them made under
# umask 022. Lists the package's files
# and modes, checks those modes, runs lintian -I where it is installed (it
# must say nothing), and checks that a copy without .git takes its time
# stamps from the changelog.
# Usage: check_package.sh [SOURCE_DIR]   (default: this script's tree)
set -eu
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
for tool in dpkg-buildflags dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool was not found"; exit 77; }
done
jobs=$(nproc 2>/dev/null || echo 4)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 077

# The tree as it stands (uncommitted changes too), without build folders;
# its .git, a folder or a worktree's pointer file, goes along so that git
# answers in the copy as in the original.
copy() {
  mkdir -p "$1"
  tar -C "$src" --exclude='./build*' --exclude=node_modules --exclude=./.git -cf - . |
    tar -C "$1" --no-same-permissions -xf -
  if [ -e "$src/.git" ]; then cp -R "$src/.git" "$1/.git"; fi
  # The umask reached the copy, as it would a clone.
  [ "$(stat -c %a "$1/LICENSE")" = 600 ] || { echo "FAIL: the copy's LICENSE has mode $(stat -c %a "$1/LICENSE")"; exit 1; }
}

# The README's commands in build-deb, then a plain build in build-plain.
build() (
  cd "$1"
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=None -DCARD_TESTS=OFF >/dev/null
  cmake --build build-deb -j"$jobs" >/dev/null
  (cd build-deb && cpack -G DEB >/dev/null 2>&1)
  unset DEB_BUILD_MAINT_OPTIONS
  umask "$2"
  cmake -S . -B build-plain -DCARD_TESTS=OFF >/dev/null
  cmake --build build-plain -j"$jobs" >/dev/null
  (cd build-plain && cpack -G DEB >/dev/null 2>&1)
)

one="$work/one/card"
two="$work/a/second/folder/card-1.0.0"
copy "$one"
copy "$two"
# The two copies side by side, each with half the processors.
jobs=$(( (jobs + 1) / 2 ))
build "$one" 077 & first=$!
build "$two" 022 & second=$!
wait "$first"
wait "$second"
if ! cmp "$one"/build-plain/card_*.deb "$two"/build-plain/card_*.deb; then
  echo "FAIL: the two plain builds differ"
  exit 1
fi
deb_one=$(ls "$one"/build-deb/card_*.deb)
deb_two=$(ls "$two"/build-deb/card_*.deb)
ls -l "$deb_one" "$deb_two"
sha256sum "$deb_one" "$deb_two"
dpkg-deb -c "$deb_one"
if ! cmp "$deb_one" "$deb_two"; then
  echo "FAIL: the two builds differ"
  exit 1
fi

# The modes: folders and the binary 0755, all else 0644, owned by root.
bad=$(dpkg-deb -c "$deb_one" | awk '
  $2 != "root/root" { print; next }
  /^d/ { if ($1 != "drwxr-xr-x") print; next }
  $6 == "./usr/games/card" { if ($1 != "-rwxr-xr-x") print; next }
  { if ($1 != "-rw-r--r--") print }')
[ -z "$bad" ] || { printf 'FAIL: wrong mode or owner:\n%s\n' "$bad"; exit 1; }
# The ar archive's three members too, as dpkg-deb writes them.
if command -v ar >/dev/null 2>&1; then
  ar tv "$deb_one"
  bad=$(ar tv "$deb_one" | grep -v '^rw-r--r-- 0/0 ') || true
  [ -z "$bad" ] || { printf 'FAIL: wrong mode or owner in the ar archive:\n%s\n' "$bad"; exit 1; }
fi
dpkg-deb -c "$deb_one" | grep ' \./usr/games/card$' >/dev/null || { echo "FAIL: no ./usr/games/card"; exit 1; }
[ "$(dpkg-deb -f "$deb_one" Section)" = games ] || { echo "FAIL: section is not games"; exit 1; }

if command -v lintian >/dev/null 2>&1; then
  said=$(lintian -I "$deb_one" 2>/dev/null) || true
  [ -z "$said" ] || { printf 'FAIL: lintian -I says:\n%s\n' "$said"; exit 1; }
  echo "lintian -I: nothing to say"
else
  echo "lintian was not found: not run"
fi

# Without git the time stamps are the changelog's date.
rm -rf "$two/.git"
(cd "$two/build-deb" && cpack -G DEB >/dev/null 2>&1)
want=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$src/packaging/changelog" | head -n 1)" '+%Y-%m-%d %H:%M')
got=$(dpkg-deb -c "$deb_two" | awk '{ print $4 " " $5 }' | sort -u)
[ "$got" = "$want" ] || { printf 'FAIL: without .git the time stamps are\n%s\nnot the changelog date %s\n' "$got" "$want"; exit 1; }
echo "the package is the same in both folders; without .git it is dated $want"
