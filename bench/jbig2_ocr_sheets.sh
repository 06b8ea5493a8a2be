#!/bin/bash
# Whether symbol mode changes what a page says: sheets of punctuation, accents and look-alike
# digits and letters, rendered at 300 dpi in several fonts and sizes, are coded with the jbig2
# encoder (-s at the program's default threshold) and, when given, the reference jbig2enc (-s at
# its safe 0.85), decoded with jbig2dec and read by Tesseract. A sheet counts as changed when the
# decoded page reads differently from the source (blanks aside: where a word break falls is the
# recogniser's guess). Prints each changed sheet with its first differing lines, then the count.
# Usage: bench/jbig2_ocr_sheets.sh [build folder] [reference jbig2enc program]
#        (defaults: build, ../shared/reference/jbig2enc/jbig2 when it is there)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
reference=${2:-$here/../shared/reference/jbig2enc/jbig2}
encoder=$build/bin/jbig2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

text=$(
  cat <<'TEXT'
He said "yes" and "no" to [them] and {us}.
It's the cat's toy; don't 'quote' me (ok).
Values: [1, 2, 3] {a; b} (x - y) -- end...
"Open" [brackets] {braces} (parens) "again"
Café, naïve, résumé, über, déjà vu, façade.
A-B, C--D, e.g. i.e. etc. "Q" [R] {S} (T)
'single' "double" [square] {curly} - dash
Numbers 13579 and 24680, 1l1 I1l |1| 0O0.
TEXT
)

fonts=(Times-Roman Times-Italic C059-Roman C059-Italic P052-Italic URW-Bookman-Light-Italic
  DejaVu-Serif-Italic DejaVu-Sans Nimbus-Sans-Italic Nimbus-Mono-PS-Regular)
sizes=(8 9 10 11 12)

read_page() {
  tesseract "$1" - --dpi 300 2>/dev/null | tr -d ' '
}

# Counts the sheets whose decoded page reads differently; $@ is the encoder and its switches.
changed_sheets() {
  local changed=0 font size
  for font in "${fonts[@]}"; do
    for size in "${sizes[@]}"; do
      convert -size 2480x1000 xc:white -density 300 -font "$font" -pointsize "$size" \
        -fill black -annotate +150+150 "$text" -threshold 50% -type bilevel \
        "$work/source.pbm" || exit 1
      "$@" "$work/source.pbm" >"$work/page.jb2" 2>/dev/null || exit 1
      jbig2dec -q -t pbm -o "$work/decoded.pbm" "$work/page.jb2" || exit 1
      # A sheet the recogniser cannot read at all would count as unchanged.
      read_page "$work/source.pbm" | grep -q brackets || exit 1
      if ! diff <(read_page "$work/source.pbm") <(read_page "$work/decoded.pbm") \
        >"$work/diff.txt"; then
        changed=$((changed + 1))
        echo "  $font $size pt:" >&2
        grep '^[<>]' "$work/diff.txt" | head -4 | sed 's/^/    /' >&2
      fi
    done
  done
  echo "$changed"
}

sheets=$((${#fonts[@]} * ${#sizes[@]}))
ours=$(changed_sheets "$encoder" -s -t 0.4005)
echo "ours (-s -t 0.4005): $ours of $sheets sheets changed"
if [ -x "$reference" ]; then
  theirs=$(changed_sheets "$reference" -s -t 0.85)
  echo "jbig2enc (-s -t 0.85): $theirs of $sheets sheets changed"
fi
