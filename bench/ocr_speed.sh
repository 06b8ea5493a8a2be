#!/bin/sh
# Time of a two-layer conversion (pagefold-cli convert --two-layer) against Tesseract's own
# searchable PDF (tesseract PAGE OUT -l LANG pdf) of the same A4 300 dpi page in the same
# language: a scanned bilevel page of the corpus and rendered grey pages in English and
# Simplified Chinese. Runs alternate; the medians of the elapsed time and of the processor time
# (user and system, helpers included) are printed with their ratios. On a busy machine the
# processor times are the steadier figures.
# Usage: bench/ocr_speed.sh [build folder] [rounds]   (defaults: build, 5)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
rounds=${2:-5}
cli=$build/bin/pagefold-cli
corpus=$here/tests/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

convert "$corpus/tesseract-test/8087_054.3B.tif" -gravity center -background white \
  -extent 2480x3508 -units PixelsPerInch -density 300 -compress Group4 "$work/scan.tif"
text="The history of printing begins with the woodblock, carved by hand and pressed onto paper.
Movable type arrived much later and changed how books were made, sold and read by many.
Printers in many cities learned the new craft quickly, and presses worked everywhere."
zh="扫描的页面变成可以搜索的文字，识别程序读出每一个字的位置，
然后把文字放在图像的上面，用户可以复制和查找这些文字。"
english=""
chinese=""
i=0
while [ $i -lt 12 ]; do
  english="$english$text
"
  chinese="$chinese$zh
"
  i=$((i + 1))
done
convert -size 2480x3508 xc:white -units PixelsPerInch -density 300 -font Nimbus-Roman-Regular \
  -pointsize 11 -fill black -annotate +200+250 "$english" -colorspace gray -depth 8 \
  "$work/english.png"
convert -size 2480x3508 xc:white -units PixelsPerInch -density 300 -font Noto-Serif-CJK-SC \
  -pointsize 12 -fill black -annotate +200+250 "$chinese" -colorspace gray -depth 8 \
  "$work/chinese.png"

# Appends "elapsed processor" seconds of one run of the command to the file $1.
timed() {
  file=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ print $1, $2 + $3 }' "$work/time" >>"$file"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# page file, Tesseract language, language index of pagefold
for page_case in scan.tif:eng:2 english.png:eng:2 chinese.png:chi_sim:0; do
  page=${page_case%%:*}
  rest=${page_case#*:}
  lang=${rest%%:*}
  index=${rest#*:}
  # The first conversion deploys the tools; it is not timed.
  "$cli" convert "$work/$page" "$work/warm.pdf" --two-layer --ocr-language "$index" >/dev/null
  : >"$work/ours.times"
  : >"$work/theirs.times"
  r=0
  while [ $r -lt "$rounds" ]; do
    timed "$work/theirs.times" tesseract "$work/$page" "$work/tesseract" -l "$lang" pdf
    timed "$work/ours.times" "$cli" convert "$work/$page" "$work/ours.pdf" --two-layer \
      --ocr-language "$index"
    r=$((r + 1))
  done
  theirs=$(cut -d' ' -f1 "$work/theirs.times" | median)
  ours=$(cut -d' ' -f1 "$work/ours.times" | median)
  theirsCpu=$(cut -d' ' -f2 "$work/theirs.times" | median)
  oursCpu=$(cut -d' ' -f2 "$work/ours.times" | median)
  printf '%-12s %-8s elapsed: tesseract %6.2f s, pagefold %6.2f s, ratio %.2f;' \
    "$page" "$lang" "$theirs" "$ours" "$(ratio "$ours" "$theirs")"
  printf '  processor: tesseract %6.2f s, pagefold %6.2f s, ratio %.2f\n' \
    "$theirsCpu" "$oursCpu" "$(ratio "$oursCpu" "$theirsCpu")"
done
