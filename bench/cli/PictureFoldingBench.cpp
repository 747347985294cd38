// What a picture of a huge tree costs the command, now that it lays out only
// what the picture can show: the whole command from start to exit on a random
// tree of ten million rows and on a chain a million deep, each to a PNG, with
// the peak memory of the process ("peak_MiB"); and, for comparison, reading
// the same CSV file alone. The same for the page, which lays out only its
// first view, beside the SVG of the same trees. And the SVG of a million-node
// tree compared against an earlier state of it (--compare), beside the SVG of
// the tree alone.
//
// The inputs are written to files under /tmp once per run (the ten million
// rows take about 300 MB) and removed at the end.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CommandRuns.h"
#include "HostAllocator.h"
#include "HostBenchmarkMain.h"
#include "read/Readers.h"

namespace hv {
namespace {

/// Input files made once and removed when the program ends.
class InputFiles {
 public:
  ~InputFiles() {
    for (const std::string& f : files) std::remove(f.c_str());
  }

  /// A random tree of `rows` rows: each node below one of the nodes before it
  /// (a few dozen levels deep), leaves weigh 1 to 1000. `changed`: the same
  /// tree at another time, every weight drawn again and one node in a hundred
  /// under another name (its subtree gone, a new one in its place).
  const std::string& random(std::uint32_t rows, bool changed = false) {
    const std::string path = "/tmp/halvane-fold-bench-random-" + std::to_string(rows) +
                             (changed ? "-changed" : "") + ".csv";
    if (!made(path)) {
      std::ofstream out(path, std::ios::binary);
      std::mt19937 generator(20261222);
      std::mt19937 later(20270102);
      std::string line = "id,parent,name,value\n0,,root,\n";
      for (std::uint32_t i = 1; i < rows; ++i) {
        const std::uint32_t parent =
            std::uniform_int_distribution<std::uint32_t>(0, i - 1)(generator);
        std::uint32_t weight = std::uniform_int_distribution<std::uint32_t>(1, 1000)(generator);
        if (changed) weight = std::uniform_int_distribution<std::uint32_t>(1, 1000)(later);
        line += std::to_string(i) + "," + std::to_string(parent) +
                (changed && i % 100 == 0 ? ",moved " : ",node ") + std::to_string(i) + "," +
                std::to_string(weight) + "\n";
        if (line.size() > (1 << 20)) {
          out << line;
          line.clear();
        }
      }
      out << line;
    }
    return remember(path);
  }

  /// One path `depth` nodes deep, its one leaf weighing 1.
  const std::string& chain(std::uint32_t depth) {
    const std::string path = "/tmp/halvane-fold-bench-chain-" + std::to_string(depth) + ".csv";
    if (!made(path)) {
      std::ofstream out(path, std::ios::binary);
      std::string line = "id,parent,name,value\n0,,root,\n";
      for (std::uint32_t i = 1; i < depth; ++i) {
        line += std::to_string(i) + "," + std::to_string(i - 1) + ",level " + std::to_string(i) +
                (i + 1 == depth ? ",1\n" : ",\n");
        if (line.size() > (1 << 20)) {
          out << line;
          line.clear();
        }
      }
      out << line;
    }
    return remember(path);
  }

 private:
  bool made(const std::string& path) const {
    for (const std::string& f : files) {
      if (f == path) return true;
    }
    return false;
  }
  const std::string& remember(const std::string& path) {
    for (const std::string& f : files) {
      if (f == path) return f;
    }
    files.push_back(path);
    return files.back();
  }
  std::vector<std::string> files;
};

InputFiles& inputs() {
  static InputFiles files;
  return files;
}

void perNode(benchmark::State& state, double nodes) {
  state.counters["ns_per_node"] = benchmark::Counter(
      nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// Runs the command on `input` to a file ending in `extension` (".png"),
/// timing each run and reporting the largest resident size any run reached
/// (bench::timeCommandRuns).
void commandTo(benchmark::State& state, const std::string& input, const char* extension,
               const std::vector<std::string>& more = {}) {
  const std::string output = input + extension;
  std::vector<std::string> args{HALVANE_COMMAND, input, "-o", output, "-q"};
  args.insert(args.end(), more.begin(), more.end());
  bench::timeCommandRuns(state, std::move(args), false);
  std::remove(output.c_str());
}

void BM_ReadCsvFile(benchmark::State& state) {
  const std::uint32_t rows = static_cast<std::uint32_t>(state.range(0));
  const std::string& input = inputs().random(rows);
  for (auto _ : state) {
    TreeData tree;
    std::string error;
    if (!readInput(input, InputFormat::Csv, ReadOptions{}, tree, error)) {
      state.SkipWithError(error.c_str());
    }
    benchmark::DoNotOptimize(tree.parent.data());
  }
  perNode(state, rows);
}

void BM_CommandCsvToPng(benchmark::State& state) {
  const std::uint32_t rows = static_cast<std::uint32_t>(state.range(0));
  commandTo(state, inputs().random(rows), ".png");
  perNode(state, rows);
}

void BM_CommandChainToPng(benchmark::State& state) {
  const std::uint32_t depth = static_cast<std::uint32_t>(state.range(0));
  commandTo(state, inputs().chain(depth), ".png");
  perNode(state, depth);
}

void BM_CommandCsvToSvg(benchmark::State& state) {
  const std::uint32_t rows = static_cast<std::uint32_t>(state.range(0));
  commandTo(state, inputs().random(rows), ".svg");
  perNode(state, rows);
}

// Two states of a million-node tree compared, to the SVG: against drawing
// the new state alone (BM_CommandCsvToSvg), at most twice the time.
void BM_CommandCompareToSvg(benchmark::State& state) {
  const std::uint32_t rows = static_cast<std::uint32_t>(state.range(0));
  const std::string before = inputs().random(rows);
  commandTo(state, inputs().random(rows, true), ".svg", {"--compare", before});
  perNode(state, rows);
}

void BM_CommandCsvToPage(benchmark::State& state) {
  const std::uint32_t rows = static_cast<std::uint32_t>(state.range(0));
  commandTo(state, inputs().random(rows), ".html");
  perNode(state, rows);
}

void BM_CommandChainToSvg(benchmark::State& state) {
  const std::uint32_t depth = static_cast<std::uint32_t>(state.range(0));
  commandTo(state, inputs().chain(depth), ".svg");
  perNode(state, depth);
}

void BM_CommandChainToPage(benchmark::State& state) {
  const std::uint32_t depth = static_cast<std::uint32_t>(state.range(0));
  commandTo(state, inputs().chain(depth), ".html");
  perNode(state, depth);
}

BENCHMARK(BM_ReadCsvFile)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CommandCsvToPng)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_CommandChainToPng)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_CommandCsvToSvg)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_CommandCompareToSvg)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_CommandCsvToPage)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_CommandChainToSvg)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_CommandChainToPage)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace hv

int main(int argc, char** argv) {
  return vlm::bench::runAsHost(argc, argv);
}
