#!/bin/sh
# The desktop entry passes desktop-file-validate (desktop-file-utils) and
# runs the card in a terminal. Skipped without the validator.
# Usage: check_desktop_entry.sh ENTRY
set -eu
command -v desktop-file-validate >/dev/null 2>&1 || { echo "SKIP: desktop-file-validate was not found"; exit 77; }
complaints=$(desktop-file-validate "$1" 2>&1) || true
if [ -n "$complaints" ]; then
  printf 'FAIL: desktop-file-validate says:\n%s\n' "$complaints"
  exit 1
fi
for line in 'Exec=card' 'Terminal=true' 'Categories=Game;' 'Icon=card'; do
  grep -qx "$line" "$1" || { echo "FAIL: no line $line"; exit 1; }
done
echo "desktop entry is valid"
