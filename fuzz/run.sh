#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time and fails on any
# finding (a crash, a sanitizer report, an abort on a broken invariant, a
# time-out or too much memory). The seed corpora are read from
# fuzz/corpus/<target>/ and left as they are; new inputs go to a scratch
# directory. A finding is kept as <build_dir>/fuzz-findings/<target>/crash-*.
#
#   fuzz/run.sh <build_dir> <seconds_per_target>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <build_dir> <seconds_per_target>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
for target in matrix_reader alignment_reader solver; do
  binary="$build/fuzz/${target}_fuzz"
  if [ ! -x "$binary" ]; then
    echo "missing $binary (build the fuzz preset)" >&2
    exit 2
  fi
  findings="$build/fuzz-findings/$target"
  mkdir -p "$findings" "$scratch/$target"
  echo "== $target: ${seconds}s"
  # One job, one worker: the machine is shared.
  if "$binary" "$scratch/$target" "$here/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -artifact_prefix="$findings/" -print_final_stats=1 \
      >"$scratch/$target.log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ *DONE" "$scratch/$target.log" || true
  else
    status=1
    tail -n 60 "$scratch/$target.log"
    echo "FINDING in $target: see $findings" >&2
  fi
done
exit $status
