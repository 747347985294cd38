#!/usr/bin/env bash
# Compares every output of two builds of halvane byte for byte: for each case of
# scripts/compare-outputs.cases and each format it names, both builds are run
# on the same input and their output, exit code, standard output and standard
# error must be the same.
#
#   bash scripts/compare-outputs.sh OLD NEW
#
# OLD and NEW are each a build folder (holding bin/halvane) or a git ref, which
# is built once in a temporary worktree into
# ${HALVANE_COMPARE_CACHE:-~/.cache/halvane-compare}/COMMIT/build and reused
# after. Prints one line per difference, then "N passed, N failed"; exits 1 if
# anything differs, 2 on bad usage or a failed build.
#
# What is normalized before comparing:
#   - the build folder of each side (in notes, --list-plugins) becomes BUILD;
#   - PDF: the creation and modification dates cairo writes become zeros;
#   - the HTML page: the code of its <script> elements (not the tree data,
#     <script type="application/json">), of its <style> elements and the
#     digests of its Content-Security-Policy become placeholders, and the
#     layout's rules and rings its data carries for the script ("rules",
#     "ringStart", "ringIncr") are left out; whether those embedded parts differ is reported
#     on a "note:" line, which is no failure.
#
# Environment: JOBS (parallel runs, default the number of cores), KEEP=1 keeps
# the work folder (it is kept anyway when something differs),
# COMPARE_CASES (another case table).
set -euo pipefail

self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
repo="$(cd "$(dirname "$self")/.." && pwd)"
formats_all=(svg png pdf html json tsv csv)

# ---------------------------------------------------------------- one job
# Runs one case in one format with both builds and compares; called through
# xargs as "compare-outputs.sh --job LINE FORMAT". Writes its verdict lines to
# $WORK/results/NAME.FORMAT.

normalize() { # FORMAT FILE: prints the file as it is compared
  case "$1" in
    pdf)
      perl -0777 -pe 's{(/(?:CreationDate|ModDate)\s*\()([^)]*)(\))}{$1 . ("0" x length($2)) . $3}ge' "$2"
      ;;
    html)
      perl -0777 -pe '
        s{(<script\b(?![^>]*type="application/json")[^>]*>).*?(</script>)}{$1\@SCRIPT\@$2}gs;
        s{(<style\b[^>]*>).*?(</style>)}{$1\@STYLE\@$2}gs;
        s#,?"rules":\{[^}]*\},"ringStart":\[[^\]]*\],"ringIncr":\[[^\]]*\]##g;
        s{(<meta\s[^>]*Content-Security-Policy[^>]*>)}{(my $m = $1) =~ s/sha(256|384|512)-[A-Za-z0-9+\/=]+/sha$1-DIGEST/g; $m}gei;
      ' "$2"
      ;;
    *) cat "$2" ;;
  esac
}

embedded() { # FILE: the page's code, style and policy, as the placeholders hide them
  perl -0777 -ne '
    print "$1\n" while m{(<meta\s[^>]*Content-Security-Policy[^>]*>)}gi;
    print "$1\n" while m{<script\b(?![^>]*type="application/json")[^>]*>(.*?)</script>}gs;
    print "$1\n" while m{<style\b[^>]*>(.*?)</style>}gs;
    print "$1\n" while m#("rules":\{[^}]*\},"ringStart":\[[^\]]*\],"ringIncr":\[[^\]]*\])#g;
  ' "$1"
}

first_difference() { # A B: "at byte N" or "at line N" for text
  local at
  at=$(cmp "$1" "$2" 2>&1 | head -n 1 || true)
  case "$at" in
    *EOF*) echo "${at#cmp: }" ;;
    *) echo "at ${at#* differ: }" ;;
  esac
}

