#!/usr/bin/env bash
# Converts the image folder tree INPUT into OUTPUT in N shards run by GNU parallel, on this
# machine or spread over several hosts, then joins the shards' logs into LOGS.
#
#   examples/parallel-shards.sh [--dry-run] INPUT OUTPUT LOGS [N [SSHLOGIN...]] [-- OPTION...]
#
# N defaults to 4. Each SSHLOGIN is as for parallel's --sshlogin: "host", "user@host",
# "2/host" (two shards at a time there) or ":" (this machine, the default). Every host must see
# INPUT, OUTPUT and LOGS at the same paths (a shared file system) and have pagefold-cli on its
# PATH (or set PAGEFOLD_CLI to its path). OPTIONs after "--" go to every pagefold-cli batch
# (conversion options, --patterns). --dry-run prints the commands without running them.
# Shard K keeps its logs in LOGS/K/; LOGS/joblog records each shard's host, time and exit status.
# Each image goes to one shard by its PDF's path, so images whose PDFs share a name (p0.tif and
# p0.jpg) go to the same one and no two shards write one PDF.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
dry_run=()
if [[ "${1:-}" == "--dry-run" ]]; then
  dry_run=(--dry-run)
  shift
fi
arguments=()
while (($#)) && [[ "$1" != "--" ]]; do
  arguments+=("$1")
  shift
done
options=("${@:2}")
set -- "${arguments[@]}"
if (($# < 3)); then
  echo "usage: $0 [--dry-run] INPUT OUTPUT LOGS [N [SSHLOGIN...]] [-- OPTION...]" >&2
  exit 2
fi
input=$(realpath -m "$1")
output=$(realpath -m "$2")
logs=$(realpath -m "$3")
shards=${4:-4}
shift $(($# < 4 ? $# : 4))
sshlogins=()
for login in "${@:-:}"; do
  sshlogins+=(--sshlogin "$login")
done
cli=${PAGEFOLD_CLI:-pagefold-cli}

for ((k = 1; k <= shards; k++)); do
  mkdir -p "$logs/$k"
done
# Exit status 1 only says that some PDF did not pass; every shard still runs to its end, and
# the job log tells the shards that ended in an error (status 2 or a lost host).
parallel "${dry_run[@]}" --quote --tag --line-buffer --joblog "$logs/joblog" "${sshlogins[@]}" \
  "$cli" batch "$input" "$output" "${options[@]}" --shard "{}/$shards" --log-dir "$logs/{}" \
  ::: $(seq 1 "$shards") || true
if ((${#dry_run[@]})); then
  exit 0
fi
failed=$(awk -F '\t' 'NR > 1 && (($7 != 0 && $7 != 1) || $8 != 0) { print $1 }' "$logs/joblog" | paste -sd ' ')
if [[ -n "$failed" ]]; then
  echo "shards that failed: $failed (see $logs/joblog)" >&2
  exit 2
fi
"$here/join-logs.sh" "$logs" "$shards"
