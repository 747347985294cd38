// The command's phases on a random tree of a million nodes: reading the CSV
// text, shaping the tree, laying it out through the plugin, writing the SVG;
// then the whole command from start to exit. Each reports its time per node
// ("ns_per_node").
//
// Then the whole command from start to exit on the same tree to each data
// output and to the page, beside the SVG of the same input, with the peak
// memory of the process ("peak_MiB"); and the page of a disk-usage listing
// of a million files, in megabytes written per second ("page_MB_per_s").
// With HALVANE_BASELINE set to another build's command, that command runs
// the same cases in the same run ("/baseline"), so that the figures compare.
// Run under `taskset -c 0,1` for two cores: the commands inherit the CPUs.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

#include "CommandRuns.h"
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

/// A file made once under /tmp and removed when the program ends.
class BenchFile {
 public:
  template <typename Write>
  BenchFile(const std::string& name, Write write) : path_("/tmp/halvane-host-bench-" + name) {
    std::ofstream out(path_, std::ios::binary);
    write(out);
  }
  ~BenchFile() { std::remove(path_.c_str()); }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& randomCsvFile() {
  static const BenchFile file("random.csv", [](std::ostream& out) { out << randomCsv(); });
  return file.path();
}

/// A disk-usage listing (du -a) of a million files: 10 folders of 100 of 100
/// of 10 files, each folder's line after what it holds.
const std::string& duListingFile() {
  static const BenchFile file("files.du", [](std::ostream& out) {
    std::mt19937 random(20270102);
    std::string text;
    for (int a = 0; a < 10; ++a) {
      std::uint64_t sa = 0;
      for (int b = 0; b < 100; ++b) {
        std::uint64_t sb = 0;
        for (int c = 0; c < 100; ++c) {
          std::uint64_t sc = 0;
          const std::string folder =
              "./src" + std::to_string(a) + "/lib" + std::to_string(b) + "/mod" + std::to_string(c);
          for (int f = 0; f < 10; ++f) {
            const std::uint32_t size =
                std::uniform_int_distribution<std::uint32_t>(1, 100000)(random);
            sc += size;
            text += std::to_string(size) + "\t" + folder + "/file_" + std::to_string(f) + ".dat\n";
          }
          text += std::to_string(sc) + "\t" + folder + "\n";
          sb += sc;
        }
        text +=
            std::to_string(sb) + "\t./src" + std::to_string(a) + "/lib" + std::to_string(b) + "\n";
        sa += sb;
        out << text;
        text.clear();
      }
      text += std::to_string(sa) + "\t./src" + std::to_string(a) + "\n";
    }
    out << text;
  });
  return file.path();
}

/// The command that the cases run: this build's, or with `baseline` the one
/// HALVANE_BASELINE names (none: the case is skipped).
const char* commandOf(bool baseline) {
  if (!baseline) return HALVANE_COMMAND;
  return std::getenv("HALVANE_BASELINE");
}

/// Runs `command` on `input` to standard output in `format`, which goes to
/// /dev/null, or to `file` when given; times each run and reports the
/// largest resident size any run reached. Started with fork and exec, from
/// a process made small first ("bench_MiB": the measure cannot go below it).
void runCommand(benchmark::State& state, const char* command, const std::string& input,
                const char* format, const std::string& file = "") {
  if (command == nullptr) {
    state.SkipWithError("HALVANE_BASELINE names no command");
    return;
  }
  std::vector<std::string> args{command, input, "-T", format, "-o", file.empty() ? "-" : file,
                                "-q"};
  bench::timeCommandRuns(state, std::move(args), true);
}

const char* const FORMATS[] = {"svg", "csv", "json", "tsv", "html"};

/// The random tree's CSV file to FORMATS[range(0)], by this build's command
/// (range(1) 0) or the baseline's (1).
void BM_CommandTo(benchmark::State& state) {
  const char* format = FORMATS[state.range(0)];
  runCommand(state, commandOf(state.range(1) != 0), randomCsvFile(), format);
  state.SetLabel(std::string(format) + (state.range(1) != 0 ? "/baseline" : ""));
  perNode(state);
}

/// The page of the disk-usage listing, written to a file whose size, over
/// the median time, gives the rate.
void BM_CommandDuPage(benchmark::State& state) {
  const std::string page = "/tmp/halvane-host-bench-files.html";
  runCommand(state, commandOf(state.range(0) != 0), duListingFile(), "html", page);
  struct stat info {};
  if (::stat(page.c_str(), &info) == 0) {
    state.counters["page_MB_per_s"] = benchmark::Counter(
        static_cast<double>(info.st_size) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  }
  std::remove(page.c_str());
  state.SetLabel(state.range(0) != 0 ? "baseline" : "");
}

// One run per repetition, so that the medians come out and, with
// --benchmark_enable_random_interleaving, this build's runs and the
// baseline's alternate.
BENCHMARK(BM_CommandTo)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_CommandDuPage)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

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
