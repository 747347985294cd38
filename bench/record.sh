#!/usr/bin/env bash
# Runs the quick set of benchmarks on all cores and again under
# `taskset -c 0,1`, takes the median of REPEAT repetitions of each figure, and
# appends one row per figure to bench/results.tsv with the commit measured,
# the date and the machine; where a benchmark has a baseline in the same run
# (the straightforward layout, du, gdu, DuckDB) the row has the ratio to it.
#   bench/record.sh BUILD-DIR [--repeat N] [--cpus all|two|both] [--full]
#                   [--output FILE] [--no-record]
# --no-record writes the rows only to FILE (BUILD-DIR/bench-record/run.tsv by
# default), to compare with bench/compare.sh FILE; --full adds the
# ten-million-line path reader, the picture folding's SVG and page of 10^6
# rows, and DuckDB's read of 10^7 rows. Builds nothing. The quick set takes
# about three minutes on 15 cores; the machine's load is recorded with each
# part, since a shared machine's times vary.
#
# The figures (the key is what bench/compare.sh matches on, with the CPUs):
#   layout.random_1e5.{ns_per_node,baseline_ns_per_node}  halvane-bench
#   layout.random_1e5.instructions_per_node      bench/instructions.sh
#   read.csv_1e6.rows_per_s, write.{svg,json,csv}_1e6.*  cli-host-bench
#   page.du_1e6.{ms,MB_per_s}                    cli-host-bench (the whole command)
#   scan.usr.ms, du.usr.ms, gdu.usr.ms           cli-scan-bench
#   duckdb.*, halvane.csv_to_png.*               bench/duckdb/run.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
shift
repeat=3 cpus=both full=0 record=1 output="$build/bench-record/run.tsv"
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --full) full=1; shift ;;
    --output) output="$2"; shift 2 ;;
    --no-record) record=0; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v jq >/dev/null || { echo "jq is needed" >&2; exit 1; }
results="$here/results.tsv"
work="$build/bench-record"
mkdir -p "$work" "$(dirname "$output")"
: > "$output"

commit="$(git -C "$here" rev-parse --short=12 HEAD)"
# Changes to anything but the results file make the figures a dirty tree's.
if [ -n "$(git -C "$here/.." status --porcelain -- . ":!bench/results.tsv" 2>/dev/null)" ]; then
  commit="$commit-dirty"
fi
date="$(date -u +%Y-%m-%dT%H:%MZ)"
machine="$(nproc --all) x $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
header=$'commit\tdate\tmachine\tcpus\tload\tkey\tvalue\tunit\tratio\tbaseline'

