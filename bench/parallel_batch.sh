#!/usr/bin/env bash
# A folder of 39 scans (bilevel, grey, colour and multi-page TIFF at A4 sizes) through
# pagefold-cli batch with one worker and with one per core: wall time (median of the repetitions),
# pages per second and peak memory, and a check that both runs give the same logs (time stamps
# masked) and PDFs (creation time and identifier masked). ocrmypdf -j N on the colour and grey
# pages is a peer line when it is installed.
#   bench/parallel_batch.sh [build folder] [repetitions]
set -euo pipefail
build=$(realpath "${1:-build}")
repetitions=${2:-3}
cli="$build/bin/pagefold-cli"
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
in="$work/in"
mkdir -p "$in/bilevel" "$in/grey" "$in/colour" "$in/multi"

# One page of each kind, then variants of it, so that no two files are the same.
text=$(cat "$(dirname "$0")/../tests/corpus/tesseract-test/phototest.gt.txt")
page_text=$(for ((i = 0; i < 8; i++)); do echo "$text"; echo; done)
convert -density 300 -units PixelsPerInch -size 2480x3508 xc:white -font DejaVu-Serif \
  -pointsize 10 -fill black -annotate +200+250 "$page_text" -type Bilevel "$work/text.png"
convert -seed 5 -size 1654x2339 plasma:fractal -blur 0x2 -density 200 -units PixelsPerInch \
  "$work/photo.png"
for ((i = 0; i < 12; i++)); do
  convert "$work/text.png" -roll "+$((i * 37))+$((i * 53))" -type Bilevel -compress group4 \
    "$in/bilevel/b$i.tif"
  convert "$work/photo.png" -roll "+$((i * 41))+$((i * 29))" -colorspace Gray -quality 90 \
    "$in/grey/g$i.jpg"
  convert "$work/photo.png" -roll "+$((i * 31))+$((i * 43))" -quality 90 "$in/colour/c$i.jpg"
done
for ((i = 0; i < 3; i++)); do
  convert \( "$work/text.png" -roll "+$((i * 61))+0" -type Bilevel \) \
    \( "$work/photo.png" -roll "+0+$((i * 67))" -resize 2480x3508! -density 300 \) \
    \( "$work/photo.png" -roll "+$((i * 71))+0" -colorspace Gray \) \
    -compress lzw "$in/multi/m$i.tif"
done
files=$(find "$in" -type f | wc -l)

"$cli" convert "$in/bilevel/b0.tif" "$work/warm.pdf" >/dev/null  # deploys the tools once

# Runs the batch with $1 workers into $work/out$1; prints "seconds peak_KiB".
run_batch() {
  rm -rf "$work/out$1"
  /usr/bin/time -f "%e %M" -o "$work/time" "$cli" batch "$in" "$work/out$1" --jobs "$1" \
    --patterns "*.tif,*.jpg" >"$work/stdout$1" 2>/dev/null || true
  cat "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A wall peak
for jobs in 1 "$cores"; do
  : >"$work/runs$jobs"
  for ((r = 0; r < repetitions; r++)); do run_batch "$jobs" >>"$work/runs$jobs"; done
  wall[$jobs]=$(cut -d' ' -f1 "$work/runs$jobs" | median)
  peak[$jobs]=$(cut -d' ' -f2 "$work/runs$jobs" | sort -g | tail -1)
done

pages=0
for pdf in $(find "$work/out1" -name '*.pdf'); do
  pages=$((pages + $(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')))
done

echo "$files files, $pages pages, $repetitions runs each (median wall time), $cores cores"
printf '%-22s %10s %10s %14s %16s\n' run "wall s" "pages/s" "peak RSS MiB" "per worker MiB"
for jobs in 1 "$cores"; do
  printf '%-22s %10s %10s %14s %16s\n' "pagefold --jobs $jobs" "${wall[$jobs]}" \
    "$(echo "scale=2; $pages / ${wall[$jobs]}" | bc)" "$((peak[$jobs] / 1024))" \
    "$((peak[$jobs] / 1024 / jobs))"
done
echo "ratio --jobs $cores / --jobs 1: $(echo "scale=3; ${wall[$cores]} / ${wall[1]}" | bc)"

# The same results: log lines with their time stamps and folders masked, PDFs with their
# creation time and identifier masked.
mask_log() { sed -E "s#^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} #T #; s#$work/out[0-9]+#OUT#g" "$1"; }
mask_pdf() {
  perl -0777 -pe 's{/CreationDate\([^)]*\)}{/CreationDate()}g; s{/ID\[<[0-9A-Fa-f]+><[0-9A-Fa-f]+>\]}{/ID[]}g' "$1"
}
same=yes
cmp -s <(mask_log "$work/stdout1") <(mask_log "$work/stdout$cores") || same="no (logs differ)"
while IFS= read -r pdf; do
  other="$work/out$cores/${pdf#"$work/out1/"}"
  [[ -f "$other" ]] && cmp -s <(mask_pdf "$pdf") <(mask_pdf "$other") || same="no ($pdf differs)"
done < <(find "$work/out1" -name '*.pdf')
[[ $(find "$work/out1" -name '*.pdf' | wc -l) -eq $(find "$work/out$cores" -name '*.pdf' | wc -l) ]] ||
  same="no (PDF counts differ)"
echo "same logs and PDFs: $same"

if command -v ocrmypdf >/dev/null; then
  # The peer converts and recognises; its pages run on N processes.
  img2pdf "$in"/grey/*.jpg "$in"/colour/*.jpg -o "$work/peer-in.pdf"
  start=$(date +%s.%N)
  ocrmypdf -j "$cores" --output-type pdf --optimize 0 --quiet "$work/peer-in.pdf" \
    "$work/peer-out.pdf" || true
  end=$(date +%s.%N)
  printf '%-22s %10.2f %10.2f   (the 24 grey and colour pages, with recognition)\n' \
    "ocrmypdf -j $cores" "$(echo "$end - $start" | bc)" "$(echo "scale=3; 24 / ($end - $start)" | bc)"
fi
