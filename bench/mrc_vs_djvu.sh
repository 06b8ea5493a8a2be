#!/usr/bin/env bash
# Layered pages against plain pages and DjVu: per page kind, the size of each file and how well
# Tesseract reads the page as a reader renders it (word accuracy against the true text).
#   bench/mrc_vs_djvu.sh [build folder] [dpi]
# Needs ImageMagick, poppler-utils, tesseract and python3; DjVu rows need djvulibre-bin.
# The DjVu page is the usual free recipe: an ImageMagick local threshold as the mask (cjb2
# -lossy), the page at a third of the resolution with the mask left out (c44 -mask) as the
# background, and the text in its one typical colour.
set -euo pipefail
build=$(realpath "${1:-build}")
dpi=${2:-300}
here=$(dirname "$(realpath "$0")")
convert_page="$build/bin/bench_mrc_convert"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

# Two measures of the words read against the true words (case and punctuation ignored): the
# share of true words read in order (longest common subsequence; words read from the stamp or
# the photograph cost nothing) and 1 - word error rate (edit distance / true words).
accuracy() {
  python3 - "$1" "$2" <<'PY'
import re, sys
def words(path):
    return re.findall(r"[a-z0-9]+", open(path, encoding="utf-8", errors="replace").read().lower())
truth, read = words(sys.argv[1]), words(sys.argv[2])
edits = list(range(len(read) + 1))
common = [0] * (len(read) + 1)
for i, t in enumerate(truth, 1):
    previous, edits[0] = edits[0], i
    before = 0
    for j, r in enumerate(read, 1):
        previous, edits[j] = edits[j], min(edits[j] + 1, edits[j - 1] + 1, previous + (t != r))
        before, common[j] = common[j], before + 1 if t == r else max(common[j], common[j - 1])
print(f"{common[-1] / len(truth):.3f} {max(0.0, 1 - edits[-1] / len(truth)):.3f}")
PY
}

# Tesseract's words for a page image.
read_image() {
  tesseract "$1" - 2>/dev/null >"$2"
}
# Tesseract's words for page 1 of a PDF as poppler renders it at the page's resolution.
read_pdf() {
  pdftoppm -r "$dpi" -singlefile -png "$1" "$work/render"
  read_image "$work/render.png" "$2"
}

djvu_page() {
  local source=$1 out=$2
  local w h colour
  read -r w h < <(identify -format '%w %h\n' "$source")
  # DjVu wants the background exactly a third of the page, rounded up.
  local third="$(((w + 2) / 3))x$(((h + 2) / 3))!"
  convert "$source" -colorspace Gray -lat 40x40-8% -threshold 50% -type Bilevel "$work/mask.pbm"
  cjb2 -dpi "$dpi" -lossy "$work/mask.pbm" "$work/mask.djvu"
  djvuextract "$work/mask.djvu" Sjbz="$work/mask.jb2" >/dev/null 2>&1
  # Black in c44's mask is left out of the background: the text grown by two pixels.
  convert "$work/mask.pbm" -negate -morphology Dilate Square:2 -negate -resize "$third" \
    -threshold 99% -type Bilevel "$work/background-mask.pbm"
  convert "$source" -resize "$third" -type TrueColor "$work/background.ppm"
  c44 -dpi $((dpi / 3)) -mask "$work/background-mask.pbm" "$work/background.ppm" \
    "$work/background.djvu"
  djvuextract "$work/background.djvu" BG44="$work/background.iw4" >/dev/null 2>&1
  # The text's colour: the mean of the source's pixels under the mask.
  colour=$(convert "$source" \( "$work/mask.pbm" -negate \) -alpha off -compose CopyOpacity \
    -composite -scale '1x1!' -alpha off -depth 8 -format '#%[hex:p{0,0}]' info:)
  djvumake "$out" INFO="$w,$h,$dpi" Sjbz="$work/mask.jb2" "FGbz=${colour:0:7}" \
    BG44="$work/background.iw4" >/dev/null 2>&1
}

"$convert_page" "$here/../tests/corpus/tesseract-test/phototest.tif" "$work/warm.pdf" plain \
  >/dev/null 2>&1 || true
printf '%-7s %-22s %10s %8s %12s\n' page file bytes "x plain" "in-order 1-WER"
for kind in colour grey; do
  "$here/../tests/mrc/document_page.sh" "$kind" "$work/$kind.tif" "$work/$kind.txt" "$dpi"
  read_image "$work/$kind.tif" "$work/source.txt"
  printf '%-7s %-22s %10s %8s %12s\n' "$kind" "source TIFF (LZW)" "$(stat -c %s "$work/$kind.tif")" \
    - "$(accuracy "$work/$kind.txt" "$work/source.txt")"
  plain=$("$convert_page" "$work/$kind.tif" "$work/plain.pdf" plain)
  for codec in plain mrc; do
    bytes=$("$convert_page" "$work/$kind.tif" "$work/$codec.pdf" "$codec")
    read_pdf "$work/$codec.pdf" "$work/$codec.txt"
    label="default $kind PDF"
    [[ $codec == mrc ]] && label="MRC PDF"
    printf '%-7s %-22s %10s %8.3f %12s\n' "$kind" "$label" "$bytes" \
      "$(echo "$bytes / $plain" | bc -l)" "$(accuracy "$work/$kind.txt" "$work/$codec.txt")"
  done
  if command -v djvumake >/dev/null && command -v c44 >/dev/null && command -v cjb2 >/dev/null; then
    djvu_page "$work/$kind.tif" "$work/page.djvu"
    ddjvu -format=tiff "$work/page.djvu" "$work/djvu.tif"
    read_image "$work/djvu.tif" "$work/djvu.txt"
    bytes=$(stat -c %s "$work/page.djvu")
    printf '%-7s %-22s %10s %8.3f %12s\n' "$kind" "DjVu (cjb2+c44)" "$bytes" \
      "$(echo "$bytes / $plain" | bc -l)" "$(accuracy "$work/$kind.txt" "$work/djvu.txt")"
  fi
done
