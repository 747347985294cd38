#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60).
# Any crash, sanitizer report or failed check of a target fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
  -DVELMORA_SANITIZE=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-fuzz -j "$(nproc)"

status=0
while IFS=$'\t' read -r target corpus; do
  [ -n "$target" ] || continue
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  [ -n "$corpus" ] && [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== fuzzing $target for ${seconds}s"
  if ! ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "build-fuzz/bin/$target" -max_total_time="$seconds" -print_final_stats=0 \
      -artifact_prefix="build-fuzz/$target-" "$work" >"build-fuzz/$target.log" 2>&1; then
    echo "FAILED: $target (see build-fuzz/$target.log)"
    tail -n 40 "build-fuzz/$target.log"
    status=1
  else
    grep -E '^(Done|#[0-9]+ *DONE)' "build-fuzz/$target.log" | tail -n 1 || true
  fi
done < build-fuzz/fuzz-targets.txt
exit $status
