// Reading a du-style path list of ten million lines ("SIZE<TAB>PATH", each
// folder after its contents), all kept and with --max-depth 3 applied while
// reading. Counters: lines per second, the nodes kept, and the process's
// peak resident memory so far (the max-depth run comes first, so its figure
// is its own: the 10^7-line text plus what the reader keeps). Memory comes
// as the command gets it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "HostBenchmarkMain.h"
#include "read/Readers.h"

namespace {

constexpr int FAN = 100;   // folders a, b, c at each of three levels
constexpr int FILES = 10;  // files in each innermost folder
constexpr double LINES = double(FAN) * FAN * FAN * FILES + FAN * FAN * FAN + FAN * FAN + FAN + 1;

/// data/aNN/bNN/cNN/fileN, 10^7 files and their folders, du -a's order.
const std::string& listing() {
  static const std::string text = [] {
    std::string out;
    out.reserve(static_cast<std::size_t>(LINES * 40));
    std::mt19937 random(2024);
    char line[96];
    for (int a = 0; a < FAN; ++a) {
      for (int b = 0; b < FAN; ++b) {
        for (int c = 0; c < FAN; ++c) {
          for (int f = 0; f < FILES; ++f) {
            int n = std::snprintf(line, sizeof line, "%lu\tdata/a%02d/b%02d/c%02d/file%d.dat\n",
                                  4 * (random() % 4096), a, b, c, f);
            out.append(line, static_cast<std::size_t>(n));
          }
          int n = std::snprintf(line, sizeof line, "%lu\tdata/a%02d/b%02d/c%02d\n",
                                4 * (10000 + random() % 4096), a, b, c);
          out.append(line, static_cast<std::size_t>(n));
        }
        int n = std::snprintf(line, sizeof line, "%lu\tdata/a%02d/b%02d\n",
                              4 * (1000000 + random() % 4096), a, b);
        out.append(line, static_cast<std::size_t>(n));
      }
      int n = std::snprintf(line, sizeof line, "%lu\tdata/a%02d\n",
                            4ul * (100000000ul + static_cast<unsigned long>(a)), a);
      out.append(line, static_cast<std::size_t>(n));
    }
    out += "4000000000\tdata\n";
    return out;
  }();
  return text;
}

double peakResidentMiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
  std::fclose(status);
  return kib / 1024;
}

void readListing(benchmark::State& state, std::uint32_t maxDepth) {
  const std::string& text = listing();
  hv::ReadOptions options;
  options.maxDepth = maxDepth;
  std::size_t kept = 0;
  for (auto _ : state) {
    hv::TreeData tree;
    std::string error;
    if (!hv::readTree(text, "listing", hv::InputFormat::Paths, options, tree, error))
      state.SkipWithError(error.c_str());
    kept = tree.size();
    benchmark::DoNotOptimize(tree.parent.data());
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(LINES, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["kept_nodes"] = double(kept);
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void BM_ReadPathListMaxDepth3(benchmark::State& state) {
  readListing(state, 3);
}

void BM_ReadPathListWhole(benchmark::State& state) {
  readListing(state, UINT32_MAX);
}

}  // namespace

BENCHMARK(BM_ReadPathListMaxDepth3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPathListWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

// Allocates as the command does (large pages where the system allows).
int main(int argc, char** argv) {
  return vlm::bench::runAsHost(argc, argv);
}
