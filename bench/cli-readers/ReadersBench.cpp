// Reading a random tree of a million nodes from a file, as CSV and as a flat
// JSON list; the counter "per_node" is the time per node read. Then the CSV
// text in memory on one thread and on every usable core, the records read in
// stretches and the parents looked up on them: with text ids ("n17"), and
// with decimal ids ("17"), which are looked up as numbers; and the same tree
// as JSON in each of its shapes (flat records, a nested tree, parallel lists,
// a disk-usage export), read from memory on one thread and on every core.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "HostBenchmarkMain.h"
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

/// The random tree's children, by node, in the order of their records.
std::vector<std::vector<int>> childrenOf() {
  std::mt19937 random(12345);
  std::vector<std::vector<int>> children(NODES);
  random();  // the root's value
  for (int k = 1; k < NODES; ++k) {
    children[static_cast<unsigned>(random() % static_cast<unsigned>(k))].push_back(k);
    random();
  }
  return children;
}

/// The random tree written depth first, each node by `open` (which may open
/// a list of children) and closed by `close` after its children; a comma
/// before each child but, without `leadingComma`, the first.
template <typename Open, typename Close>
std::string depthFirst(std::string text, bool leadingComma, const Open& open, const Close& close) {
  const std::vector<std::vector<int>> children = childrenOf();
  struct Step {
    int node;
    std::size_t next;
  };
  std::vector<Step> stack;
  open(text, 0, !children[0].empty());
  stack.push_back({0, 0});
  while (!stack.empty()) {
    Step& top = stack.back();
    const std::vector<int>& below = children[static_cast<std::size_t>(top.node)];
    if (top.next == below.size()) {
      close(text, top.node, !below.empty());
      stack.pop_back();
      continue;
    }
    if (leadingComma || top.next > 0) text += ',';
    const int child = below[top.next++];
    open(text, child, !children[static_cast<std::size_t>(child)].empty());
    stack.push_back({child, 0});
  }
  return text;
}

enum class JsonShape { Flat, Nested, Columns, DiskUsage };

std::string jsonText(JsonShape shape) {
  switch (shape) {
    case JsonShape::Flat:
      return treeText(true);
    case JsonShape::Nested:
      return depthFirst(
          std::string(), false,
          [](std::string& text, int k, bool inner) {
            text += "{\"name\":\"node " + std::to_string(k) +
                    "\",\"value\":" + std::to_string(k * 7919LL % 100000);
            if (inner) text += ",\"children\":[";
          },
          [](std::string& text, int, bool inner) { text += inner ? "]}" : "}"; });
    case JsonShape::DiskUsage:
      return depthFirst(
                 std::string("[1,2,{\"progname\":\"bench\"},"), true,
                 [](std::string& text, int k, bool inner) {
                   if (inner) text += '[';
                   text += "{\"name\":\"node " + std::to_string(k) +
                           "\",\"asize\":" + std::to_string(k * 7919LL % 100000) + ",\"dsize\":" +
                           std::to_string(k * 7919LL % 100000 / 4096 * 4096 + 4096) +
                           ",\"ino\":" + std::to_string(k) + "}";
                 },
                 [](std::string& text, int, bool inner) {
                   if (inner) text += ']';
                 }) +
             "]";
    case JsonShape::Columns:
      break;
  }
  std::mt19937 random(12345);
  std::string ids = "{\"ids\":[", parents = "],\"parents\":[", labels = "],\"labels\":[",
              values = "],\"values\":[";
  for (int k = 0; k < NODES; ++k) {
    const int parent = k == 0 ? -1 : static_cast<int>(random() % static_cast<unsigned>(k));
    const unsigned value = random() % 100000;
    const char* comma = k == 0 ? "" : ",";
    ids += comma + ("\"n" + std::to_string(k) + "\"");
    parents += comma + (parent >= 0 ? "\"n" + std::to_string(parent) + "\"" : "\"\"");
    labels += comma + ("\"node " + std::to_string(k) + "\"");
    values += comma + std::to_string(value);
  }
  return ids + parents + labels + values + "]}";
}

/// A JSON shape's text read from memory on state.range(0) threads (0: every
/// usable core).
void readJsonOnThreads(benchmark::State& state, JsonShape shape) {
  const std::string text = jsonText(shape);
  const unsigned threads =
      state.range(0) > 0 ? static_cast<unsigned>(state.range(0)) : hv::usableCores();
  for (auto _ : state) {
    hv::TreeData tree;
    tree.source = "bench.json";
    std::string error;
    if (!hv::detail::readJson(text, {}, tree, error, {0, threads}))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(tree.parent.data());
  }
  state.counters["threads"] = threads;
  state.counters["per_node"] = benchmark::Counter(
      double(NODES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadJsonFlatOnThreads(benchmark::State& state) {
  readJsonOnThreads(state, JsonShape::Flat);
}
void BM_ReadJsonNestedOnThreads(benchmark::State& state) {
  readJsonOnThreads(state, JsonShape::Nested);
}
void BM_ReadJsonColumnsOnThreads(benchmark::State& state) {
  readJsonOnThreads(state, JsonShape::Columns);
}
void BM_ReadJsonDiskUsageOnThreads(benchmark::State& state) {
  readJsonOnThreads(state, JsonShape::DiskUsage);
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
BENCHMARK(BM_ReadJsonFlatOnThreads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadJsonNestedOnThreads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadJsonColumnsOnThreads)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadJsonDiskUsageOnThreads)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadNumberedCsvOnThreads)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Allocates as the command does (large pages where the system allows).
int main(int argc, char** argv) {
  return vlm::bench::runAsHost(argc, argv);
}
