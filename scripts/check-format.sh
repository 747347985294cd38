#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (14, the
# project's .clang-format) would make of it; prints the offending lines.
# To fix: clang-format -i on the files it names.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Another major version formats some constructs differently: prefer 14.
format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
  format=clang-format
  command -v clang-format-14 >/dev/null 2>&1 && format=clang-format-14
fi
"$format" --version | grep -q 'version 14\.' ||
  echo "check-format: warning: $("$format" --version) is not clang-format 14" >&2

mapfile -t files < <(git ls-files -- '*.cpp' '*.cc' '*.cxx' '*.c' '*.h' '*.hpp')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no C++ files found" >&2
  exit 1
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$format" --dry-run -Werror; then
  echo "check-format: run clang-format -i on the files named above" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
