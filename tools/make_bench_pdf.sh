#!/usr/bin/env bash
# Writes a multi-megabyte PDF made by an independent writer (Ghostscript's pdfwrite): pages of
# text in several fonts, each with a small uncompressible image. Usage: make_bench_pdf.sh OUT [PAGES]
set -euo pipefail
out=$1
pages=${2:-400}
ps=$(mktemp --suffix=.ps)
trap 'rm -f "$ps"' EXIT
cat >"$ps" <<PS
%!PS
/fonts [/Times-Roman /Helvetica /Courier /Times-Bold /Helvetica-Oblique] def
/buffer 4096 string def
/noise { 0 1 4095 { buffer exch rand -16 bitshift 255 and put } for buffer } def
1 1 $pages {
  /page exch def
  1 1 60 {
    /line exch def
    fonts line fonts length mod get findfont 9 scalefont setfont
    36 790 line 12.5 mul sub moveto
    (Page ) show page 10 string cvs show ( line ) show line 10 string cvs show
    ( - the quick brown fox jumps over the lazy dog, 0123456789.) show
  } for
  gsave 400 600 translate 120 120 scale
  64 64 8 [64 0 0 -64 0 64] { noise } image
  grestore
  showpage
} for
PS
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$out" "$ps"
