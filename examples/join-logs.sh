#!/usr/bin/env bash
# Joins the logs of a sharded batch run: LOGS/1/ ... LOGS/N/ each hold the pass and fail logs of
# one shard (pagefold-cli batch ... --shard K/N --log-dir LOGS/K); their lines are written, in
# shard order, to the two logs of the same names in OUTDIR (default LOGS). A shard without its
# logs stops the join: it did not finish.
# Usage: examples/join-logs.sh LOGS N [OUTDIR]
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 LOGS N [OUTDIR]" >&2
  exit 2
fi
logs=$1
shards=$2
outdir=${3:-$logs}
mkdir -p "$outdir"
for name in "处理日志_合格.txt" "处理日志_不合格.txt"; do
  parts=()
  for ((k = 1; k <= shards; k++)); do
    if [[ ! -f "$logs/$k/$name" ]]; then
      echo "shard $k/$shards has no $logs/$k/$name" >&2
      exit 1
    fi
    parts+=("$logs/$k/$name")
  done
  # Written beside and renamed, so that a reader never sees half a log.
  cat "${parts[@]}" >"$outdir/$name.joining"
  mv "$outdir/$name.joining" "$outdir/$name"
done
echo "joined $shards shards into $outdir"
