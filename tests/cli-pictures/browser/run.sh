#!/usr/bin/env bash
# The browser test of the HTML page: installs playwright-core into the build
# folder when it is not there yet, writes the page of the sample tree and
# checks it in a headless Chromium.
#   run.sh WORKDIR PICTURE-DRIVER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
driver="$2"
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
"$driver" html "$work/big.html" --generated 100000
node page.test.mjs "$work/sample.html" "$work/bytes.html" "$work/si.html" "$work/big.html"
