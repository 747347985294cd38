// A HalVane run on random trees (each node's parent a random earlier node,
// random leaf weights) and on a chain, per node: time, growth of the peak
// resident size, and growth of the heap in use after the first run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "velmora/Algorithm.h"
#include "velmora/DataSet.h"
#include "velmora/DoubleProperty.h"
#include "velmora/Graph.h"
#include "velmora/PluginContext.h"
#include "velmora/PluginLister.h"

namespace {

void loadModule() {
  static const bool loaded = [] {
    std::string error;
    if (!vlm::PluginLister::loadPlugin(HALVANE_MODULE, error)) {
      fprintf(stderr, "cannot load %s: %s\n", HALVANE_MODULE, error.c_str());
      std::exit(1);
    }
    return true;
  }();
  (void)loaded;
}

// Gives freed memory back to the system and lets the peak resident size start
// again from the current one, so that each benchmark sees its own peak; where
// the system does not allow it, a run smaller than an earlier one shows no
// growth.
void resetPeakResident() {
  malloc_trim(0);
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

long peakResidentBytes() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

size_t heapInUse() {
  return mallinfo2().uordblks;
}

// A tree of n nodes with random leaf weights in "weights"; a chain when
// `isChain`.
vlm::Graph* makeTree(unsigned int n, bool isChain, vlm::DoubleProperty*& weights) {
  std::mt19937 rng(n);
  vlm::Graph* g = vlm::newGraph();
  g->reserve(n, n - 1);
  weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
  std::uniform_real_distribution<double> weight(0.0, 10.0);
  vlm::node previous;
  std::vector<vlm::node> nodes;
  nodes.reserve(n);
  for (unsigned int i = 0; i < n; ++i) {
    nodes.push_back(g->addNode());
    weights->setNodeValue(nodes.back(), weight(rng));
    if (i == 0) continue;
    const unsigned int parent =
        isChain ? i - 1 : std::uniform_int_distribution<unsigned int>(0, i - 1)(rng);
    g->addEdge(nodes[parent], nodes[i]);
  }
  return g;
}

void runLayout(benchmark::State& state, bool isChain) {
  loadModule();
  const unsigned int n = static_cast<unsigned int>(state.range(0));
  vlm::DoubleProperty* weights = nullptr;
  std::unique_ptr<vlm::Graph> g(makeTree(n, isChain, weights));
  vlm::DataSet dataSet;
  dataSet.set("leafsize", weights);
  vlm::AlgorithmContext context(g.get(), &dataSet);
  std::unique_ptr<vlm::Plugin> plugin(vlm::PluginLister::getPluginObject("HalVane", &context));
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  if (algorithm == nullptr) {
    state.SkipWithError("no HalVane algorithm");
    return;
  }

  // The first run makes and fills the output properties: its memory.
  resetPeakResident();
  const long peakBefore = peakResidentBytes();
  const size_t heapBefore = heapInUse();
  if (!algorithm->run()) {
    state.SkipWithError("run failed");
    return;
  }
  const double peakGrowth = double(peakResidentBytes() - peakBefore);
  const double heapGrowth = double(heapInUse()) - double(heapBefore);

  // Later runs overwrite the same values: their time.
  for (auto _ : state) benchmark::DoNotOptimize(algorithm->run());

  state.SetItemsProcessed(state.iterations() * n);
  state.counters["time_per_node"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_bytes_per_node"] = peakGrowth / n;
  state.counters["heap_bytes_per_node"] = heapGrowth / n;
}

void BM_RunChain(benchmark::State& state) {
  runLayout(state, true);
}
BENCHMARK(BM_RunChain)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RunRandomTree(benchmark::State& state) {
  runLayout(state, false);
}
BENCHMARK(BM_RunRandomTree)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
