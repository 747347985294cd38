#!/usr/bin/env bash
# The browser test of the HTML page: installs playwright-core into the build
# folder when it is not there yet, writes the pages of the sample trees, and
# pages with the command's own -T json output beside them, and checks them in
# a headless Chromium.
#   run.sh WORKDIR PICTURE-DRIVER HALVANE EXAMPLES-DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
driver="$2"
halvane="$3"
examples="$4"
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/page.test.mjs" "$work/"
cd "$work"
if [ ! -d node_modules/playwright-core ] || ! cmp -s package-lock.json node_modules/.installed-lock; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-lock
fi
"$driver" html "$work/sample.html" --title "sample <b>tree</b>"
"$driver" html "$work/bytes.html" --generated 400
"$driver" html "$work/si.html" --generated 400 --si
# Every ring at once, as the pictures draw them.
"$driver" html "$work/big.html" --generated 100000 --depth 0

# A tree of 1500 nodes with weights of every size, some of them 0 (raised to
# the smallest weight), laid out by the command under several settings.
awk 'BEGIN { srand(11); print "id,parent,name,value"; print "0,,top,5";
             for (i = 1; i < 1500; i++) {
               p = int(rand() * rand() * i); v = (i % 13 == 0) ? 0 : int(rand() ^ 4 * 100000) / 10;
               print i "," p ",node " i "," v } }' > "$work/mixed.csv"
pairs=()
page() {  # page NAME INPUT OPTIONS...: NAME.html, its notes and NAME.json from the same settings
  local name="$1" input="$2"
  shift 2
  # Every ring shown, so that the first view is the pictures'; the note says what they leave out.
  "$halvane" "$input" "$@" --depth 100000 -o "$work/$name.html" 2> "$work/$name.note"
  "$halvane" -q "$input" "$@" -T json -o "$work/$name.json"
  pairs+=("$work/$name.html" "$work/$name.json")
}
page project "$examples/project.json"
# The picture turned: the page draws and hit-tests turned, its layout numbers stay.
page project-ccw "$examples/project.json" --counterclockwise
page project-90 "$examples/project.json" --start-angle 90
page mixed "$work/mixed.csv"
page mixed-width "$work/mixed.csv" --equal-width --ring-width 6 --ring-gap 2.5
page mixed-grouped "$work/mixed.csv" --group-below 3 --sort size
# Siblings of the same name, and a name with the character that marks them.
printf 'id,parent,name,value\n0,,top,\n1,0,same,\n2,1,a,3\n3,0,same,\n4,3,b,5\n5,0,x~1,2\n' > "$work/dup.csv"
page dup "$work/dup.csv"
# A root named by a long path, as a folder given by its path is, on a tree
# four rings deep: the hole in the middle is narrower than the name.
printf 'id,parent,name,value\n0,,/home/alice/projects/notes,\n1,0,a,\n2,1,b,\n3,2,c,\n4,3,d,2\n5,0,e,3\n' > "$work/longroot.csv"
page longroot "$work/longroot.csv"
# Pages under the pictures' options, beside their notes.
options_page() {  # options_page NAME INPUT OPTIONS...
  local name="$1" input="$2"
  shift 2
  "$halvane" "$input" "$@" -o "$work/$name.html" 2> "$work/$name.note"
}
printf 'id,parent,name,value,team,cost\n0,,all,,,\n1,0,north,,red,\n2,1,n1,123456789,red,3.5\n3,1,n2,500113820,blue,12\n4,1,n3,7,red,1\n5,0,south,,blue,\n6,5,s1,2657297066,green,40\n7,5,s2,1000,blue,\n' > "$work/colours.csv"
options_page opt-dark "$examples/project.json" --theme dark
options_page opt-light "$examples/project.json" --theme light
options_page opt-legend "$examples/project.json" --legend
options_page opt-depth "$examples/project.json" --color-by depth
options_page opt-category "$work/colours.csv" --color-by team --legend
options_page opt-scale "$work/colours.csv" --color-by cost --legend
options_page opt-background "$examples/project.json" --background none
# Two snapshots of a folder compared, and the SVG of the same comparison.
options_page compare "$examples/compare/after.txt" --compare "$examples/compare/before.txt"
"$halvane" -q "$examples/compare/after.txt" --compare "$examples/compare/before.txt" -o "$work/compare.svg"
# Headers as a folder holds them: a few heavy folders, six "stdio.h" files
# too small to see from the root but not in their folders, and a chain seven
# levels deep; written at the page's own depth.
awk 'BEGIN { print "id,parent,name,value"; print "0,,include,"; id = 1
             for (d = 0; d < 6; d++) { dir[d] = id; print id++ ",0,dir" d ","
               for (f = 0; f < 40; f++) print id++ "," dir[d] ",file" f ".h," 1000 + 97 * ((f * 7 + d) % 23) }
             p = dir[0]; for (l = 1; l <= 7; l++) { print id "," p ",level" l ","; p = id++ }
             print id++ "," p ",bottom.h,30000"
             print id++ "," dir[1] ",stdio.h,40"; print id++ "," dir[2] ",stdio.h,40"; print id++ "," dir[2] ",stdio.h,45"
             print id++ "," dir[3] ",stdio.h,40"; print id++ "," dir[4] ",stdio.h,40"; print id++ "," dir[5] ",stdio.h,40" }' \
  > "$work/include.csv"
"$halvane" -q "$work/include.csv" -o "$work/include.html"
node page.test.mjs --nav="$work/include.html" "$work/sample.html" "$work/bytes.html" "$work/si.html" "$work/big.html" "${pairs[@]}"
