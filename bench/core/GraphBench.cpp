// Costs of the graph walks the layout relies on, per node, on a random tree of
// 10^6 nodes (each node's parent drawn among the nodes made before it).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "velmora/DoubleProperty.h"
#include "velmora/Graph.h"
#include "velmora/TreeTest.h"

namespace {

constexpr unsigned int TREE_SIZE = 1000000;

const vlm::Graph& randomTree() {
  static std::unique_ptr<vlm::Graph> tree = [] {
    std::unique_ptr<vlm::Graph> g(vlm::newGraph());
    g->reserve(TREE_SIZE, TREE_SIZE - 1);
    std::mt19937 rng(12345);
    g->addNode();
    for (unsigned int i = 1; i < TREE_SIZE; ++i) {
      const vlm::node n = g->addNode();
      g->addEdge(vlm::node(std::uniform_int_distribution<unsigned int>(0, i - 1)(rng)), n);
    }
    return g;
  }();
  return *tree;
}

void perNode(benchmark::State& state, unsigned int nodes) {
  // Shown in seconds per node with an SI prefix ("12.3n" is 12.3 ns).
  state.counters["per_node"] = benchmark::Counter(
      nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TreeTest(benchmark::State& state) {
  const vlm::Graph& g = randomTree();
  for (auto _ : state) benchmark::DoNotOptimize(vlm::TreeTest::isTree(&g));
  perNode(state, TREE_SIZE);
}
BENCHMARK(BM_TreeTest)->Unit(benchmark::kMillisecond);

void BM_AllNodes(benchmark::State& state) {
  const vlm::Graph& g = randomTree();
  for (auto _ : state) {
    unsigned int sum = 0;
    vlm::Iterator<vlm::node>* it = g.allNodes();
    while (it->hasNext()) sum += it->next().id;
    delete it;
    benchmark::DoNotOptimize(sum);
  }
  perNode(state, TREE_SIZE);
}
BENCHMARK(BM_AllNodes)->Unit(benchmark::kMillisecond);

// One childNodes iterator per node, as a depth-first layout makes them.
void BM_ChildNodes(benchmark::State& state) {
  const vlm::Graph& g = randomTree();
  for (auto _ : state) {
    unsigned int sum = 0;
    for (unsigned int i = 0; i < TREE_SIZE; ++i) {
      vlm::Iterator<vlm::node>* it = g.childNodes(vlm::node(i));
      while (it->hasNext()) sum += it->next().id;
      delete it;
    }
    benchmark::DoNotOptimize(sum);
  }
  perNode(state, TREE_SIZE);
}
BENCHMARK(BM_ChildNodes)->Unit(benchmark::kMillisecond);

void BM_DoublePropertyRead(benchmark::State& state) {
  vlm::DoubleProperty weight(nullptr, "size");
  for (unsigned int i = 0; i < TREE_SIZE; ++i) weight.setNodeValue(vlm::node(i), i);
  for (auto _ : state) {
    double sum = 0;
    for (unsigned int i = 0; i < TREE_SIZE; ++i) sum += weight.getNodeValue(vlm::node(i));
    benchmark::DoNotOptimize(sum);
  }
  perNode(state, TREE_SIZE);
}
BENCHMARK(BM_DoublePropertyRead)->Unit(benchmark::kMillisecond);

// The tree test on a chain of 10^7 nodes: no recursion, so no stack limit.
void BM_TreeTestLongChain(benchmark::State& state) {
  const unsigned int n = 10000000;
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  g->reserve(n, n - 1);
  vlm::node prev = g->addNode();
  for (unsigned int i = 1; i < n; ++i) {
    const vlm::node cur = g->addNode();
    g->addEdge(prev, cur);
    prev = cur;
  }
  bool tree = false;
  for (auto _ : state) {
    tree = vlm::TreeTest::isTree(g.get());
    benchmark::DoNotOptimize(tree);
  }
  if (!tree) state.SkipWithError("a chain must be a tree");
  perNode(state, n);
}
BENCHMARK(BM_TreeTestLongChain)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
