#!/usr/bin/env bash
# Draws a scanned-looking document page from real text, for the layered page tests and bench.
#   document_page.sh KIND OUT.tif [TEXT_OUT] [DPI]
# KIND: colour (tinted paper, blue heading, black body in three fonts, a photograph, a red
# stamp), grey (the same page in grey), black (black text alone on white paper), greytext (that
# page in grey) or photo (a photograph filling the page). TEXT_OUT receives the page's words in reading order (heading
# and body; the stamp's words are left out). The page is A5 at DPI (default 300).
set -euo pipefail
kind=$1
out=$2
text_out=${3:-/dev/null}
dpi=${4:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

width=$((dpi * 583 / 100))
height=$((dpi * 827 / 100))
px() { echo $(($1 * dpi / 300)); }

if [[ $kind == photo ]]; then
  convert -seed 11 -size "${width}x${height}" plasma:fractal -blur 0x4 -modulate 100,70 \
    -density "$dpi" -units PixelsPerInch -type TrueColor -depth 8 -compress lzw "$out"
  : >"$text_out"
  exit 0
fi

heading="Harbour Works Committee Report"
one="The committee met on the fourth of March to review the progress of the new breakwater. \
The contractor reported that the foundation stones were placed ahead of schedule, although \
the winter storms had delayed the delivery of timber for the pier. Members asked for a revised \
plan showing the cost of each stage and the expected date of completion."
two="Inspection of the eastern wall found minor cracks near the lighthouse. Engineers believe \
the damage came from settling ground rather than from the sea, and they propose to fill the \
gaps with lime mortar before the summer season begins."
three="Fishermen asked that the old slipway remain open during the works. The chairman agreed \
to meet their representatives next month and promised that any closure would be announced two \
weeks in advance. The next meeting will be held in the town hall on the first Monday of April."

paper='#f3ecda'
ink='#1c1c1c'
heading_ink='#1f3f99'
case $kind in
  black | greytext)
    paper=white
    heading_ink=$ink
    ;;
esac

wrap() { fold -s -w "$1" <<<"$2"; }
margin=$(px 150)
convert -density "$dpi" -units PixelsPerInch -size "${width}x${height}" "xc:$paper" \
  -fill "$heading_ink" -font DejaVu-Serif-Bold -pointsize 18 -annotate "+$margin+$(px 230)" "$heading" \
  -fill "$ink" -font NimbusSans-Regular -pointsize 11 \
  -interline-spacing "$(px 6)" -annotate "+$margin+$(px 360)" "$(wrap 78 "$one")" \
  -font DejaVu-Serif -pointsize 10 -annotate "+$margin+$(px 860)" "$(wrap 36 "$two")" \
  -font NimbusMonoPS-Regular -pointsize 10 -annotate "+$margin+$(px 1500)" "$(wrap 62 "$three")" \
  "$work/text.png"

if [[ $kind == black || $kind == greytext ]]; then
  cp "$work/text.png" "$work/page.png"
else
  convert -seed 5 -size "$(px 620)x$(px 520)" plasma:fractal -blur 0x3 "$work/photo.png"
  # A round stamp in red ink, a little turned, over the lower right of the text.
  convert -density "$dpi" -size "$(px 520)x$(px 520)" xc:none -fill none -stroke '#c0282d' \
    -strokewidth "$(px 9)" -draw "circle $(px 260),$(px 260) $(px 260),$(px 20)" \
    -strokewidth "$(px 4)" -draw "circle $(px 260),$(px 260) $(px 260),$(px 60)" -stroke none \
    -fill '#c0282d' -font DejaVu-Sans-Bold -pointsize 14 -gravity center -annotate 0 "APPROVED" \
    -background none -rotate -15 "$work/stamp.png"
  convert "$work/text.png" "$work/photo.png" -geometry "+$(px 1040)+$(px 820)" -composite \
    "$work/stamp.png" -geometry "+$(px 1100)+$(px 1650)" -composite "$work/page.png"
fi
# As a scanner sees it: slightly soft, with sensor noise.
convert -seed 7 "$work/page.png" -blur 0x0.7 -attenuate 0.25 +noise Gaussian "$work/scan.png"
type=TrueColor
space=sRGB
if [[ $kind == grey || $kind == greytext ]]; then
  type=Grayscale
  space=Gray
fi
convert "$work/scan.png" -colorspace "$space" \
  -type "$type" -depth 8 -density "$dpi" -units PixelsPerInch -compress lzw "$out"
printf '%s\n%s\n%s\n%s\n' "$heading" "$one" "$two" "$three" >"$text_out"
