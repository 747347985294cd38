#!/usr/bin/env bash
# Compares a new run of bench/record.sh (written with --no-record) with the
# figures recorded in bench/results.tsv: for each figure, the last recorded
# row of the same key and CPUs, on the same machine where there is one
# (otherwise any machine's, marked "other machine"). Prints the old and the
# new value, new/old, and, where both have one, the ratio to the same run's
# baseline. A change beyond the noise is flagged: more than 15% either way
# for times and rates, any change at all for counts (instructions, checks).
#   bench/compare.sh RUN.tsv [RESULTS.tsv]
# e.g. bench/record.sh build --no-record && bench/compare.sh build/bench-record/run.tsv
# Exits with 0 however the figures moved; the last line counts the flags.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
run="$1"
results="${2:-$here/results.tsv}"
[ -s "$run" ] || { echo "no run in $run" >&2; exit 2; }
awk -F'\t' -v noise=0.15 '
  # Columns: commit date machine cpus load key value unit ratio baseline
  FNR == NR {
    if ($1 == "commit") next
    k = $6 SUBSEP $4
    last[k] = $0
    lastOn[k SUBSEP $3] = $0
    next
  }
  $1 == "commit" { next }
  {
    k = $6 SUBSEP $4
    where = ""
    if ((k SUBSEP $3) in lastOn) old = lastOn[k SUBSEP $3]
    else if (k in last) { old = last[k]; where = " (other machine)" }
    else { printf "%-44s %-4s %14s  new figure, %s %s\n", $6, $4, "", $7, $8; next }
    split(old, o, "\t")
    exact = ($8 == "Ir/node" || $8 == "bool" || $8 == "files")
    change = o[7] != 0 ? $7 / o[7] : ($7 == 0 ? 1 : 0)
    flag = ""
    if (exact ? $7 != o[7] : (change > 1 + noise || change < 1 - noise)) {
      # Rates and checks are better higher, times and counts lower.
      better = ($8 ~ /\/s$/ || $8 == "bool") ? change > 1 : change < 1
      flag = $8 == "files" ? "  << changed" : better ? "  << better" : "  << WORSE"
      ++flags
    }
    ratios = ""
    if ($9 != "" && o[9] != "") ratios = sprintf("  to %s: %s -> %s", $10, o[9], $9)
    printf "%-44s %-4s %12s -> %-12s %-8s x%.3f (%s)%s%s%s\n", $6, $4, o[7], $7, $8, change,
           o[1], where, ratios, flag
  }
  END { printf "%d figures beyond the noise\n", flags }
' "$results" "$run"
