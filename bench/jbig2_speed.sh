#!/bin/sh
# Symbol mode speed per page beside the reference jbig2enc in its symbol mode: the median user
# CPU time of several runs of each program (user time, since other work on the machine stretches
# the wall time), on the scanned corpus pages of bench_jbig2 and two rendered 300 dpi A4 text
# pages. The reference column shows "-" when that program is missing.
# Usage: bench/jbig2_speed.sh [build folder] [jbig2enc program] [runs]
#   (default: build, ../shared/reference/jbig2enc/jbig2 beside the repository, 7 runs)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
reference=${2:-$here/../shared/reference/jbig2enc/jbig2}
runs=${3:-7}
encoder=$build/bin/jbig2
corpus=$here/tests/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

text="The quick brown fox jumps over the lazy dog while 68 wizards judge 1986 boxing matches."
i=0
while [ $i -lt 55 ]; do lines="${lines:-}$text
"; i=$((i + 1)); done
for layout in DejaVu-Serif:10 Nimbus-Sans-Regular:9; do
  font=${layout%:*}
  size=${layout#*:}
  convert -size 2480x3508 xc:white -density 300 -font "$font" -pointsize "$size" -fill black \
    -annotate +150+200 "$lines" -threshold 50% -type bilevel -compress Group4 "$work/$font-$size.tif"
done

# Median user time in milliseconds of `runs` runs of the command (python reads the child's
# resource usage to the microsecond; time(1) rounds to ten milliseconds).
median_ms() {
  python3 - "$runs" "$@" <<'PY'
import os, statistics, subprocess, sys
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    times.append(usage.ru_utime * 1000)
print(f"{statistics.median(times):.1f}")
PY
}

printf '%-28s %10s %10s\n' page 'ours ms' 'jbig2enc ms'
for page in "$corpus/tesseract-test/8087_054.3B.tif" "$corpus/tesseract-test/8071_093.3B.tif" \
  "$corpus/tesseract-test/trainingtimes.tif" "$work"/*.tif; do
  ours=$(median_ms "$encoder" -s -t 0.4005 "$page")
  theirs=-
  if [ -x "$reference" ]; then
    theirs=$(median_ms "$reference" -s -t 0.85 "$page")
  fi
  printf '%-28s %10s %10s\n' "$(basename "$page")" "$ours" "$theirs"
done
