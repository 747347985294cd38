#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) from the normal build, checks that
# apt would install it (a simulation: nothing on this machine changes), unpacks
# it into a temporary root and runs the README's example commands against the
# command installed there. The build is the one scripts/test.sh tests (build/,
# configured the same way here, so that after it nothing is built again); the
# package holds only what is installed, never the tests or the benchmarks.
# Usage: scripts/package-check.sh [BUILD]   (BUILD defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/halvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/halvane_*.deb)
echo "package-check: built $package"

depends=$(dpkg-deb --field "$package" Depends)
echo "package-check: Depends: $depends"
for library in libqt5core5a libcairo2 libpango-1.0-0; do
  grep -q "$library" <<<"$depends" || { echo "package-check: Depends lacks $library" >&2; exit 1; }
done
# What apt would do with the package, without doing it.
if command -v apt-get >/dev/null 2>&1; then
  apt-get install --simulate --no-install-recommends "./$package" >/dev/null
fi

root=$(mktemp -d /tmp/halvane-package-XXXXXX)
work=$(mktemp -d /tmp/halvane-package-run-XXXXXX)
trap 'rm -rf "$root" "$work"' EXIT
dpkg-deb -x "$package" "$root"
command="$root/usr/bin/halvane"
contents=$(dpkg-deb --contents "$package")
for file in usr/share/man/man1/halvane.1 usr/share/bash-completion/completions/halvane; do
  grep -q "$file" <<<"$contents" || { echo "package-check: the package lacks $file" >&2; exit 1; }
done

unset HALVANE_PLUGIN_PATH
plugins=$("$command" --list-plugins)
grep -q $'\tinstalled$' <<<"$plugins" || { echo "package-check: $plugins" >&2; exit 1; }
# The README's examples, with the bundled trees and folders this machine has.
cd "$work"
printf '((a:1,b:2)c:1,d:3)r;\n((x:1,y:1)z:1)q;\n' >tree.nwk
"$command" "$source_dir/examples/project.json" -o project.svg
"$command" "$source_dir/examples/project.csv" -T json >layout.json
"$command" /usr/include -o include.html -q
"$command" "$source_dir" -o src.png -s 1600 --group-below 0.5 -q
"$command" tree.nwk --tree 2 -o tree.pdf
grep -q '<svg' project.svg
grep -q '"nodes"' layout.json
grep -q '<html' include.html
[ "$(head -c 8 src.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
[ "$(head -c 5 tree.pdf)" = %PDF- ]
echo "package-check: the packaged command ran the README's examples"
