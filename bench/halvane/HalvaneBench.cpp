// A HalVane run on random trees (each node's parent a random earlier node,
// random leaf weights) and on a chain, per node: time, peak memory above the
// graph, and the ratio to a straightforward layout kept here as the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "HostAllocator.h"
#include "HostBenchmarkMain.h"
#include "velmora/Algorithm.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DataSet.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/Graph.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/PluginContext.h"
#include "velmora/PluginLister.h"
#include "velmora/SizeProperty.h"
#include "velmora/Vector.h"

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

// ---------------------------------------------------------------------------
// Memory: the resident set, and its peak since the last reset.

long statusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

// Returns freed memory to the system and restarts the peak at the current
// resident size; false where the system does not allow it.
bool resetPeak() {
  vlm::host::releaseFreeMemory();
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear) && statusKiB("VmHWM:") <= statusKiB("VmRSS:") + 64;
}

// ---------------------------------------------------------------------------
// Trees

// A tree of n nodes with random leaf weights in "weights"; a chain when
// `isChain`.
vlm::Graph* makeTree(unsigned int n, bool isChain, vlm::DoubleProperty*& weights) {
  std::mt19937 rng(n);
  vlm::Graph* g = vlm::newGraph();
  g->reserve(n, n - 1);
  weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
  std::uniform_real_distribution<double> weight(0.0, 10.0);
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

// ---------------------------------------------------------------------------
// The baseline: the layout computed the straightforward way, through the same
// framework calls. Per node a sine and a cosine for each of 148 points, lists
// grown without reserving, three property lookups by name, and a copy of the
// polygon in the bounding-box pass.

const double PI = 3.141592653589793;

void baselineWeights(vlm::Graph* tree, vlm::node n, vlm::DoubleProperty* sizes) {
  if (tree->childCount(n) == 0) {
    if (sizes->getNodeValue(n) < 0.00001) sizes->setNodeValue(n, 0.00001);
    return;
  }
  double sum = 0.0;
  std::unique_ptr<vlm::Iterator<vlm::node>> it(tree->childNodes(n));
  while (it->hasNext()) {
    const vlm::node child = it->next();
    baselineWeights(tree, child, sizes);
    sum += sizes->getNodeValue(child);
  }
  sizes->setNodeValue(n, sum);
}

vlm::Coord baselinePoint(double radius, double alpha) {
  return vlm::Coord(static_cast<float>(radius * std::cos(alpha)),
                    static_cast<float>(radius * std::sin(alpha)), 0.0f);
}

void baselineLayout(vlm::Graph* tree, vlm::node n, double alpha1, double alpha2, double radius,
                    double radiusIncr, vlm::DoubleProperty* sizes) {
  std::vector<vlm::Coord> polygon, path;
  std::vector<double> heights;
  const double dalpha = (alpha2 - alpha1) / 49;
  const double labelLength = (alpha2 - alpha1) * (radius + radiusIncr / 2);
  double labelHeight = radiusIncr / 2;
  const double labelratio = labelLength / labelHeight;
  if (labelratio < 4) labelHeight = labelLength / 4;
  double alpha = alpha1;
  for (int i = 0; i < 50; ++i, alpha += dalpha) polygon.push_back(baselinePoint(radius, alpha));
  double alpha1label = alpha1, dalphalabel = dalpha;
  if (alpha2 - alpha1 > PI / 2) {
    alpha1label = (alpha2 + alpha1) / 2 - PI / 4;
    dalphalabel = PI / 100;
  }
  alpha = alpha1label + dalphalabel;
  for (int i = 0; i < 48; ++i, alpha += dalphalabel) {
    path.push_back(baselinePoint(radius + radiusIncr / 2, alpha));
    heights.push_back(labelHeight);
  }
  alpha = alpha2;
  for (int i = 0; i < 50; ++i, alpha -= dalpha) {
    polygon.push_back(baselinePoint(radius + radiusIncr, alpha));
  }
  vlm::CoordVectorProperty* polygons =
      tree->getProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  vlm::CoordVectorProperty* labelPath =
      tree->getProperty<vlm::CoordVectorProperty>("viewLabelPaths");
  vlm::DoubleVectorProperty* labelPathSze =
      tree->getProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
  if (labelratio < 1) {
    path.clear();
    heights.clear();
    const double halpha = (alpha2 + alpha1) / 2;
    double r1 = radius, r2 = radius + radiusIncr;
    if (labelratio < 1.0 / 6 && labelLength > 0) {
      const double d = radiusIncr - 4 * labelLength;
      r1 = radius + d;
      r2 = (radius + radiusIncr) - d;
    }
    const vlm::Coord p1 = baselinePoint(r1, halpha), p5 = baselinePoint(r2, halpha);
    const vlm::Coord p3 = (p1 + p5) / 2.0f;
    path = {p1, (p1 + p3) / 2.0f, (p3 + p5) / 2.0f, p5};
    const double s1 = r1 * (alpha2 - alpha1) / 2, s5 = r2 * (alpha2 - alpha1) / 2;
    const double s3 = (s1 + s5) / 2;
    heights = {s1, (s1 + s3) / 2, (s3 + s5) / 2, s5};
  }
  labelPath->setNodeValue(n, path);
  labelPathSze->setNodeValue(n, heights);
  polygons->setNodeValue(n, polygon);

  const double deltaAlpha = (alpha2 - alpha1) / sizes->getNodeValue(n);
  const double next = (radius + radiusIncr) + 1.0;
  const double area = (radius + radiusIncr) * ((radius + radiusIncr) * PI) - radius * (radius * PI);
  const double nextIncr = std::sqrt((area + next * (next * PI)) / PI) - next;
  std::unique_ptr<vlm::Iterator<vlm::node>> it(tree->childNodes(n));
  while (it->hasNext()) {
    const vlm::node child = it->next();
    const double w = sizes->getNodeValue(child);
    baselineLayout(tree, child, alpha1, alpha1 + deltaAlpha * w, next, nextIncr, sizes);
    alpha1 += deltaAlpha * w;
  }
}

void baselineRun(vlm::Graph* graph, vlm::DoubleProperty* weights) {
  auto* polygons = graph->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  auto* layout = graph->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  auto* size = graph->getLocalProperty<vlm::SizeProperty>("viewSize");
  auto* shape = graph->getLocalProperty<vlm::IntegerProperty>("viewShape");
  graph->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths");
  graph->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
  const vlm::node root = graph->rootNode();
  baselineWeights(graph, root, weights);
  baselineLayout(graph, root, -PI / 2, 3 * PI / 2, 10.0, 10.0, weights);
  layout->setAllEdgeValue(std::vector<vlm::Coord>());
  std::unique_ptr<vlm::Iterator<vlm::node>> it(graph->allNodes());
  while (it->hasNext()) {
    const vlm::node n = it->next();
    const std::vector<vlm::Coord> poly = polygons->getNodeValue(n);
    vlm::Coord lo = poly[0], hi = poly[0];
    for (const vlm::Coord& p : poly) {
      for (unsigned int c = 0; c < 3; ++c) {
        if (p[c] < lo[c]) lo[c] = p[c];
        if (p[c] > hi[c]) hi[c] = p[c];
      }
    }
    layout->setNodeValue(n, (hi + lo) / 2.0f);
    vlm::Size s = hi - lo;
    s[2] = 1.0f;
    size->setNodeValue(n, s);
    shape->setNodeValue(n, 50);
  }
}

// ---------------------------------------------------------------------------
// Runs

// One HalVane run through the registry, as a host makes it.
bool halvaneRun(vlm::Graph* graph, vlm::DoubleProperty* weights) {
  vlm::DataSet dataSet;
  dataSet.set("leafsize", weights);
  vlm::AlgorithmContext context(graph, &dataSet);
  std::unique_ptr<vlm::Plugin> plugin(vlm::PluginLister::getPluginObject("HalVane", &context));
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  return algorithm != nullptr && algorithm->run();
}

// The processor time of this process so far, in its own code and in the
// system's on its behalf (page faults above all), in seconds.
struct ProcessorTime {
  double user = 0, system = 0;
};

ProcessorTime processorTime() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  ProcessorTime t;
  t.user = double(usage.ru_utime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec);
  t.system = double(usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_stime.tv_usec);
  return t;
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The property stores of a run alone: per node in id order (as a run that
// nobody watches stores them) its label path, label heights and polygon
// (sizes as the layout makes them), then per node its position, size and
// shape. What the framework's stores cost, whatever computes the values. With
// `moveIn`, each node's vectors are made at their size and moved in, as the
// layout stores them, and the making is timed too; otherwise values made
// beforehand are copied in. Returns the seconds.
double storesOnly(vlm::Graph* graph, bool moveIn) {
  auto* polygons = graph->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  auto* labelPath = graph->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths");
  auto* labelPathSze = graph->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
  auto* layout = graph->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  auto* size = graph->getLocalProperty<vlm::SizeProperty>("viewSize");
  auto* shape = graph->getLocalProperty<vlm::IntegerProperty>("viewShape");
  std::vector<vlm::node> nodes;
  std::unique_ptr<vlm::Iterator<vlm::node>> all(graph->allNodes());
  while (all->hasNext()) nodes.push_back(all->next());
  const std::vector<vlm::Coord> polygon(100, vlm::Coord(1, 2, 0)), path(4, vlm::Coord(3, 4, 0));
  const std::vector<double> heights(4, 0.5);
  const auto start = std::chrono::steady_clock::now();
  for (const vlm::node n : nodes) {
    if (moveIn) {
      labelPath->takeNodeValue(n, std::vector<vlm::Coord>(4, vlm::Coord(3, 4, 0)));
      labelPathSze->takeNodeValue(n, std::vector<double>(4, 0.5));
      polygons->takeNodeValue(n, std::vector<vlm::Coord>(100, vlm::Coord(1, 2, 0)));
    } else {
      labelPath->setNodeValue(n, path);
      labelPathSze->setNodeValue(n, heights);
      polygons->setNodeValue(n, polygon);
    }
  }
  for (const vlm::node n : nodes) {
    layout->setNodeValue(n, vlm::Coord(1, 2, 0));
    size->setNodeValue(n, vlm::Size(3, 4, 1));
    shape->setNodeValue(n, 50);
  }
  return since(start);
}

// Where the memory of a timed run comes from.
enum class Memory {
  // Memory that the process got from the system before and holds: what a
  // host that has laid out, loaded or drawn something before works with. An
  // untimed run on a tree of the same size comes first; its peak resident
  // size above the graph, on memory fresh from the system, is the memory
  // counter.
  Held,
  // Memory fresh from the system for every run, as in a new process: the
  // system's cost of handing out and zeroing pages is timed too.
  Fresh,
};

// Lays out a tree just made (its making and unmaking not timed), so each
// run creates and fills the output properties. Returns the seconds, or a
// negative number when the run failed; with `peakBytes`, the peak resident
// size above the graph during the run (-1 where the system cannot tell).
// An allocator that keeps some freed memory for itself (mimalloc does)
// serves a small tree from what it kept, so the peak of a small tree reads
// low, down to 0.
double timedRun(unsigned int n, bool isChain, bool releaseFirst, double* peakBytes,
                ProcessorTime* used = nullptr) {
  vlm::DoubleProperty* weights = nullptr;
  std::unique_ptr<vlm::Graph> g(makeTree(n, isChain, weights));
  if (releaseFirst) vlm::host::releaseFreeMemory();
  const bool measure = peakBytes != nullptr && resetPeak();
  const long before = statusKiB("VmRSS:");
  const ProcessorTime startTime = processorTime();
  const auto start = std::chrono::steady_clock::now();
  const bool ok = halvaneRun(g.get(), weights);
  const double seconds = since(start);
  const ProcessorTime endTime = processorTime();
  if (used != nullptr) {
    used->user += endTime.user - startTime.user;
    used->system += endTime.system - startTime.system;
  }
  if (peakBytes != nullptr)
    *peakBytes = measure ? 1024.0 * double(statusKiB("VmHWM:") - before) : -1;
  return ok ? seconds : -1;
}

// The runs of one benchmark, then the baseline on a tree of the same shape
// once, and the stores alone on another, copied and moved in: the ratio is
// the baseline's time over the run's.
void runLayout(benchmark::State& state, bool isChain, Memory memory) {
  loadModule();
  const unsigned int n = static_cast<unsigned int>(state.range(0));
  double peakBytes = -1;
  if (memory == Memory::Held && timedRun(n, isChain, true, &peakBytes) < 0) {
    state.SkipWithError("run failed");
    return;
  }
  double runSeconds = 0;
  ProcessorTime used;
  for (auto _ : state) {
    const bool fresh = memory == Memory::Fresh;
    const double seconds =
        timedRun(n, isChain, fresh, fresh && peakBytes < 0 ? &peakBytes : nullptr, &used);
    if (seconds < 0) {
      state.SkipWithError("run failed");
      return;
    }
    state.SetIterationTime(seconds);
    runSeconds += seconds;
  }
  vlm::DoubleProperty* weights = nullptr;
  std::unique_ptr<vlm::Graph> g(makeTree(n, isChain, weights));
  auto start = std::chrono::steady_clock::now();
  baselineRun(g.get(), weights);
  const double baselineSeconds = since(start);
  g.reset(makeTree(n, isChain, weights));
  const double storesSeconds = storesOnly(g.get(), false);
  g.reset(makeTree(n, isChain, weights));
  const double storesMovedSeconds = storesOnly(g.get(), true);
  g.reset();

  const double runNs = 1e9 * runSeconds / double(state.iterations()) / n;
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_node"] = runNs;
  state.counters["user_ns_per_node"] = 1e9 * used.user / double(state.iterations()) / n;
  state.counters["system_ns_per_node"] = 1e9 * used.system / double(state.iterations()) / n;
  state.counters["baseline_ns_per_node"] = 1e9 * baselineSeconds / n;
  state.counters["baseline_ratio"] = 1e9 * baselineSeconds / n / runNs;
  state.counters["stores_ns_per_node"] = 1e9 * storesSeconds / n;
  state.counters["stores_moved_ns_per_node"] = 1e9 * storesMovedSeconds / n;
  if (peakBytes >= 0) state.counters["peak_bytes_per_node"] = peakBytes / n;
  state.SetLabel(vlm::host::allocatorName());
}

void BM_LayoutRandomTree(benchmark::State& state) {
  runLayout(state, false, Memory::Held);
}
BENCHMARK(BM_LayoutRandomTree)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LayoutChain(benchmark::State& state) {
  runLayout(state, true, Memory::Held);
}
BENCHMARK(BM_LayoutChain)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// As BM_LayoutRandomTree, every run on memory fresh from the system.
void BM_LayoutRandomTreeFreshMemory(benchmark::State& state) {
  runLayout(state, false, Memory::Fresh);
}
BENCHMARK(BM_LayoutRandomTreeFreshMemory)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same tree laid out again and again: the stores replace values.
void BM_RelayoutRandomTree(benchmark::State& state) {
  loadModule();
  const unsigned int n = static_cast<unsigned int>(state.range(0));
  vlm::DoubleProperty* weights = nullptr;
  std::unique_ptr<vlm::Graph> g(makeTree(n, false, weights));
  if (!halvaneRun(g.get(), weights)) {
    state.SkipWithError("run failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(halvaneRun(g.get(), weights));
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_node"] =
      benchmark::Counter(double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_RelayoutRandomTree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vlm::bench::runAsHost(argc, argv);
}
