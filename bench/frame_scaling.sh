#!/bin/sh
# Conversion time against the number of frames of one file: 8 x 8 GIF animations of one-pixel
# frames (the files that once took time in the square of their frames) and the same frames as
# a multi-page TIFF, converted with JBIG2 (all frames in one encoder run) and with CCITT G4
# (page by page). Prints wall, user and system seconds, the time per frame and the page count;
# the time per frame should stay about the same as the frames grow tenfold.
# Usage: bench/frame_scaling.sh [build folder] [frame counts...]   (default: build, 2000 20000)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift
counts=${*:-2000 20000}
cli=$build/bin/pagefold-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
export XDG_DATA_HOME="$work/data"

# Frame i draws one black pixel at (i mod 8, i / 8 mod 8) over the frames before it, as a GIF
# animation or as the pages of an uncompressed bilevel TIFF.
dots() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
frames, gif_path, tiff_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
gif = bytearray(b"GIF89a" + struct.pack("<HH", 8, 8) + b"\x80\0\0" + b"\xff\xff\xff\0\0\0")
for i in range(frames):
    gif += b"\x2c" + struct.pack("<HHHH", i % 8, i // 8 % 8, 1, 1) + b"\0\x02\x02\x4c\x01\0"
open(gif_path, "wb").write(gif + b"\x3b")

# Each page: 8 rows of one byte (min-is-white, 1 = black), then its directory of 9 entries.
tiff = bytearray(b"II*\0\0\0\0\0")
rows = [0] * 8
link = 4  # where the offset of the next directory goes
for i in range(frames):
    rows[i // 8 % 8] |= 0x80 >> (i % 8)
    data = len(tiff)
    tiff += bytes(rows)
    ifd = len(tiff)
    struct.pack_into("<I", tiff, link, ifd)
    entries = [(256, 3, 8), (257, 3, 8), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, data),
               (277, 3, 1), (278, 3, 8), (279, 4, 8)]
    tiff += struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        tiff += struct.pack("<HHII", tag, kind, 1, value)
    link = len(tiff)
    tiff += b"\0\0\0\0"
open(tiff_path, "wb").write(tiff)
PY
}

printf '%-18s %-6s %9s %8s %8s %10s %7s\n' file codec 'wall s' 'user s' 'sys s' 'ms/frame' pages
for count in $counts; do
  dots "$count" "$work/dots$count.gif" "$work/dots$count.tif"
  for source in "$work/dots$count.gif" "$work/dots$count.tif"; do
    for codec in jbig2 g4; do
      flag=--bw-jbig2
      [ "$codec" = g4 ] && flag=--no-bw-jbig2
      pdf="$work/out.pdf"
      # Exit status 1 only says "not passed": these tiny frames make PDFs larger than the file.
      /usr/bin/time -o "$work/time" -f '%e %U %S' "$cli" convert "$source" "$pdf" "$flag" \
        >/dev/null 2>&1 || [ $? -eq 1 ]
      pages=$(qpdf --show-npages "$pdf")
      set -- $(tail -n 1 "$work/time")
      perframe=$(awk -v wall="$1" -v n="$count" 'BEGIN { printf "%.3f", wall * 1000 / n }')
      printf '%-18s %-6s %9s %8s %8s %10s %7s\n' "$(basename "$source")" "$codec" "$1" "$2" "$3" \
        "$perframe" "$pages"
      rm -f "$pdf"
    done
  done
done
