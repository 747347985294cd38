#!/usr/bin/env bash
# Runs clang-tidy (14, the project's .clang-tidy) over the project's own C++
# sources in BUILD's compile_commands.json, headers included through them,
# and fails on any finding. With a git REF, only the sources changed since
# REF's merge base are checked (a header's findings show through the sources
# that include it). Run it after a build: generated sources must exist.
# Usage: scripts/check-tidy.sh [BUILD [REF]]   (BUILD defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
ref=${2:-}
[ -f "$build/compile_commands.json" ] || {
  echo "check-tidy: no $build/compile_commands.json; configure the build first" >&2
  exit 1
}
runner=run-clang-tidy
command -v run-clang-tidy-14 >/dev/null 2>&1 && runner=run-clang-tidy-14
tidy=clang-tidy
command -v clang-tidy-14 >/dev/null 2>&1 && tidy=clang-tidy-14

# The project's sources; what CMake generates in the build stays out.
folders='allocator|core|rules|halvane|cli|tests|bench|fuzz'
if [ -n "$ref" ]; then
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$(git merge-base "$ref" HEAD)" -- \
    '*.cpp' '*.cc' '*.cxx' | grep -E "^($folders)/" || true)
  if [ ${#changed[@]} -eq 0 ]; then
    echo "check-tidy: no source changed since $ref"
    exit 0
  fi
  pattern="^$root/($(printf '%s\n' "${changed[@]}" | sed 's/[.]/[.]/g' | paste -sd '|'))\$"
else
  pattern="^$root/($folders)/"
fi

log=$(mktemp /tmp/check-tidy-XXXXXX)
trap 'rm -f "$log"' EXIT
status=0
"$runner" -clang-tidy-binary "$(command -v "$tidy")" -p "$build" -j "$(nproc)" -quiet \
  "$pattern" >"$log" 2>&1 || status=$?
# Only the findings and the lines that show them, not the per-file chatter.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
  grep -v -E '^(/[^ ]*clang-tidy[^ ]* |clang-tidy|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing|Enabled checks|Running clang-tidy|Found compiler error)' |
  awk '/^\// { show = !seen[$0]++ } show' || true
if [ $status -ne 0 ]; then
  echo "check-tidy: clang-tidy has findings (above)" >&2
  exit 1
fi
echo "check-tidy: clean"
