#!/usr/bin/env bash
# The colours of marks on a layered page: a colour map page (thick lines in six colours,
# swatches, coloured labels and black text) converted plain and with --mrc, each rendered by
# poppler at the page's resolution; per colour the CIE76 colour difference (L*a*b*, D65) of the
# marks' pixels against the source, median and 90th percentile, and the PDFs' sizes.
#   bench/mrc_colours.sh [build folder] [dpi]
# Needs ImageMagick and poppler-utils.
set -euo pipefail
build=$(realpath "${1:-build}")
dpi=${2:-300}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

"$here/../tests/mrc/map_page.sh" "$work/map.tif" "$dpi" full
echo "map page $(identify -format '%wx%h' "$work/map.tif") at $dpi dpi," \
  "$(stat -c %s "$work/map.tif") bytes as LZW TIFF"
for codec in jp2 jpeg; do
  for mode in plain mrc; do
    bytes=$("$build/bin/bench_mrc_convert" "$work/map.tif" "$work/$mode.pdf" "$mode" "$codec")
    pdftoppm -r "$dpi" -singlefile -png "$work/$mode.pdf" "$work/$mode"
    "$build/bin/bench_mrc_colours" "$work/map.tif" "$work/$mode.png" \
      "$here/../tests/mrc/map_colours.txt" >"$work/$mode.txt"
    echo "$bytes" >"$work/$mode.bytes"
  done
  echo
  echo "colour as $codec: default $(cat "$work/plain.bytes") bytes," \
    "MRC $(cat "$work/mrc.bytes") bytes ($(echo "scale=3; $(cat "$work/mrc.bytes") / $(cat "$work/plain.bytes")" | bc) of default)"
  printf '%-8s %8s   %14s   %14s\n' colour pixels "default med/p90" "MRC med/p90"
  paste -d' ' "$work/plain.txt" "$work/mrc.txt" |
    while read -r name pixels median p90 _ _ mrc_median mrc_p90; do
      printf '%-8s %8s   %6s %7s   %6s %7s\n' "$name" "$pixels" "$median" "$p90" \
        "$mrc_median" "$mrc_p90"
    done
done
