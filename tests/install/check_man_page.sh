#!/bin/sh
# The manual page formats without a single warning. Skipped without groff.
# Usage: check_man_page.sh PAGE
set -eu
command -v groff >/dev/null 2>&1 || { echo "SKIP: groff was not found"; exit 77; }
warnings=$(groff -man -ww -z "$1" 2>&1)
if [ -n "$warnings" ]; then
  printf 'FAIL: groff warns:\n%s\n' "$warnings"
  exit 1
fi
# Every section the page promises, in its order.
sections=$(groff -man -Tascii -P-cbou "$1" 2>/dev/null | grep -E '^[A-Z][A-Z ]+$' | tr '\n' ',')
want="NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,ENVIRONMENT,FILES,NOTES,EXAMPLES,SEE ALSO,"
[ "$sections" = "$want" ] || { echo "FAIL: sections $sections, want $want"; exit 1; }
echo "manual page formats cleanly"
