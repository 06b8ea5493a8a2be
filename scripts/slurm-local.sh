#!/usr/bin/env bash
# Runs examples/slurm-shards.sbatch on a one-node Slurm made on this machine: installs Slurm and
# MUNGE when missing, writes a minimal /etc/slurm/slurm.conf for localhost, starts munged,
# slurmctld and slurmd, converts a few test images in N shards through examples/slurm-submit.sh,
# and writes what Slurm reported, the shards' output and the joined logs to REPORT. The daemons
# that it started are stopped at the end (KEEP_SLURM=1 leaves them running). Changes the
# machine: run it as root on a test machine only.
# Usage: scripts/slurm-local.sh [REPORT [N [PAGEFOLD_CLI]]]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
report=$(realpath -m "${1:-slurm-run.txt}")
shards=${2:-4}
cli=${3:-$repo/build/bin/pagefold-cli}
[[ -x "$cli" ]] || { echo "no pagefold-cli at $cli" >&2; exit 2; }

if ! command -v slurmctld >/dev/null || ! command -v slurmd >/dev/null ||
  ! command -v munged >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq slurm-wlm munge >/dev/null
fi

conf=/etc/slurm/slurm.conf
marker="# One-node Slurm of pagefold's scripts/slurm-local.sh"
if [[ -f "$conf" ]] && ! grep -qxF "$marker" "$conf"; then
  echo "$conf exists and is not ours; not changing it" >&2
  exit 2
fi
mkdir -p /etc/slurm /var/lib/slurm/slurmctld /var/lib/slurm/slurmd /var/log/slurm
cat >"$conf" <<EOF
$marker
ClusterName=pagefold
SlurmctldHost=localhost
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
StateSaveLocation=/var/lib/slurm/slurmctld
SlurmdSpoolDir=/var/lib/slurm/slurmd
SlurmctldPidFile=/run/slurmctld.pid
SlurmdPidFile=/run/slurmd.pid
SlurmctldLogFile=/var/log/slurm/slurmctld.log
SlurmdLogFile=/var/log/slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=/var/log/slurm/jobcomp.log
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
MinJobAge=3600
NodeName=localhost NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF

# Keeps the named fields of each line of key=value words.
pick() {
  local pattern
  pattern="^($(IFS='|' && echo "$*"))="
  while read -r line; do
    tr ' ' '\n' <<<"$line" | grep -E "$pattern" | paste -sd ' ' || true
  done
}

started=()
stop_started() {
  if [[ "${KEEP_SLURM:-0}" == 1 ]]; then
    return
  fi
  local pidfile
  for pidfile in "${started[@]}"; do
    [[ -f "$pidfile" ]] && kill "$(cat "$pidfile")" 2>/dev/null || true
  done
}
trap stop_started EXIT

if ! munge -n >/dev/null 2>&1; then
  [[ -f /etc/munge/munge.key ]] || runuser -u munge -- mungekey --create
  mkdir -p /run/munge && chown munge: /run/munge
  runuser -u munge -- munged
  started+=(/run/munge/munged.pid)
fi
if ! scontrol ping 2>/dev/null | grep -q "is UP"; then
  slurmctld
  started+=(/run/slurmctld.pid)
fi
if [[ ! -f /run/slurmd.pid ]] || ! kill -0 "$(cat /run/slurmd.pid)" 2>/dev/null; then
  slurmd -N localhost
  started+=(/run/slurmd.pid)
fi
for _ in $(seq 60); do
  state=$(sinfo -h -n localhost -o %T 2>/dev/null || true)
  [[ "$state" == idle* || "$state" == mix* ]] && break
  [[ "$state" == down* || "$state" == drain* ]] &&
    scontrol update nodename=localhost state=resume 2>/dev/null || true
  sleep 1
done
[[ "$state" == idle* || "$state" == mix* ]] || {
  echo "the node did not come up (state: ${state:-none}); see /var/log/slurm/" >&2
  exit 1
}

work=$(mktemp -d /tmp/pagefold-slurm.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/in/letters" "$work/in/photos" "$work/in/tests"
cp "$repo"/tests/corpus/tesseract-test/{eurotext,12,793}.tif "$work/in/letters/"
cp "$repo"/tests/corpus/ocrmypdf/{baiona_color.jpg,linn.png,crom.png} "$work/in/photos/"
cp "$repo"/tests/corpus/libjpeg-turbo/testorig.jpg \
  "$repo"/tests/corpus/tesseract-test/phototest-rotated-180.png "$work/in/tests/"

begin=$(date +%s)
read -r array join < <(PAGEFOLD_CLI="$cli" examples/slurm-submit.sh "$work/in" "$work/out" \
  "$work/logs" "$shards" --patterns "*.tif,*.jpg,*.png")
queue=$(squeue -o '%.14i %.16j %.8T %.10M %R' 2>&1)
for _ in $(seq 600); do
  [[ -z "$(squeue -h -j "$array,$join" 2>/dev/null)" ]] && break
  # A shard that failed leaves the join waiting for good.
  if [[ "$(squeue -h -j "$join" -o %r 2>/dev/null)" == DependencyNeverSatisfied ]]; then
    scancel "$join"
    break
  fi
  sleep 1
done
seconds=$(($(date +%s) - begin))

{
  echo "# One-node Slurm run of examples/slurm-shards.sbatch ($(date -u '+%Y-%m-%d %H:%M UTC'))"
  echo "# $(sinfo --version), pagefold-cli: $cli, $shards shards, $(find "$work/in" -type f | wc -l) images"
  echo
  echo "## examples/slurm-submit.sh $work/in $work/out $work/logs $shards --patterns '*.tif,*.jpg,*.png'"
  echo "array job $array, join job $join (--dependency=afterok:$array)"
  echo
  echo "## squeue right after submitting"
  echo "$queue"
  echo
  echo "## sacct"
  sacct -j "$array,$join" -o JobID,JobName,State,ExitCode,Elapsed 2>&1 || true
  echo
  echo "## scontrol show job (the controller keeps ended jobs for MinJobAge)"
  scontrol -o show job "$array" 2>&1 | pick JobId ArrayTaskId JobName JobState ExitCode RunTime
  scontrol -o show job "$join" 2>&1 | pick JobId JobName JobState Dependency ExitCode RunTime
  echo
  echo "## job completion log (jobcomp/filetxt)"
  grep -E "Name=pagefold-(shards|join) " /var/log/slurm/jobcomp.log | tail -n $((shards + 1)) |
    pick JobId Name JobState ExitCode StartTime EndTime || true
  echo
  for file in "$work"/logs/pagefold-shard-*.out "$work"/logs/join-*.out; do
    [[ -f "$file" ]] || continue
    echo "## ${file#"$work"/}"
    cat "$file"
    echo
  done
  for k in $(seq 1 "$shards"); do
    echo "## logs/$k: $(ls "$work/logs/$k" 2>/dev/null | tr '\n' ' ')"
  done
  echo
  for log in "处理日志_合格.txt" "处理日志_不合格.txt"; do
    echo "## joined logs/$log"
    tr -d '\r' <"$work/logs/$log" 2>&1 || true
    echo
  done
  echo "## PDFs in out/"
  (cd "$work/out" 2>/dev/null && find . -name '*.pdf' | sort) || true
  echo
  echo "## wall time from submission to the end of the join: ${seconds}s"
} >"$report"
echo "report: $report"
[[ -f "$work/logs/处理日志_合格.txt" && -f "$work/logs/处理日志_不合格.txt" ]]
