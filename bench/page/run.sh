#!/usr/bin/env bash
# The interactive page on a big tree: writes a generated tree of NODES nodes
# (10^6 by default) as a page and as an SVG with the command, reporting each
# run's peak memory, then measures the page in a headless Chromium
# (PageBench.mjs: opening, hover, zoom frames).
#   bench/page/run.sh BUILD-DIR [NODES]
# Needs /usr/bin/time, node and npm (playwright-core is installed into
# BUILD-DIR/bench-page from the browser test's lock file).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
nodes="${2:-1000000}"
work="$build/bench-page"
mkdir -p "$work"
cp "$here/../../tests/cli/draw/browser/package.json" \
   "$here/../../tests/cli/draw/browser/package-lock.json" "$here/PageBench.mjs" "$work/"
cd "$work"
if [ ! -d node_modules/playwright-core ] || ! cmp -s package-lock.json node_modules/.installed-lock; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-lock
fi
# A random tree: node i hangs below a node met before it, heavier towards the
# root; weights spread over five orders of magnitude.
if [ ! -s "tree-$nodes.csv" ]; then
  awk -v n="$nodes" 'BEGIN { srand(5); print "id,parent,name,value"; print "0,,root,0";
    for (i = 1; i < n; i++) { p = int(rand() * rand() * rand() * i);
      print i "," p ",entry-" i "," int(rand() ^ 5 * 1000000) } }' > "tree-$nodes.csv"
fi
peak() {  # peak NAME ARGS...: runs the command, prints its peak resident memory
  local name="$1"
  shift
  /usr/bin/time -v "$build/bin/halvane" -q "$@" 2> "$name.time" >/dev/null
  printf '%-5s peak memory %8.1f MiB, %6.2f s, output %7.1f MiB\n' "$name" \
    "$(awk -F': ' '/Maximum resident/ { print $2 / 1024 }' "$name.time")" \
    "$(awk -F': ' '/Elapsed/ { n = split($2, t, ":"); print t[n] + 60 * t[n - 1] }' "$name.time")" \
    "$(stat -c %s "$work/page.$name" | awk '{ print $1 / 1048576 }')"
}
peak svg "tree-$nodes.csv" -o "$work/page.svg"
peak html "tree-$nodes.csv" -o "$work/page.html"
node PageBench.mjs "$work/page.html"
