#!/usr/bin/env bash
# Draws a scanned-looking colour map page, for the tests and bench of the colours of layered marks.
#   map_page.sh OUT.tif [DPI] [full|small]
# full: an A5 page at DPI (default 300) of thick crossing lines in six colours (roads, rivers,
# borders), a legend of coloured swatches with labels in the swatches' colours, place names and a
# paragraph of black text. small: its upper part, 4 x 3 inches, with the lines, some labels
# and a shorter paragraph. The colours are listed by map_colours.txt beside this script.
set -euo pipefail
out=$1
dpi=${2:-300}
size=${3:-full}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
px() { echo $(($1 * dpi / 300)); }
colour() { awk -v name="$1" '$1 == name { print $2 }' "$(dirname "$0")/map_colours.txt"; }

blue=$(colour blue)
brown=$(colour brown)
orange=$(colour orange)
green=$(colour green)
red=$(colour red)
purple=$(colour purple)
black=$(colour black)
paper='#f6f2e6'

if [[ $size == small ]]; then
  width=$((dpi * 4))
  height=$((dpi * 3))
  columns=58
  text="The river was surveyed in the spring of the year when the new bridge was opened to \
carts. Roads shown in brown are kept by the parish; orange roads are turnpikes."
else
  width=$((dpi * 583 / 100))
  height=$((dpi * 827 / 100))
  columns=88
  text="The river was surveyed in the spring of the year when the new bridge was opened to \
carts. Roads shown in brown are kept by the parish; orange roads are turnpikes with toll gates \
at each end. The green line marks the edge of the common, the red line the railway as far as \
the quarry, and the purple line the boundary between the two districts. Heights are given in \
feet above the mean level of the sea at the harbour mouth."
fi

# Thick lines that cross one another and the labels, as roads and rivers do on a map.
args=(-density "$dpi" -units PixelsPerInch -size "${width}x${height}" "xc:$paper")
line() { # colour width points...
  local ink=$1 stroke=$2 path="M"
  shift 2
  for point in "$@"; do
    path+=" $(px "${point%,*}"),$(px "${point#*,}") L"
  done
  args+=(-stroke "$ink" -strokewidth "$(px "$stroke")" -fill none \
    -draw "stroke-linejoin round stroke-linecap round path '${path% L}'")
}
label() { # colour x y text
  args+=(-stroke none -fill "$1" -annotate "+$(px "$2")+$(px "$3")" "$4")
}
line "$blue" 16 40,120 300,200 520,160 800,330 1160,290
line "$brown" 12 80,600 400,420 700,150 1100,60
line "$orange" 14 30,420 500,520 1180,700
line "$green" 10 200,40 260,400 180,700
line "$red" 9 620,40 640,420 860,700
line "$purple" 8 950,40 870,380 1150,520
args+=(-font DejaVu-Sans-Bold -pointsize 11)
label "$blue" 900 250 "Mill River"
label "$brown" 420 330 "Church Lane"
label "$orange" 520 600 "Turnpike"
label "$green" 280 120 "Common"
label "$red" 760 470 "Quarry line"
label "$purple" 1000 440 "District"
body_at=760
if [[ $size == full ]]; then
  # A legend: a swatch and a label in each colour.
  args+=(-font DejaVu-Sans -pointsize 12)
  y=1000
  for name in blue brown orange green red purple; do
    ink=$(colour "$name")
    args+=(-stroke none -fill "$ink" -draw "rectangle $(px 120),$(px $y) $(px 220),$(px $((y + 50)))")
    label "$ink" 260 $((y + 42)) "${name^} features"
    y=$((y + 80))
  done
  body_at=1580
fi
args+=(-font NimbusSans-Regular -pointsize 10 -interline-spacing "$(px 6)")
label "$black" 60 "$body_at" "$(fold -s -w "$columns" <<<"$text")"
convert "${args[@]}" "$work/page.png"
# As a scanner sees it: slightly soft, with sensor noise.
convert -seed 7 "$work/page.png" -blur 0x0.7 -attenuate 0.2 +noise Gaussian -type TrueColor -depth 8 \
  -density "$dpi" -units PixelsPerInch -compress lzw "$out"
