// One sector's outline and label: the fast computation against the plain one,
// on the sectors that a layout of a random tree hands out.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "halvane/SectorKernel.h"

namespace {

namespace kernel = halvane::kernel;

struct Sector {
  double alpha1, alpha2, radius, radiusIncr;
};

// The sectors of a random tree of `nodes` nodes (each node's parent drawn
// among the earlier ones, leaf weights uniform in (0, 1]) laid out from the
// full turn with rings of equal area, in depth-first order.
std::vector<Sector> layoutSectors(unsigned int nodes) {
  std::mt19937_64 rng(42);
  std::vector<unsigned int> parent(nodes, 0);
  std::vector<std::vector<unsigned int>> children(nodes);
  for (unsigned int n = 1; n < nodes; ++n) {
    parent[n] = std::uniform_int_distribution<unsigned int>(0, n - 1)(rng);
    children[parent[n]].push_back(n);
  }
  std::uniform_real_distribution<double> weight(1e-3, 1.0);
  std::vector<double> size(nodes, 0.0);
  for (unsigned int n = nodes; n-- > 0;) {
    if (children[n].empty()) size[n] = weight(rng);
    if (n > 0) size[parent[n]] += size[n];
  }
  std::vector<Sector> sectors;
  sectors.reserve(nodes);
  struct Item {
    unsigned int node;
    Sector sector;
  };
  std::vector<Item> stack{{0, {-1.5707963267948966, 4.71238898038469, 10.0, 10.0}}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const Sector& s = item.sector;
    sectors.push_back(s);
    const double deltaAlpha = (s.alpha2 - s.alpha1) / size[item.node];
    const double next = (s.radius + s.radiusIncr) + 1.0;
    const double outer = s.radius + s.radiusIncr;
    const double area = outer * (outer * M_PI) - s.radius * (s.radius * M_PI);
    const double nextIncr = std::sqrt((area + next * (next * M_PI)) / M_PI) - next;
    double alpha1 = s.alpha1;
    const std::vector<unsigned int>& kids = children[item.node];
    std::vector<Item> pending;
    for (unsigned int child : kids) {
      const double alpha2 = alpha1 + deltaAlpha * size[child];
      pending.push_back({child, {alpha1, alpha2, next, nextIncr}});
      alpha1 = alpha2;
    }
    stack.insert(stack.end(), pending.rbegin(), pending.rend());
  }
  return sectors;
}

const std::vector<Sector>& treeSectors() {
  static const std::vector<Sector> sectors = layoutSectors(100000);
  return sectors;
}

template <typename Compute>
void runSectors(benchmark::State& state, Compute compute) {
  const std::vector<Sector>& sectors = treeSectors();
  kernel::SectorBuffers out;
  std::size_t i = 0;
  for (auto _ : state) {
    const Sector& s = sectors[i];
    compute(s, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    if (++i == sectors.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SectorPlain(benchmark::State& state) {
  runSectors(state, [](const Sector& s, kernel::SectorBuffers& out) {
    kernel::computeSectorPlain(s.alpha1, s.alpha2, s.radius, s.radiusIncr, out);
  });
}
BENCHMARK(BM_SectorPlain);

void BM_SectorFast(benchmark::State& state) {
  runSectors(state, [](const Sector& s, kernel::SectorBuffers& out) {
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, out);
  });
}
BENCHMARK(BM_SectorFast);

void BM_SectorFastPortable(benchmark::State& state) {
  runSectors(state, [](const Sector& s, kernel::SectorBuffers& out) {
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, out, kernel::Isa::Portable);
  });
}
BENCHMARK(BM_SectorFastPortable);

// The bounding box of a sector's outline.
void BM_PolygonBounds(benchmark::State& state) {
  const std::vector<Sector>& sectors = treeSectors();
  std::vector<kernel::SectorBuffers> outlines(256);
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    const Sector& s = sectors[i * 97];
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, outlines[i]);
  }
  std::size_t i = 0;
  float lo[3], hi[3];
  for (auto _ : state) {
    kernel::pointBounds(outlines[i].polygon, kernel::POLYGON_POINTS, lo, hi);
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    i = (i + 1) % outlines.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolygonBounds);

}  // namespace

BENCHMARK_MAIN();
