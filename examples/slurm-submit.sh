#!/usr/bin/env bash
# Submits a sharded pagefold-cli batch run to Slurm: a job array of N shards
# (examples/slurm-shards.sbatch) and a join of their logs that runs only after every shard has
# ended well. Prints the two job ids.
# Usage: examples/slurm-submit.sh INPUT OUTPUT LOGS [N [OPTION...]]
# OPTIONs go to every pagefold-cli batch (conversion options, --patterns).
set -euo pipefail
if (($# < 3)); then
  echo "usage: $0 INPUT OUTPUT LOGS [N [OPTION...]]" >&2
  exit 2
fi
here=$(dirname "$(realpath "$0")")
logs=$(realpath -m "$3")
shards=${4:-4}
input=$(realpath -m "$1")
output=$(realpath -m "$2")
shift $(($# < 4 ? $# : 4))
mkdir -p "$logs"
array=$(sbatch --parsable --array="1-$shards" --chdir="$logs" \
  --export="ALL,INPUT=$input,OUTPUT=$output,LOGS=$logs" \
  "$here/slurm-shards.sbatch" "$@")
join=$(sbatch --parsable --dependency="afterok:$array" --job-name=pagefold-join \
  --chdir="$logs" --output="$logs/join-%j.out" \
  "$here/join-logs.sh" "$logs" "$shards")
echo "$array $join"
