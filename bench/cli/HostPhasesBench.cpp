// The command's phases on a random tree of a million nodes: reading the CSV
// text, shaping the tree, laying it out through the plugin, writing the SVG;
// then the whole command from start to exit. Each reports its time per node
// ("ns_per_node").

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "HostAllocator.h"
#include "HostBenchmarkMain.h"
#include "draw/SvgWriter.h"
#include "layout/LayoutRun.h"
#include "read/Readers.h"
#include "shape/TreeShaping.h"
#include "write/DataWriters.h"

namespace hv {
namespace {

constexpr std::uint32_t NODES = 1000000;

/// A random tree: each node hangs below one of the nodes before it (so the
/// tree is a few dozen levels deep and the root has a handful of branches),
/// leaves weigh 1 to 1000.
const std::string& randomCsv() {
  static const std::string text = [] {
    std::mt19937 random(20261222);
    std::string csv = "id,parent,name,value\n0,,root,\n";
    csv.reserve(NODES * 28);
    for (std::uint32_t i = 1; i < NODES; ++i) {
      std::uint32_t parent = std::uniform_int_distribution<std::uint32_t>(0, i - 1)(random);
      std::uint32_t weight = std::uniform_int_distribution<std::uint32_t>(1, 1000)(random);
      csv += std::to_string(i) + "," + std::to_string(parent) + ",node " + std::to_string(i) + "," +
             std::to_string(weight) + "\n";
    }
    return csv;
  }();
  return text;
}

const TreeData& randomTree() {
  static const TreeData tree = [] {
    TreeData t;
    std::string error;
    if (!readTree(randomCsv(), "random.csv", InputFormat::Csv, ReadOptions{}, t, error)) {
      throw std::runtime_error(error);
    }
    return t;
  }();
  return tree;
}

ShapeOptions shapeOptions() {
  ShapeOptions options;
  options.order = ChildOrder::Size;
  return options;
}

const std::string& modulePath() {
  static const std::string path = [] {
    std::string error;
    std::string p = loadLayoutPlugin({VELMORA_PLUGIN_DIR}, error);
    if (p.empty()) throw std::runtime_error(error);
    return p;
  }();
  return path;
}

void perNode(benchmark::State& state) {
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(NODES), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_ReadCsv(benchmark::State& state) {
  const std::string& text = randomCsv();
  for (auto _ : state) {
    TreeData tree;
    std::string error;
    bool ok = readTree(text, "random.csv", InputFormat::Csv, ReadOptions{}, tree, error);
    if (!ok) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(tree.parent.data());
  }
  perNode(state);
}

void BM_ShapeTree(benchmark::State& state) {
  const TreeData& tree = randomTree();
  for (auto _ : state) {
    ShapedTree shaped = shapeTree(tree, shapeOptions());
    benchmark::DoNotOptimize(shaped.child.data());
  }
  perNode(state);
}

void BM_Layout(benchmark::State& state) {
  ShapedTree shaped = shapeTree(randomTree(), shapeOptions());
  for (auto _ : state) {
    LaidOutTree laidOut;
    std::string refusal, error;
    if (!runLayout(shaped, LayoutSettings{}, modulePath(), laidOut, refusal, error)) {
      state.SkipWithError((refusal + error).c_str());
    }
    state.PauseTiming();  // freeing a million polygons is not part of the layout
    laidOut = LaidOutTree{};
    // The next layout gets its memory fresh from the system, as the command does.
    vlm::host::releaseFreeMemory();
    state.ResumeTiming();
  }
  perNode(state);
}

/// Counts what is written and throws it away.
class NullBuffer : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return traits_type::not_eof(c);
  }
};

void BM_WriteSvg(benchmark::State& state) {
  ShapedTree shaped = shapeTree(randomTree(), shapeOptions());
  LaidOutTree laidOut;
  std::string refusal, error;
  if (!runLayout(shaped, LayoutSettings{}, modulePath(), laidOut, refusal, error)) {
    state.SkipWithError((refusal + error).c_str());
    return;
  }
  SvgSummary summary;
  NullBuffer sink;
  for (auto _ : state) {
    std::ostream out(&sink);
    if (!writeSvg(laidOut.drawing, PictureOptions{}, out, summary, error)) {
      state.SkipWithError(error.c_str());
    }
  }
  perNode(state);
  state.counters["sectors_drawn"] = summary.sectors;
  state.counters["bytes"] = static_cast<double>(sink.bytes) / state.iterations();
}

/// The data writers on the laid-out tree, in bytes written per second.
template <typename Write>
void writeData(benchmark::State& state, Write write) {
  ShapedTree shaped = shapeTree(randomTree(), shapeOptions());
  LaidOutTree laidOut;
  std::string refusal, error;
  if (!runLayout(shaped, LayoutSettings{}, modulePath(), laidOut, refusal, error)) {
    state.SkipWithError((refusal + error).c_str());
    return;
  }
  NullBuffer sink;
  for (auto _ : state) {
    std::ostream out(&sink);
    if (!write(laidOut.drawing, out, error)) state.SkipWithError(error.c_str());
  }
  perNode(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes));
  state.counters["bytes_per_node"] =
      static_cast<double>(sink.bytes) / static_cast<double>(state.iterations()) / NODES;
}

void BM_WriteJson(benchmark::State& state) {
  writeData(state, [](const Drawing& d, std::ostream& out, std::string& error) {
    return writeJson(d, out, error);
  });
}
BENCHMARK(BM_WriteJson)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_WriteTsv(benchmark::State& state) {
  writeData(state, [](const Drawing& d, std::ostream& out, std::string& error) {
    return writeTsv(d, out, error);
  });
}
BENCHMARK(BM_WriteTsv)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_WriteCsv(benchmark::State& state) {
  writeData(state, [](const Drawing& d, std::ostream& out, std::string& error) {
    return writeCsv(d, out, error);
  });
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The whole command as a user runs it, from start to exit: the same tree as
// a CSV file in, an SVG file out.
void BM_CommandCsvToSvg(benchmark::State& state) {
  char folder[] = "/tmp/halvane-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::string input = std::string(folder) + "/random.csv";
  const std::string output = std::string(folder) + "/random.svg";
  std::ofstream(input, std::ios::binary) << randomCsv();
  std::vector<std::string> args{HALVANE_COMMAND, input, "-o", output, "-q"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, HALVANE_COMMAND, nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the command failed");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::remove(output.c_str());
  std::remove(input.c_str());
  rmdir(folder);
  perNode(state);
}

BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandCsvToSvg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace hv

int main(int argc, char** argv) {
  return vlm::bench::runAsHost(argc, argv);
}
