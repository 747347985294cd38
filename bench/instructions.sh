#!/usr/bin/env bash
# Instructions per node of one HalVane layout, counted by callgrind: time on a
# shared machine varies by a factor of two, the count does not. Runs
# halvane-bench's BM_LayoutRandomTree on its random tree of NODES nodes
# (10^5 by default; 10^3 and 10^6 are the benchmark's other sizes) for one
# timed iteration, with collection on only inside Halvane::run and a dump
# after each run: the benchmark's untimed first run, on memory fresh from the
# system, then the timed one on memory the process holds. Prints both per
# node; the last line, "instructions per node: N", is the timed run's.
#   bench/instructions.sh BUILD-DIR [NODES]
# Builds nothing: BUILD-DIR must hold bin/halvane-bench. Needs valgrind.
set -euo pipefail
build="$(cd "$1" && pwd)"
nodes="${2:-100000}"
bench="$build/bin/halvane-bench"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# One iteration: any run under callgrind takes longer than the minimum time.
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  --toggle-collect='*Halvane::run*' --dump-after='Halvane::run()' \
  "$bench" --benchmark_filter="^BM_LayoutRandomTree/$nodes/" --benchmark_min_time=0.000001 \
  --benchmark_format=json > "$work/bench.json" 2> "$work/valgrind.log" ||
  { cat "$work/valgrind.log" >&2; exit 1; }
iterations="$(jq '[.benchmarks[] | select(.run_type == "iteration")][0].iterations' "$work/bench.json")"
[ "$iterations" = 1 ] || { echo "expected one iteration, got $iterations" >&2; exit 1; }
# The dumps in the order written; each one's "summary:" is its instructions.
counts=()
for ((i = 1; i <= 9; ++i)); do
  [ -f "$work/callgrind.out.$i" ] || break
  counts+=("$(awk '/^summary:/ { print $2 }' "$work/callgrind.out.$i")")
done
[ "${#counts[@]}" = 2 ] || { echo "expected two runs of Halvane::run, got ${#counts[@]}" >&2; exit 1; }
awk -v n="$nodes" -v first="${counts[0]}" -v timed="${counts[1]}" 'BEGIN {
  printf "random tree of %d nodes, instructions in Halvane::run\n", n
  printf "  first run (fresh memory): %d, %.1f per node\n", first, first / n
  printf "  timed run (held memory):  %d, %.1f per node\n", timed, timed / n
  printf "instructions per node: %.1f\n", timed / n }'
