#!/usr/bin/env bash
# What a batch run writes to its log files: a folder of small images (600 by default) through
# pagefold-cli batch. Reports the wall time, the size of the final pass and fail logs, the bytes
# written into the log folder while the run went on (every write, pwrite and writev of the run's
# processes to a file in that folder, counted from a second run under strace) and how many times
# over the final logs that is.
#   bench/log_writing.sh [build folder] [images]
# PAGEFOLD_CLI names another program to measure (an older build, say).
set -euo pipefail
build=$(realpath "${1:-build}")
images=${2:-600}
cli=${PAGEFOLD_CLI:-$build/bin/pagefold-cli}
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

# Copies of one small colour picture, each converted in some tens of milliseconds.
mkdir "$work/in"
convert -seed 3 -size 400x300 plasma:fractal "$work/picture.bmp"
for ((i = 1; i <= images; i++)); do
  cp "$work/picture.bmp" "$(printf '%s/in/page%05d.bmp' "$work" "$i")"
done

# Exit status 1 (some image not passed) is a finished run; 2 is a failure.
run() {
  local status=0
  "$@" batch "$work/in" "$work/out-$name" --patterns '*.bmp' --log-dir "$work/logs-$name" \
    >/dev/null 2>"$work/stderr-$name" || status=$?
  if ((status > 1)); then
    echo "the run failed ($status):" >&2
    cat "$work/stderr-$name" >&2
    exit 2
  fi
}

name=timed
start=$(date +%s.%N)
run "$cli"
end=$(date +%s.%N)

# strace -y shows the file behind each descriptor, -s 0 leaves the data out; -ff writes one file
# per thread, so that no call is split into an unfinished and a resumed line.
name=traced
run strace -ff -qq -y -s 0 -e trace=write,pwrite64,writev,pwritev,pwritev2 -o "$work/trace" "$cli"
final=$(cat "$work/logs-traced/"* | wc -c)
written=$(awk -v folder="$work/logs-traced/" '
  index($0, "<" folder) && match($0, /= [0-9]+$/) { total += substr($0, RSTART + 2) }
  END { print total + 0 }' "$work/trace".*)

passed=$(grep -c '^处理结果:合格' "$work/logs-traced/处理日志_合格.txt" || true)
awk -v images="$images" -v passed="$passed" -v start="$start" -v end="$end" \
  -v final="$final" -v written="$written" 'BEGIN {
  printf "images: %d (%d passed)\n", images, passed
  printf "wall time: %.2f s\n", end - start
  printf "final logs: %d bytes\n", final
  printf "written to the log folder: %d bytes (%.2f times the final logs)\n", written,
    final ? written / final : 0
}'
