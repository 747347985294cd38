// Reading a random tree of a million nodes from a file, as CSV and as a flat
// JSON list; the counter "per_node" is the time per node read. Then the CSV
// text in memory on one thread and on every usable core, the records read in
// stretches and the parents looked up on them: with text ids ("n17"), and
// with decimal ids ("17"), which are looked up as numbers.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "base/Cores.h"
#include "read/ReaderSupport.h"
#include "read/Readers.h"

namespace {

constexpr int NODES = 1000000;

/// Node k hangs below a random earlier node, so depths stay small but fans vary.
/// Ids are "n" and a number, or the number alone with `numbers`.
std::string treeText(bool json, bool numbers = false) {
  const std::string prefix = numbers ? "" : "n";
  std::mt19937 random(12345);
  std::string text = json ? "[" : "id,parent,name,value\n";
  for (int k = 0; k < NODES; ++k) {
    const int parent = k == 0 ? -1 : static_cast<int>(random() % static_cast<unsigned>(k));
    const unsigned value = random() % 100000;
    const std::string id = prefix + std::to_string(k);
    if (json) {
      text += k == 0 ? "" : ",";
      text += "{\"id\":\"" + id + "\"";
      if (parent >= 0) text += ",\"parent\":\"n" + std::to_string(parent) + "\"";
      text +=
          ",\"name\":\"node " + std::to_string(k) + "\",\"value\":" + std::to_string(value) + "}\n";
    } else {
      text += id + "," + (parent >= 0 ? prefix + std::to_string(parent) : std::string()) +
              ",node " + std::to_string(k) + "," + std::to_string(value) + "\n";
    }
  }
  if (json) text += "]";
  return text;
}

std::string writeTree(bool json) {
  const std::string text = treeText(json);
  char path[] = "/tmp/readers-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    std::abort();
  close(fd);
  return path;
}

void readFile(benchmark::State& state, bool json) {
  const std::string path = writeTree(json);
  for (auto _ : state) {
    hv::TreeData tree;
    std::string error;
    if (!hv::readInput(path, json ? hv::InputFormat::Json : hv::InputFormat::Csv, {}, tree, error))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(tree.parent.data());
  }
  unlink(path.c_str());
  state.counters["per_node"] = benchmark::Counter(
      double(NODES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadCsv(benchmark::State& state) {
  readFile(state, false);
}
void BM_ReadFlatJson(benchmark::State& state) {
  readFile(state, true);
}

/// The table's text read on state.range(0) threads (0: every usable core).
void readCsvOnThreads(benchmark::State& state, const std::string& text) {
  const unsigned threads =
      state.range(0) > 0 ? static_cast<unsigned>(state.range(0)) : hv::usableCores();
  for (auto _ : state) {
    hv::TreeData tree;
    tree.source = "bench.csv";
    std::string error;
    if (!hv::detail::readTable(text, ',', {}, tree, error, nullptr, {0, threads}))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(tree.parent.data());
  }
  state.counters["threads"] = threads;
  state.counters["per_node"] = benchmark::Counter(
      double(NODES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadCsvOnThreads(benchmark::State& state) {
  static const std::string text = treeText(false);
  readCsvOnThreads(state, text);
}
void BM_ReadNumberedCsvOnThreads(benchmark::State& state) {
  static const std::string text = treeText(false, true);
  readCsvOnThreads(state, text);
}

BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFlatJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCsvOnThreads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadNumberedCsvOnThreads)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
