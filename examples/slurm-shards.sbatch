#!/usr/bin/env bash
#SBATCH --job-name=pagefold-shards
#SBATCH --array=1-4
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=pagefold-shard-%A_%a.out
# One array task per shard of a pagefold-cli batch run: task K of N converts its share of the
# image folder tree INPUT into OUTPUT and keeps its logs in LOGS/K/. N is the array's size
# (--array=1-N on the sbatch command line overrides the 1-4 above); the script's arguments go to
# pagefold-cli batch (conversion options, --patterns). Submit, then join the logs once every
# task has ended well:
#
#   job=$(sbatch --parsable --array=1-8 \
#           --export=ALL,INPUT=/data/scans,OUTPUT=/data/pdfs,LOGS=/data/logs \
#           examples/slurm-shards.sbatch --patterns "*.tif,*.png")
#   sbatch --dependency=afterok:$job --export=ALL examples/join-logs.sh /data/logs 8
#
# examples/slurm-submit.sh does both. INPUT, OUTPUT and LOGS must be absolute paths that every
# node sees; pagefold-cli must be on the nodes' PATH (or set PAGEFOLD_CLI to its path).
set -euo pipefail
: "${INPUT:?set INPUT}" "${OUTPUT:?set OUTPUT}" "${LOGS:?set LOGS}"
shard=${SLURM_ARRAY_TASK_ID:?submit as a job array}
shards=${SLURM_ARRAY_TASK_COUNT:?submit as a job array}
mkdir -p "$LOGS/$shard"
status=0
"${PAGEFOLD_CLI:-pagefold-cli}" batch "$INPUT" "$OUTPUT" "$@" --shard "$shard/$shards" \
  --log-dir "$LOGS/$shard" || status=$?
# Status 1 only says that some PDF did not pass: the shard is done and its logs tell which.
if ((status == 1)); then
  status=0
fi
exit "$status"
