#!/bin/sh
# Runs each fuzzer for a short while on its checked-in corpus, for CI.
# Usage: fuzz/run_short.sh <build-dir> [seconds per fuzzer, default 10]
# New inputs go to a scratch directory; the checked-in corpus is only read.
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 <build-dir> [seconds]" >&2
  exit 2
fi
build=$1
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

status=0
for name in key_decoder number_parser screen_writer text_screen; do
  fuzzer=$build/fuzz/${name}_fuzzer
  if [ ! -x "$fuzzer" ]; then
    echo "missing $fuzzer (configure with -DCARD_FUZZ=ON and build)" >&2
    exit 2
  fi
  mkdir -p "$scratch/$name"
  # The screen writer's coverage levels off within 300 bytes of operations;
  # longer inputs only repeat edits, each many times slower to run.
  max_len=4096
  [ "$name" = screen_writer ] && max_len=300
  echo "== $name: $seconds s"
  if ! "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz/${name}-" "$scratch/$name" "$here/corpus/$name"; then
    echo "== $name FAILED; see $build/fuzz/${name}-*" >&2
    status=1
  fi
done
exit $status
