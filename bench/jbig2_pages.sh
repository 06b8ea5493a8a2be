#!/bin/bash
# Sizes of a ten-page document of rendered 300 dpi A4 text (running words in several fonts and
# sizes): the jbig2 encoder page by page (a file per page, summed) against all pages in one file
# around a symbol dictionary they share, and, when a reference jbig2enc is given, the same two for
# it (a file per page with -s, and -s -p: a shared .sym file plus one file per page).
# Usage: bench/jbig2_pages.sh [build folder] [reference jbig2enc program]
#        (defaults: build, ../shared/reference/jbig2enc/jbig2 when it is there)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
reference=${2:-$here/../shared/reference/jbig2enc/jbig2}
encoder=$build/bin/jbig2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

words=(the of and to in is that for it as was with be by on not he this are or his from at which
  but have an they you were their one all we can her has there been if more when will would who so
  no out up into than them only other new some could time these two may then do first any my now
  such like our over man me even most made after also did many before must through back years
  where much your way well down should because each just those people how too little state good
  very make world still own see men work long get here between both life being under never day
  same another know while last might us great old year off come since against go came right used
  take three)
fonts=(DejaVu-Serif:10 DejaVu-Sans:9 C059-Roman:11 Nimbus-Sans-Regular:10 DejaVu-Serif-Italic:10)
RANDOM=7

for page in 0 1 2 3 4 5 6 7 8 9; do
  command=(convert -size 2480x3508 xc:white -density 300 -fill black)
  y=250
  paragraph=0
  while [ $y -lt 3200 ]; do
    layout=${fonts[$(((page + paragraph) % ${#fonts[@]}))]}
    size=${layout#*:}
    command+=(-font "${layout%:*}" -pointsize "$size")
    for line in 1 2 3 4 5 6 7 8; do
      [ $y -lt 3200 ] || break
      text=""
      for n in 1 2 3 4 5 6 7 8 9 10 11 12; do
        text="$text ${words[$((RANDOM % ${#words[@]}))]}"
      done
      command+=(-annotate "+150+$y" "${text# }.")
      y=$((y + size * 55 / 10))
    done
    y=$((y + 60))
    paragraph=$((paragraph + 1))
  done
  "${command[@]}" -threshold 50% -type bilevel "$work/page-$page.pbm"
done

sum_sizes() {
  local total=0
  for file in "$@"; do total=$((total + $(stat -c %s "$file"))); done
  echo $total
}

printf '%-40s %10s %7s\n' encoder bytes ratio
for threshold in 0.4005 0.85; do
  for page in "$work"/page-*.pbm; do
    "$encoder" -s -t "$threshold" "$page" >"$page.jb2"
  done
  single=$(sum_sizes "$work"/page-*.pbm.jb2)
  shared=$("$encoder" -s -t "$threshold" "$work"/page-*.pbm | wc -c)
  printf '%-40s %10d %7s\n' "jbig2 -s -t $threshold, page by page" "$single" 1
  printf '%-40s %10d %7.3f\n' "jbig2 -s -t $threshold, one file" "$shared" \
    "$(echo "$shared / $single" | bc -l)"
done
if [ -x "$reference" ]; then
  mkdir "$work/ref"
  cd "$work/ref"
  for page in "$work"/page-*.pbm; do
    "$reference" -s -t 0.85 "$page" >"$(basename "$page").jb2" 2>/dev/null
  done
  single=$(sum_sizes ./*.jb2)
  "$reference" -s -p -t 0.85 -b shared "$work"/page-*.pbm 2>/dev/null
  shared=$(sum_sizes shared.sym shared.0*)
  printf '%-40s %10d %7s\n' "jbig2enc -s -t 0.85, page by page" "$single" 1
  printf '%-40s %10d %7.3f\n' "jbig2enc -s -p -t 0.85, .sym + pages" "$shared" \
    "$(echo "$shared / $single" | bc -l)"
fi