run_side() { # BIN DIR: runs the case ($input, $fmt, $args) into DIR
  local bin="$1" dir="$2" stdin=/dev/null
  local -a cmd=("$bin")
  mkdir -p "$dir"
  case "$input" in
    none) ;;
    stdin:*) cmd+=(-); stdin="$repo/${input#stdin:}" ;;
    @*) cmd+=("$WORK/inputs/${input#@}") ;;
    *) cmd+=("$repo/$input") ;;
  esac
  if [ "$fmt" != none ]; then
    cmd+=(-T "$fmt")
    local has_o=0 a
    for a in "${args[@]}"; do
      case "$a" in -o | --output | -o* | --output=*) has_o=1 ;; esac
    done
    [ "$has_o" = 1 ] || cmd+=(-o "out.$fmt")
  fi
  cmd+=("${args[@]}")
  local rc=0
  (cd "$dir" && env -u HALVANE_PLUGIN_PATH LC_ALL=C.UTF-8 TZ=UTC \
    timeout 120 "${cmd[@]}" <"$stdin" >stdout 2>stderr.raw) || rc=$?
  echo "$rc" >"$dir/rc"
  local build="${bin%/bin/halvane}"
  for stream in stdout stderr; do
    local raw="$dir/$stream"
    [ "$stream" = stderr ] && raw="$dir/stderr.raw"
    # The build folder differs between the sides; the program's own path too.
    perl -pe 'BEGIN { $b = shift; $p = shift } s/\Q$p\E/halvane/g; s/\Q$b\E/BUILD/g' \
      "$build" "$bin" "$raw" >"$dir/$stream.cmp"
  done
  # A page or a PDF written to standard output is compared as the file would be.
  if [ -s "$dir/stdout" ] && { [ "$fmt" = html ] || [ "$fmt" = pdf ]; }; then
    normalize "$fmt" "$dir/stdout" >"$dir/stdout.cmp"
  fi
  if [ -f "$dir/out.$fmt" ]; then
    normalize "$fmt" "$dir/out.$fmt" >"$dir/out.cmp"
    if [ "$fmt" = html ]; then
      embedded "$dir/out.$fmt" >"$dir/embedded"
    fi
  fi
}

job() { # LINE FORMAT
  local line fields name
  line=$(sed -n "$1p" "$CASES")
  eval "fields=($line)"
  name="${fields[0]}"
  input="${fields[1]}"
  args=("${fields[@]:3}")
  fmt="$2"
  local id="$name.$fmt" old="$WORK/old/$name.$fmt" new="$WORK/new/$name.$fmt"
  run_side "$OLD_BIN" "$old"
  run_side "$NEW_BIN" "$new"
  local out="$WORK/results/$id" failed=0
  : >"$out"
  fail() { echo "FAIL $id: $*" >>"$out"; failed=1; }
  local orc nrc
  orc=$(cat "$old/rc")
  nrc=$(cat "$new/rc")
  [ "$orc" = "$nrc" ] || fail "exit code $orc, now $nrc"
  [ "$orc" != 124 ] || fail "timed out"
  cmp -s "$old/stderr.cmp" "$new/stderr.cmp" ||
    fail "standard error differs $(first_difference "$old/stderr.cmp" "$new/stderr.cmp"): $(diff "$old/stderr.cmp" "$new/stderr.cmp" | grep -m1 '^[<>]' | cut -c1-160)"
  cmp -s "$old/stdout.cmp" "$new/stdout.cmp" ||
    fail "standard output differs $(first_difference "$old/stdout.cmp" "$new/stdout.cmp")"
  if [ -f "$old/out.cmp" ] || [ -f "$new/out.cmp" ]; then
    if [ ! -f "$old/out.cmp" ]; then
      fail "only the new build wrote out.$fmt"
    elif [ ! -f "$new/out.cmp" ]; then
      fail "only the old build wrote out.$fmt"
    else
      cmp -s "$old/out.cmp" "$new/out.cmp" ||
        fail "out.$fmt differs $(first_difference "$old/out.cmp" "$new/out.cmp")"
    fi
  fi
  if [ -f "$old/embedded" ] && [ -f "$new/embedded" ] && ! cmp -s "$old/embedded" "$new/embedded"; then
    echo "note: $id: the page's embedded script, style or policy differ (not counted)" >>"$out"
  fi
  [ "$failed" = 1 ] || echo "PASS $id" >>"$out"
}