cpuset="all" load="" prefix=()
# emit KEY VALUE UNIT [RATIO BASELINE-KEY]
emit() {
  [ -n "$2" ] || { echo "no figure for $1" >&2; exit 1; }
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$commit" "$date" "$machine" "$cpuset" \
    "$load" "$1" "$2" "$3" "${4:-}" "${5:-}" | tee -a "$output"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b }'; }

# gbench NAME BINARY FILTER [REPEAT]: the medians of a Google Benchmark run,
# as lines "RUN-NAME FIELD VALUE" in $work/NAME.medians (times in ns).
gbench() {
  local name="$1" binary="$2" filter="$3" reps="${4:-$repeat}"
  echo "== $name: $(basename "$binary") $filter, $reps repetitions" >&2
  "${prefix[@]}" "$binary" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_format=json \
    > "$work/$name.json" 2> "$work/$name.log" || { cat "$work/$name.log" >&2; return 1; }
  # One repetition reports no aggregates: its own figures are the medians.
  jq -r --argjson reps "$reps" '.benchmarks[]
    | select(.aggregate_name == "median" or ($reps == 1 and .run_type == "iteration"))
    | (if .time_unit == "ms" then 1e6 elif .time_unit == "us" then 1e3 elif .time_unit == "s" then 1e9
       else 1 end) as $scale
    | .run_name as $run | (to_entries[] | select(.value | type == "number")
    | "\($run) \(.key) \(if .key == "real_time" or .key == "cpu_time" then .value * $scale
                         else .value end)")' "$work/$name.json" > "$work/$name.medians"
  [ -s "$work/$name.medians" ] || { echo "$name: no figures from $filter" >&2; return 1; }
}
# median NAME RUN FIELD: one median from gbench's output.
median() { awk -v r="$2" -v f="$3" '$1 == r && $2 == f { print $3; exit }' "$work/$1.medians"; }

quickSet() {
  load="$(cut -d' ' -f1 /proc/loadavg)"
  local bin="$build/bin"

  gbench layout "$bin/halvane-bench" '^BM_LayoutRandomTree/100000/'
  local run base
  run="$(median layout BM_LayoutRandomTree/100000/manual_time ns_per_node)"
  base="$(median layout BM_LayoutRandomTree/100000/manual_time baseline_ns_per_node)"
  run="$(printf '%.1f' "$run")" base="$(printf '%.1f' "$base")"
  emit layout.random_1e5.ns_per_node "$run" ns/node "$(ratio "$run" "$base")" \
    layout.random_1e5.baseline_ns_per_node
  emit layout.random_1e5.baseline_ns_per_node "$base" ns/node

  gbench host "$bin/cli-host-bench" '^BM_(ReadCsv|WriteSvg)$|^BM_Write(Json|Csv)/'
  emit read.csv_1e6.rows_per_s \
    "$(awk -v ns="$(median host BM_ReadCsv real_time)" 'BEGIN { printf "%.0f", 1e6 * 1e9 / ns }')" rows/s
  emit write.svg_1e6.ms "$(awk -v ns="$(median host BM_WriteSvg real_time)" \
    'BEGIN { printf "%.1f", ns / 1e6 }')" ms
  local w
  for w in Json Csv; do
    emit "write.$(tr '[:upper:]' '[:lower:]' <<< "$w")_1e6.MB_per_s" "$(awk -v b="$(median host \
      "BM_Write$w/min_time:2.000/real_time" bytes_per_second)" 'BEGIN { printf "%.1f", b / 1e6 }')" MB/s
  done

  # The page of a path listing of 1.1 million lines, the whole command.
  gbench page "$bin/cli-host-bench" '^BM_CommandDuPage/0/'
  local page=BM_CommandDuPage/0/iterations:1/repeats:5/manual_time
  emit page.du_1e6.ms "$(awk -v ns="$(median page "$page" real_time)" \
    'BEGIN { printf "%.1f", ns / 1e6 }')" ms
  emit page.du_1e6.MB_per_s "$(printf '%.1f' "$(median page "$page" page_MB_per_s)")" MB/s

  local tools='Du'
  command -v gdu >/dev/null && tools='Du|Gdu'
  gbench scan "$bin/cli-scan-bench" "^BM_(Scan/0/real_time|($tools)/manual_time)\$"
  local scan du
  scan="$(median scan BM_Scan/0/real_time real_time)"
  du="$(median scan BM_Du/manual_time real_time)"
  emit scan.usr.ms "$(ratio "$scan" 1e6)" ms "$(ratio "$scan" "$du")" du.usr.ms
  emit du.usr.ms "$(ratio "$du" 1e6)" ms
  if [ "$tools" = 'Du|Gdu' ]; then
    local gdu
    gdu="$(median scan BM_Gdu/manual_time real_time)"
    emit gdu.usr.ms "$(ratio "$gdu" 1e6)" ms
    emit scan.usr.vs_gdu.ms "$(ratio "$scan" 1e6)" ms "$(ratio "$scan" "$gdu")" gdu.usr.ms
  fi

  if [ "$full" = 1 ]; then
    gbench paths "$bin/cli-readers-paths-bench" '^BM_ReadPathListMaxDepth3/'
    emit read.du_lines_1e7_depth3.lines_per_s "$(printf '%.0f' \
      "$(median paths BM_ReadPathListMaxDepth3/iterations:3 lines_per_s)")" lines/s
    gbench folding "$bin/cli-picture-folding-bench" '^BM_CommandCsvTo(Svg|Page)/1000000/'
    local to
    for to in Svg Page; do
      emit "command.csv_1e6_to_$(tr '[:upper:]' '[:lower:]' <<< "$to").ms" "$(awk -v ns="$(median \
        folding "BM_CommandCsvTo$to/1000000/iterations:3/manual_time" real_time)" \
        'BEGIN { printf "%.1f", ns / 1e6 }')" ms
    done
  fi

  local rows=1000000
  [ "$full" = 1 ] && rows=1000000,10000000
  echo "== duckdb: bench/duckdb/run.sh --rows $rows --repeat $repeat" >&2
  "${prefix[@]}" bash "$here/duckdb/run.sh" "$build" --rows "$rows" --repeat "$repeat" \
    > "$work/duckdb.log" || { cat "$work/duckdb.log" >&2; return 1; }
  grep -v '^RESULT' "$work/duckdb.log" >&2
  local key value unit r b
  while IFS=$'\t' read -r _ key value unit r b; do
    emit "$key" "$value" "$unit" "$r" "$b"
  done < <(grep '^RESULT' "$work/duckdb.log")
}

# The count does not depend on the CPUs: once, in the all-cores part.
if [ "$cpus" != two ]; then
  cpuset="all" prefix=()
  echo "== instructions: bench/instructions.sh" >&2
  load="$(cut -d' ' -f1 /proc/loadavg)"
  emit layout.random_1e5.instructions_per_node \
    "$(bash "$here/instructions.sh" "$build" | awk '/^instructions per node:/ { print $4 }')" Ir/node
  quickSet
fi
if [ "$cpus" != all ]; then
  cpuset="0,1" prefix=(taskset -c "0,1")
  quickSet
fi

if [ "$record" = 1 ]; then
  [ -s "$results" ] || echo "$header" > "$results"
  cat "$output" >> "$results"
  echo "appended $(wc -l < "$output") rows to $results" >&2
else
  echo "wrote $(wc -l < "$output") rows to $output" >&2
fi
