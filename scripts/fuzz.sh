#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60),
# as many at a time as there are cores (each target runs on one).
# Any crash, sanitizer report or failed check of a target fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
  -DVELMORA_SANITIZE=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-fuzz -j "$(nproc)"

# fuzz_one TARGET CORPUS: runs one target; its output goes to build-fuzz/TARGET.log.
fuzz_one() {
  local target=$1 corpus=$2 work="build-fuzz/corpus/$1"
  mkdir -p "$work"
  [ -n "$corpus" ] && [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/bin/$target" -max_total_time="$seconds" -print_final_stats=0 \
    -artifact_prefix="build-fuzz/$target-" "$work" >"build-fuzz/$target.log" 2>&1
}

targets=() corpora=()
while IFS=$'\t' read -r target corpus; do
  [ -n "$target" ] || continue
  targets+=("$target")
  corpora+=("$corpus")
done < build-fuzz/fuzz-targets.txt

slots=$(nproc)
declare -A running=()  # pid -> target
status=0
# reap: waits for one target to finish and reports it.
reap() {
  local pid done_status=0
  wait -n -p pid "${!running[@]}" || done_status=$?
  local target=${running[$pid]}
  unset "running[$pid]"
  if [ $done_status -ne 0 ]; then
    echo "FAILED: $target (see build-fuzz/$target.log)"
    tail -n 40 "build-fuzz/$target.log"
    status=1
  else
    echo "== $target: $(grep -E '^(Done|#[0-9]+ *DONE)' "build-fuzz/$target.log" | tail -n 1 || true)"
  fi
}
echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, $slots at a time"
for k in "${!targets[@]}"; do
  while [ ${#running[@]} -ge "$slots" ]; do reap; done
  fuzz_one "${targets[$k]}" "${corpora[$k]}" &
  running[$!]=${targets[$k]}
done
while [ ${#running[@]} -gt 0 ]; do reap; done
exit $status