if [ "${1:-}" = --job ]; then
  job "$2" "$3"
  exit 0
fi

# ---------------------------------------------------------------- set-up

usage() {
  sed -n '2,/^set -euo/p' "$self" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 2
}
[ $# = 2 ] || usage

cache="${HALVANE_COMPARE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/halvane-compare}"

build_dir() { # ARG: prints the build folder for a folder or a git ref
  if [ -x "$1/bin/halvane" ]; then
    (cd "$1" && pwd)
    return
  fi
  local sha
  if ! sha=$(git -C "$repo" rev-parse --verify --quiet "$1^{commit}"); then
    echo "compare-outputs: $1 is neither a build folder (with bin/halvane) nor a git ref" >&2
    return 2
  fi
  local root="$cache/$sha"
  if [ -x "$root/build/bin/halvane" ] && [ -f "$root/build/.complete" ]; then
    echo "compare-outputs: $1 ($sha): reusing $root/build" >&2
    echo "$root/build"
    return
  fi
  echo "compare-outputs: building $1 ($sha) in $root/build" >&2
  mkdir -p "$root"
  rm -rf "$root/src"
  git -C "$repo" worktree prune
  git -C "$repo" worktree add --detach --quiet "$root/src" "$sha" >&2
  local -a opts=()
  grep -q 'option(VELMORA_TESTS' "$root/src/CMakeLists.txt" && opts+=(-DVELMORA_TESTS=OFF)
  grep -q 'option(VELMORA_BENCH' "$root/src/CMakeLists.txt" && opts+=(-DVELMORA_BENCH=OFF)
  local ok=1
  {
    cmake -S "$root/src" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc "${opts[@]}" &&
      cmake --build "$root/build" -j "${BUILD_JOBS:-6}"
  } >"$root/build.log" 2>&1 || ok=0
  git -C "$repo" worktree remove --force "$root/src" >&2 || true
  if [ "$ok" = 0 ] || [ ! -x "$root/build/bin/halvane" ]; then
    echo "compare-outputs: the build of $1 failed; see $root/build.log" >&2
    tail -n 20 "$root/build.log" >&2
    return 2
  fi
  touch "$root/build/.complete"
  echo "$root/build"
}

old_dir=$(build_dir "$1") || exit 2
new_dir=$(build_dir "$2") || exit 2
export OLD_BIN="$old_dir/bin/halvane" NEW_BIN="$new_dir/bin/halvane"
export CASES="${COMPARE_CASES:-$repo/scripts/compare-outputs.cases}"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/compare-outputs.XXXXXX")
export WORK
mkdir -p "$WORK/inputs" "$WORK/results"

# The folder to scan: made once, scanned by both builds, since what it takes
# on disk depends on the file system.
make_folder() {
  local f="$WORK/inputs/folder"
  mkdir -p "$f/src/lib" "$f/docs/notes" "$f/empty" "$f/media"
  head -c 5000 /dev/zero | tr '\0' a >"$f/src/main.c"
  head -c 12345 /dev/zero | tr '\0' b >"$f/src/lib/util.c"
  head -c 100 /dev/zero | tr '\0' c >"$f/src/lib/tiny.h"
  head -c 70000 /dev/zero | tr '\0' d >"$f/media/clip.bin"
  head -c 300000 /dev/zero | tr '\0' e >"$f/media/film.bin"
  printf 'read me\n' >"$f/README"
  printf 'notes\n' >"$f/docs/notes/r"$'\xc3\xa9'"sum"$'\xc3\xa9'" 2024.txt"
  head -c 9000 /dev/zero | tr '\0' f >"$f/docs/guide.txt"
  : >"$f/docs/empty.txt"
  ln "$f/media/clip.bin" "$f/docs/clip-again.bin"
  ln -s ../media/film.bin "$f/docs/film-link.bin"
}

# A wide tree (many small siblings, for grouping and folding) and a chain deeper
# than the CSV's path limit, made the same way every time.
make_tables() {
  awk 'BEGIN {
    print "id,parent,name,value,kind"; print "0,,wide,,"; n = 1
    for (b = 1; b <= 6; b++) {
      bid = n++; print bid ",0,branch " b ",,k" (b % 3)
      for (c = 1; c <= 80; c++) {
        cid = n++
        if (c % 10 == 0) {
          print cid "," bid ",group " b "." c ",,k" (c % 4)
          for (g = 1; g <= 15; g++) print n++ "," cid ",item " b "." c "." g "," (g * 7 % 23 + 1) ",k" (g % 5)
        } else print cid "," bid ",file " b "." c "," int(100000 / (c * c)) + b ",k" (c % 4)
      }
    }
  }' >"$WORK/inputs/wide.csv"
  awk 'BEGIN {
    print "id,parent,name,value"; print "n0,,top,"
    for (i = 1; i <= 300; i++) { print "n" i ",n" (i - 1) ",level " i ","; print "s" i ",n" (i - 1) ",side " i "," i }
    print "leaf,n300,bottom,7"
  }' >"$WORK/inputs/deep.csv"
}

