#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) from the normal build and checks
# it: its files under /usr, its description, that apt would install it (a
# simulation: nothing on this machine changes), that the command unpacked into
# a temporary root finds its library and plugin there, and its man page (each
# option apart from its description, the examples of --help each on its own
# line, the inputs and the environment). Then runs the README's example
# commands against the unpacked command. The build is the one scripts/test.sh
# tests (build/, configured the same way here, so that after it nothing is
# built again); the package holds only what is installed.
# Usage: scripts/package-check.sh [BUILD]   (BUILD defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build}

# The default prefix, given so that an earlier configuration cannot hide it: a
# plain install of this build goes to /usr/local, its package still to /usr.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr/local \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/halvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/halvane_*.deb)
echo "package-check: built $package"

fail() {
  echo "package-check: $*" >&2
  exit 1
}

# Every file under /usr, none under /usr/local.
files=$(dpkg-deb --contents "$package" | awk '{print $NF}' | sed 's|^\./||')
outside=$(grep -vE '^(usr/|$)' <<<"$files" || true)
[ -z "$outside" ] || fail "files outside usr/: $outside"
! grep -q '^usr/local' <<<"$files" || fail "files under usr/local: $(grep '^usr/local' <<<"$files")"
for file in usr/bin/halvane 'usr/lib/.*libvelmora-core\.so' 'usr/lib/.*halvane/libhalvane\.so' \
            usr/share/man/man1/halvane.1 usr/share/bash-completion/completions/halvane; do
  grep -qx "$file" <<<"$files" || fail "the package lacks $file"
done
echo "package-check: every file is under /usr"

# The description: the summary, then one text (no list joined by semicolons).
description=$(dpkg-deb --field "$package" Description)
summary=$(head -n 1 <<<"$description")
long=$(tail -n +2 <<<"$description" | sed 's/^ //' | tr '\n' ' ' | sed 's/ *$//')
[ -n "$summary" ] && [ -n "$long" ] || fail "no summary or no long description: $description"
! grep -q ';' <<<"$long" || fail "the description holds a list separator: $long"
grep -q 'lays it out as rings of sectors around its root and writes it as' <<<"$long" ||
  fail "the description does not read as one text: $long"
echo "package-check: Description: $summary / $long"

depends=$(dpkg-deb --field "$package" Depends)
echo "package-check: Depends: $depends"
for library in libqt5core5a libcairo2 libpango-1.0-0; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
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

# The unpacked command finds its library and its plugin in the unpacked tree,
# relative to itself: nothing points into the build or elsewhere.
runpath=$(readelf -d "$command" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
case "$runpath" in
  '$ORIGIN/'*) ;;
  *) fail "the command's run path is not relative to it: '$runpath'" ;;
esac
library=$(ldd "$command" | awk '$1 == "libvelmora-core.so" { print $3 }')
case "$library" in
  "$root"/*) ;;
  *) fail "the command loads libvelmora-core.so from '$library', not from the package" ;;
esac
unset HALVANE_PLUGIN_PATH
plugins=$("$command" --list-plugins)
grep -q $'\t'"$root"$'/usr/[^\t]*\tinstalled$' <<<"$plugins" || fail "the installed plugin was not found: $plugins"
echo "package-check: the command runs with the library and plugin of the package (run path $runpath)"

# The man page, rendered a paragraph a line (no filling, no hyphenation).
page="$root/usr/share/man/man1/halvane.1"
command -v groff >/dev/null 2>&1 || fail "groff (groff-base) is needed to render the man page"
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "the man page has roff warnings: $warnings"
rendered=$(groff -man -Tascii -P-cbou -rLL=1000n -rHY=0 "$page")
section() { # The lines of one section of the rendered page (headings are not indented).
  awk -v name="$1" '/^[^ ]/ { inside = ($0 == name); next }
                    inside && NF { sub(/^ +/, ""); sub(/ +$/, ""); print }' <<<"$rendered"
}
help=$("$command" --help)
# Each option and its description apart: a line for each, or one line with
# both where the option is short, separated by at least two spaces.
missing=$(awk -v rendered="$(section DESCRIPTION; section OPTIONS)" '
  BEGIN {
    n = split(rendered, lines, "\n")
    for (i = 1; i <= n; ++i) {
      l = lines[i]; sub(/^-[A-Za-z0-9], /, substr(l, 1, 3), l); gsub(/  +/, "\t", l); seen[l] = 1
    }
  }
  function check(tag, description) {
    tag = substr(tag, 3); sub(/ +$/, "", tag)
    if (!((tag in seen && description in seen) || ((tag "\t" description) in seen)))
      print "  " tag " | " description
  }
  /^(Options|Positionals):$/ { inside = 1; next }
  /^$/ { inside = 0 }
  !inside { next }
  # The help puts descriptions in column 31, or on the next line after a long option.
  /^  [^ ]/ {
    if (length($0) > 30 && substr($0, 30, 1) == " " && substr($0, 31, 1) != " ")
      check(substr($0, 1, 29), substr($0, 31))
    else
      tag = $0
    next
  }
  /^ {30}[^ ]/ { check(tag, substr($0, 31)) }' <<<"$help")
[ -z "$missing" ] || fail "the man page runs these options into their descriptions:"$'\n'"$missing"
# The examples of --help, each on its own line of EXAMPLES.
examples=$(sed -n '/^Examples:$/,/^$/p' <<<"$help" | sed '1d; /^$/d; s/^ *//')
[ -n "$examples" ] || fail "no examples in --help"
while IFS= read -r example; do
  section EXAMPLES | grep -qxF "$example" || fail "EXAMPLES lacks a line of its own for: $example"
done <<<"$examples"
# The environment the command reads and the inputs it takes.
section ENVIRONMENT | grep -qx 'HALVANE_PLUGIN_PATH' || fail "ENVIRONMENT lacks HALVANE_PLUGIN_PATH"
for input in 'nested JSON' 'flat JSON' 'CSV, TSV' 'level columns' 'path lists (-I paths)' \
             'Krona (-I krona)' 'disk-usage exports' 'Newick trees' 'a folder' '-'; do
  section INPUTS | grep -qE "^$(sed 's/[][().*+?|^$\\]/\\&/g' <<<"$input")( {2,}|$)" ||
    fail "INPUTS lacks an entry for $input"
done
echo "package-check: the man page has its options apart, $(wc -l <<<"$examples") examples on lines of their own, INPUTS and ENVIRONMENT"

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
