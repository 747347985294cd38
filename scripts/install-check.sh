#!/usr/bin/env bash
# Installs a build into a temporary prefix, moves the installed tree elsewhere
# and runs the command from there: it must find its library and its plugin
# relative to itself. Also checks the man page and the bash completion, and
# that a plain install keeps the build's own prefix (the Debian package alone
# goes under /usr).
# Usage: scripts/install-check.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install-check.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/halvane-install-XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
root="$work/moved"
command="$root/bin/halvane"
[ -x "$command" ] || { echo "install-check: no $command" >&2; exit 1; }
libdir=$(dirname "$(find "$root" -name 'libvelmora-core.so' -print -quit)")
[ -n "$libdir" ] && [ -d "$libdir/halvane" ] || {
  echo "install-check: the core library or the plugin folder beside it is missing" >&2
  find "$root" >&2
  exit 1
}

# Nothing from the build tree: no HALVANE_PLUGIN_PATH, no --plugins.
unset HALVANE_PLUGIN_PATH
list=$("$command" --list-plugins)
grep -q $'^HalVane\tTree\tAlgorithm\t.*\tinstalled$' <<<"$list" || {
  echo "install-check: the installed plugin was not found: $list" >&2
  exit 1
}
"$command" "$source_dir/examples/project.json" -o "$work/project.svg" -q
grep -q '<svg' "$work/project.svg"

# The man page and the completion.
if command -v help2man >/dev/null 2>&1; then
  [ -s "$root/share/man/man1/halvane.1" ] || { echo "install-check: no man page" >&2; exit 1; }
fi
completion="$root/share/bash-completion/completions/halvane"
[ -s "$completion" ] || { echo "install-check: no bash completion" >&2; exit 1; }
bash -n "$completion"
# Every option the help lists is offered by the completion.
missing=""
# (Options only: the examples after them run other commands too.)
for option in $("$command" --help | sed '/^Examples:/,$d' | grep -oE '(^|[ ,])--?[A-Za-z][a-z-]*' | tr -d ' ,' | sort -u); do
  grep -qE "(^|[ \"])$option([ \"]|\$)" "$completion" || missing+=" $option"
done
[ -z "$missing" ] || { echo "install-check: the completion lacks$missing" >&2; exit 1; }

# Without --prefix, the build's CMAKE_INSTALL_PREFIX (staged under DESTDIR).
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR="$work/staged" cmake --install "$build" >/dev/null
[ -x "$work/staged$prefix/bin/halvane" ] || {
  echo "install-check: a plain install did not go to the build's prefix $prefix:" >&2
  (cd "$work/staged" && find . -name halvane -type f) >&2
  exit 1
}
echo "install-check: the installed tree works from $root; a plain install goes to $prefix"