make_folder
make_tables

# One job per case and format, by the line of the case in the table.
jobs_list="$WORK/jobs"
: >"$jobs_list"
names=" "
lineno=0
while IFS= read -r line || [ -n "$line" ]; do
  lineno=$((lineno + 1))
  case "$line" in '' | '#'*) continue ;; esac
  eval "fields=($line)"
  if [ "${#fields[@]}" -lt 3 ]; then
    echo "compare-outputs: $CASES:$lineno: expected NAME INPUT FORMATS [ARGUMENTS...]" >&2
    exit 2
  fi
  case "$names" in *" ${fields[0]} "*)
    echo "compare-outputs: $CASES:$lineno: a second case named ${fields[0]}" >&2
    exit 2
    ;;
  esac
  names+="${fields[0]} "
  case "${fields[2]}" in
    all) fmts=("${formats_all[@]}") ;;
    *) IFS=, read -ra fmts <<<"${fields[2]}" ;;
  esac
  for f in "${fmts[@]}"; do
    case " ${formats_all[*]} none " in *" $f "*) ;; *)
      echo "compare-outputs: $CASES:$lineno: unknown format $f" >&2
      exit 2
      ;;
    esac
    echo "$lineno $f" >>"$jobs_list"
  done
done <"$CASES"

echo "compare-outputs: old $OLD_BIN" >&2
echo "compare-outputs: new $NEW_BIN" >&2
started=$(date +%s)
xargs -P "${JOBS:-$(nproc)}" -L 1 bash "$self" --job <"$jobs_list" ||
  echo "compare-outputs: some runs did not finish their comparison" >&2

passed=0
failed=0
notes=0
while read -r lineno f; do
  eval "fields=($(sed -n "${lineno}p" "$CASES"))"
  r="$WORK/results/${fields[0]}.$f"
  if ! grep -q -e '^PASS ' -e '^FAIL ' "$r" 2>/dev/null; then
    echo "FAIL ${fields[0]}.$f: the comparison did not finish" >>"$r"
  fi
  grep -v '^PASS ' "$r" || true
  if grep -q '^FAIL ' "$r"; then failed=$((failed + 1)); else passed=$((passed + 1)); fi
  if grep -q '^note: ' "$r"; then notes=$((notes + 1)); fi
done <"$jobs_list"
echo "compare-outputs: $(wc -l <"$jobs_list") runs of each build in $(($(date +%s) - started)) s;" \
  "$notes pages with other embedded script, style or policy" >&2
echo "$passed passed, $failed failed"
if [ "$failed" -gt 0 ] || [ "${KEEP:-0}" = 1 ]; then
  echo "compare-outputs: outputs kept in $WORK (old/ and new/, per case and format)" >&2
else
  rm -rf "$WORK"
fi
[ "$failed" = 0 ]
