#!/usr/bin/env bash
# Every weight of the table written by the command as the centre of an SVG
# and of a PDF (read back with pdftotext): the same text as the table's,
# which the page's script and the number formatting are checked against.
#   weights-across.sh HALVANE TABLE WORKDIR
set -euo pipefail
halvane="$1"
table="$2"
work="$3"
mkdir -p "$work"
failed=0
checked=0
while IFS=$'\t' read -r weight measure text; do
  case "$weight" in '#'* | '' | -*) continue ;; esac  # inputs give no negative weights
  options=()
  case "$measure" in
    bytes | si)
      # Sizes in a byte unit: a table of paths and sizes.
      printf 'path,size\ntop,%s\n' "$weight" > "$work/in.csv"
      options=(--path-column path --weight size --unit B)
      [ "$measure" = si ] && options+=(--si)
      ;;
    *)
      printf 'id,parent,name,value\n0,,top,\n1,0,leaf,%s\n' "$weight" > "$work/in.csv"
      [ "$measure" != count ] && options=(--unit "$measure")
      ;;
  esac
  "$halvane" -q "$work/in.csv" "${options[@]}" -o "$work/out.svg"
  "$halvane" -q "$work/in.csv" "${options[@]}" -o "$work/out.pdf"
  # The centre: the root's name, then its total.
  svg="$(grep -o '<text[^>]*>[^<]*</text>' "$work/out.svg" | sed -n 2p | sed 's/<[^>]*>//g')"
  pdf="$(pdftotext "$work/out.pdf" - | tr -d ' \n\f')"
  if [ "$svg" != "$text" ]; then
    echo "not ok - $weight $measure: the SVG writes '$svg', not '$text'"
    failed=1
  fi
  case "$pdf" in
    *"${text// /}"*) ;;
    *) echo "not ok - $weight $measure: the PDF's text '$pdf' lacks '$text'"; failed=1 ;;
  esac
  checked=$((checked + 1))
done < "$table"
echo "$checked weights checked in the SVG and the PDF"
[ "$checked" -gt 0 ] && exit "$failed"
exit 1
