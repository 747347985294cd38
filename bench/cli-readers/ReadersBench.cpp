// Reading a random tree of a million nodes from a file, as CSV and as a flat
// JSON list; the counter "per_node" is the time per node read.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "read/Readers.h"

namespace {

constexpr int NODES = 1000000;

/// Node k hangs below a random earlier node, so depths stay small but fans vary.
std::string writeTree(bool json) {
  std::mt19937 random(12345);
  std::string text = json ? "[" : "id,parent,name,value\n";
  for (int k = 0; k < NODES; ++k) {
    const int parent = k == 0 ? -1 : static_cast<int>(random() % static_cast<unsigned>(k));
    const unsigned value = random() % 100000;
    const std::string id = "n" + std::to_string(k);
    if (json) {
      text += k == 0 ? "" : ",";
      text += "{\"id\":\"" + id + "\"";
      if (parent >= 0) text += ",\"parent\":\"n" + std::to_string(parent) + "\"";
      text +=
          ",\"name\":\"node " + std::to_string(k) + "\",\"value\":" + std::to_string(value) + "}\n";
    } else {
      text += id + "," + (parent >= 0 ? "n" + std::to_string(parent) : std::string()) + ",node " +
              std::to_string(k) + "," + std::to_string(value) + "\n";
    }
  }
  if (json) text += "]";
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

BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFlatJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
