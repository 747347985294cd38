#!/usr/bin/env bash
# DuckDB beside the command (bench.mjs): the README's DuckDB aggregation run
# for real over a generated listing of FILES files written as Parquet, its
# sizes.csv laid out by the command and every total checked against DuckDB's;
# then DuckDB's materialising read of a table of ROWS rows against the
# command's PNG of the same file, alternating, medians of REPEAT runs.
#   bench/duckdb/run.sh BUILD-DIR [--files N] [--rows N[,N...]] [--repeat N]
#                       [--baseline OTHER-BUILD-DIR/bin/halvane]
# e.g. --rows 1000000,10000000 for the ten-million-row file too (about 300 MB).
# Needs node and npm: @duckdb/node-api is installed into this folder from its
# lock file. DuckDB is the benchmark's yardstick, never the command's
# dependency. Run under `taskset -c 0,1` for two cores: both sides then use
# the CPUs they may.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
shift
work="$build/bench-duckdb"
mkdir -p "$work"
cd "$here"
if [ ! -d node_modules/@duckdb/node-api ] || ! cmp -s package-lock.json node_modules/.installed-lock; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-lock
fi
node bench.mjs "$build/bin/halvane" "$here/../../README.md" "$work" "$@"
