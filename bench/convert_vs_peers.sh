#!/usr/bin/env bash
# One A4 page at 300 dpi through each codec, end to end in pagefold-cli convert, beside the same
# encoding done by public tools, then peak memory against the number of pages.
#   bench/convert_vs_peers.sh [build folder] [repetitions]
set -euo pipefail
build=$(realpath "${1:-build}")
repetitions=${2:-5}
cli="$build/bin/pagefold-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

# A photo-like colour page and a text-like bilevel page.
convert -seed 3 -size 2480x3508 plasma:fractal -blur 0x2 -type TrueColor -depth 8 -density 300 \
  -units PixelsPerInch -compress lzw "$work/colour.tif"
text=$(cat "$(dirname "$0")/../tests/corpus/tesseract-test/phototest.gt.txt")
page_text=$(for ((i = 0; i < 8; i++)); do echo "$text"; echo; done)
convert -density 300 -units PixelsPerInch -size 2480x3508 xc:white -font DejaVu-Serif -pointsize 10 \
  -fill black -annotate +200+250 "$page_text" -type Bilevel -depth 1 -compress lzw "$work/text.tif"
convert "$work/colour.tif" "$work/colour.ppm"
convert "$work/text.tif" "$work/text.pbm"

# Mean seconds per run of a command, over the repetitions.
seconds_per_run() {
  local start end
  start=$(date +%s.%N)
  for ((i = 0; i < repetitions; i++)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s.%N)
  echo "scale=3; ($end - $start) / $repetitions" | bc
}

opj_then_img2pdf() {
  opj_compress -i "$work/colour.ppm" -o "$work/peer.jp2" -r 66.667 >/dev/null
  img2pdf "$work/peer.jp2" -o "$work/peer-jp2.pdf"
}
cjpeg_then_img2pdf() {
  cjpeg -quality 75 "$work/colour.ppm" >"$work/peer.jpg"
  img2pdf "$work/peer.jpg" -o "$work/peer-jpg.pdf"
}
tiffcp_then_tiff2pdf() {
  tiffcp -c g4 "$work/text.tif" "$work/peer-g4.tif"
  tiff2pdf -o "$work/peer-g4.pdf" "$work/peer-g4.tif"
}

"$cli" convert "$work/text.tif" "$work/warm.pdf" >/dev/null  # deploys the tools once

printf '%-12s %14s %14s %12s %12s\n' codec "pagefold s" "peer s" "pagefold B" "peer B"
row() {
  printf '%-12s %14s %14s %12s %12s\n' "$1" "$2" "$3" "$(stat -c %s "$4")" "$(stat -c %s "$5")"
}
row jpeg2000 "$(seconds_per_run "$cli" convert "$work/colour.ppm" "$work/jp2.pdf")" \
  "$(seconds_per_run opj_then_img2pdf)" "$work/jp2.pdf" "$work/peer-jp2.pdf"
row jpeg "$(seconds_per_run "$cli" convert "$work/colour.ppm" "$work/jpg.pdf" --no-colour-jpeg2000)" \
  "$(seconds_per_run cjpeg_then_img2pdf)" "$work/jpg.pdf" "$work/peer-jpg.pdf"
row g4 "$(seconds_per_run "$cli" convert "$work/text.tif" "$work/g4.pdf" --no-bw-jbig2)" \
  "$(seconds_per_run tiffcp_then_tiff2pdf)" "$work/g4.pdf" "$work/peer-g4.pdf"
row jbig2 "$(seconds_per_run "$cli" convert "$work/text.tif" "$work/jb2.pdf")" \
  "$(seconds_per_run tiffcp_then_tiff2pdf)" "$work/jb2.pdf" "$work/peer-g4.pdf"

echo
echo "peak memory (KiB) of a conversion by number of pages (bilevel text pages, JBIG2):"
for pages in 1 10 50; do
  files=()
  for ((i = 0; i < pages; i++)); do files+=("$work/text.tif"); done
  tiffcp "${files[@]}" "$work/pages-$pages.tif"
  /usr/bin/time -f "%M" -o "$work/rss" "$cli" convert "$work/pages-$pages.tif" "$work/pages.pdf" >/dev/null
  printf '%4d pages: %8s KiB\n' "$pages" "$(cat "$work/rss")"
done
