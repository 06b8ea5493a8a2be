#!/bin/sh
# Sizes of the jbig2 encoder's output against CCITT G4 (tiffcp -c g4) of the same page, for
# rendered 300 dpi A4 text pages and the scanned text pages of the corpus at 300 dpi (pages of
# another resolution are scaled to it; small ones are set on a white A4 page).
# A second table sets the lossless symbol mode (-s -l) beside the lossless peers: cjb2 -lossless
# (DjVu, the file size counts) and the reference jbig2enc in symbol mode (lossy: it has no
# working refinement) and generic mode, each with the number of decoded pixels that differ from
# the source (jbig2dec and ddjvu decode). Peers that are not installed show as "-".
# Usage: bench/jbig2_size.sh [build folder] [jbig2enc program]
#   (default: build, ../shared/reference/jbig2enc/jbig2 beside the repository)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
reference=${2:-$here/../shared/reference/jbig2enc/jbig2}
encoder=$build/bin/jbig2
corpus=$here/tests/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

text="The quick brown fox jumps over the lazy dog while 68 wizards judge 1986 boxing matches."
i=0
while [ $i -lt 55 ]; do lines="${lines:-}$text
"; i=$((i + 1)); done
for layout in DejaVu-Serif:10 Nimbus-Sans-Regular:9 C059-Roman:12 DejaVu-Sans-Mono:8; do
  font=${layout%:*}
  size=${layout#*:}
  convert -size 2480x3508 xc:white -density 300 -font "$font" -pointsize "$size" -fill black \
    -annotate +150+200 "$lines" -threshold 50% -type bilevel -compress Group4 "$work/$font-$size.tif"
done
# A page of Chinese text at 10.5 pt (the usual body size) with look-alike characters in it.
hanzi="扫描档案转换成紧凑的文件以后，页面上的每一个字都必须保持原样：未与末、土与士、己已巳、日与曰。"
i=0
while [ $i -lt 60 ]; do hanzi_lines="${hanzi_lines:-}$hanzi
"; i=$((i + 1)); done
convert -size 2480x3508 xc:white -density 300 -font Noto-Sans-CJK-SC -pointsize 10.5 -fill black \
  -annotate +150+200 "$hanzi_lines" -threshold 50% -type bilevel -compress Group4 \
  "$work/Noto-Sans-CJK-SC-10.5.tif"
for page in 8087_054.3B.tif 8071_093.3B.tif; do
  tiffcp "$corpus/tesseract-test/$page" "$work/scan-$page"
done
# scan name, corpus file, scale in percent to reach 300 dpi
for layout in linn:ocrmypdf/linn.png:100 typewriter:ocrmypdf/typewriter.png:62 \
  fax:libtiff/testfax4.tiff:100 eurotext:tesseract-test/eurotext.tif:100 \
  phototest:tesseract-test/phototest.tif:150; do
  name=${layout%%:*}
  rest=${layout#*:}
  convert "$corpus/${rest%:*}" -colorspace gray -resize "${rest#*:}%" -threshold 50% \
    -background white -gravity northwest -extent '2480x3508<' -density 300 -type bilevel \
    -compress Group4 "$work/scan-$name.tif"
done

printf '%-32s %9s %9s %7s %9s %7s\n' page g4 generic ratio symbol ratio
for page in "$work"/*.tif; do
  tiffcp -c g4 "$page" "$work/g4.out"
  g4=$(stat -c %s "$work/g4.out")
  generic=$("$encoder" "$page" | wc -c)
  symbol=$("$encoder" -s -t 0.4005 "$page" | wc -c)
  printf '%-32s %9d %9d %7.3f %9d %7.3f\n' "$(basename "$page")" "$g4" "$generic" \
    "$(echo "$generic / $g4" | bc -l)" "$symbol" "$(echo "$symbol / $g4" | bc -l)"
done

# Pixels of a decoded PBM that differ from the source PBM.
differing() {
  compare -metric AE "$1" "$2" null: 2>&1 || true
}

ratio() {
  echo "$1 / $2" | bc -l | xargs printf '%.3f'
}

echo
printf '%-32s %9s %9s %7s %7s %9s %7s %7s %9s %7s %7s %9s %7s\n' page g4 lossless ratio diff \
  cjb2 ratio diff ref-sym ratio diff ref-gen ratio
for page in "$work"/*.tif; do
  tiffcp -c g4 "$page" "$work/g4.out"
  g4=$(stat -c %s "$work/g4.out")
  convert "$page" "$work/source.pbm"
  "$encoder" -s -l "$page" >"$work/ours.jb2"
  ours=$(stat -c %s "$work/ours.jb2")
  jbig2dec -q -t pbm -o "$work/ours.pbm" "$work/ours.jb2"
  ours_diff=$(differing "$work/source.pbm" "$work/ours.pbm")
  cjb2_size=- cjb2_ratio=- cjb2_diff=-
  if command -v cjb2 >/dev/null; then
    cjb2 -lossless "$work/source.pbm" "$work/page.djvu"
    cjb2_size=$(stat -c %s "$work/page.djvu")
    cjb2_ratio=$(ratio "$cjb2_size" "$g4")
    ddjvu -format=pbm "$work/page.djvu" "$work/djvu.pbm"
    cjb2_diff=$(differing "$work/source.pbm" "$work/djvu.pbm")
  fi
  ref_sym=- ref_sym_ratio=- ref_sym_diff=- ref_gen=- ref_gen_ratio=-
  if [ -x "$reference" ]; then
    "$reference" -s -t 0.85 "$page" >"$work/ref.jb2" 2>/dev/null
    ref_sym=$(stat -c %s "$work/ref.jb2")
    ref_sym_ratio=$(ratio "$ref_sym" "$g4")
    jbig2dec -q -t pbm -o "$work/ref.pbm" "$work/ref.jb2"
    ref_sym_diff=$(differing "$work/source.pbm" "$work/ref.pbm")
    ref_gen=$("$reference" -d "$page" 2>/dev/null | wc -c)
    ref_gen_ratio=$(ratio "$ref_gen" "$g4")
  fi
  printf '%-32s %9d %9d %7s %7s %9s %7s %7s %9s %7s %7s %9s %7s\n' "$(basename "$page")" "$g4" \
    "$ours" "$(ratio "$ours" "$g4")" "$ours_diff" "$cjb2_size" "$cjb2_ratio" "$cjb2_diff" \
    "$ref_sym" "$ref_sym_ratio" "$ref_sym_diff" "$ref_gen" "$ref_gen_ratio"
done
