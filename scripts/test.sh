#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in a normal
# build (g++) and in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), which halts on the first report. Then the tests of the code that
# runs threads (the folder scanner, the CSV writer's threads, the progress
# line, and the command's runs that use them) in a build with ThreadSanitizer
# (clang). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)

echo "== normal build (g++)"
# scripts/package-check.sh packages this same build (under /usr, while a
# plain install goes to the default prefix).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr/local \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitized build (clang, ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
  -DVELMORA_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== thread-sanitized build (clang, TSan): the tests of the threaded code"
# Only the programs that hold those tests, and the command they run.
tsan_programs=(cli-base-test cli-readers-test cli-pictures-test cli-shape-test cli-picture-folding-test cli-page-drawing-test cli-write-test cli-host-test cli-end-to-end-test cli-folder-scan-test)
# The test suites that run work on several threads, one a line: the threads
# that every stage's parallel work runs on, the folder
# scanner, the table, path-list and JSON readers (stretches on several
# threads, the path tree joined from its parts), the comparison of two trees
# (a level's pairs on several threads), the shaping of a large tree (its steps
# in parts), the data writers (CSV on several threads), the drawings made from
# the tree (a level in parts), the page and its first view from one walk
# of the tree, the progress line, and the command's own runs,
# which scan folders and write CSV on threads.
tsan_suites=(
  Threads
  DirectoryScan
  DirectoryScanner
  ScanTree
  FolderScanFailures
  DataWriters
  DataFromTreeOnThreads
  PageFromTreeOnThreads
  PhaseProgress
  HalvaneCommand
  HalvanePictures
  TableStretches
  PathListStretches
  PathTreeJoin
  JsonStretches
  TreeComparison
  ShapingOnThreads
  BlockPipeline
  PageOnThreads
)
# And single tests: the picture folding (a wide level in parts on several
# cores), the page's lists by node and the shape stage on a listing.
tsan_tests="^($(IFS='|'; echo "${tsan_suites[*]}"))\\.|^PictureFolding\\.(FoldedPicturesAreTheSameBytes|OneCoreFoldsAsAllDo|ATreeGivenBackWholeIsTheTreeGiven)\$|^FoldingRest\\.TheRestIsFreedWhileTheWorkRunsHere\$|^HtmlWriterTest\\.ALargeTreeIsWrittenAlikeOnOneCoreAndOnAll\$|^ReadingInputs\\.AFolderScan|^ShapeStage\\.ShapesAListingAsShapingAndTheHintsDo\$"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE_THREAD=ON \
  -DVELMORA_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_programs[@]}"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/scripts/tsan-suppressions.txt" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "$tsan_tests" --no-tests=error
