// One sector's outline and label: the fast computation against the plain one
// and against the straightforward one, on the sectors that a layout of a
// random tree hands out; and the bounding box of an outline.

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

// The straightforward computation: a sine and a cosine for each of the 148
// points of both arcs and the arc label (built even where a radial label
// replaces it), each list grown without reserving.
struct StraightforwardSector {
  std::vector<float> polygon, labelPath;
  std::vector<double> labelHeights;
};

void straightforwardPoint(std::vector<float>& points, double radius, double alpha) {
  points.push_back(static_cast<float>(radius * std::cos(alpha)));
  points.push_back(static_cast<float>(radius * std::sin(alpha)));
  points.push_back(0.0f);
}

StraightforwardSector straightforward(const Sector& s) {
  StraightforwardSector out;
  const double dalpha = (s.alpha2 - s.alpha1) / 49;
  const double labelLength = (s.alpha2 - s.alpha1) * (s.radius + s.radiusIncr / 2);
  double labelHeight = s.radiusIncr / 2;
  const double labelratio = labelLength / labelHeight;
  if (labelratio < 4) labelHeight = labelLength / 4;
  double alpha = s.alpha1;
  for (int i = 0; i < 50; ++i, alpha += dalpha) straightforwardPoint(out.polygon, s.radius, alpha);
  double alpha1label = s.alpha1, dalphalabel = dalpha;
  if (s.alpha2 - s.alpha1 > M_PI / 2) {
    alpha1label = (s.alpha2 + s.alpha1) / 2 - M_PI / 4;
    dalphalabel = M_PI / 100;
  }
  alpha = alpha1label + dalphalabel;
  for (int i = 0; i < 48; ++i, alpha += dalphalabel) {
    straightforwardPoint(out.labelPath, s.radius + s.radiusIncr / 2, alpha);
    out.labelHeights.push_back(labelHeight);
  }
  alpha = s.alpha2;
  for (int i = 0; i < 50; ++i, alpha -= dalpha) {
    straightforwardPoint(out.polygon, s.radius + s.radiusIncr, alpha);
  }
  if (labelratio < 1) {
    out.labelPath.clear();
    out.labelHeights.clear();
    const double halpha = (s.alpha2 + s.alpha1) / 2;
    for (int i = 0; i < 4; ++i) straightforwardPoint(out.labelPath, s.radius + i, halpha);
    out.labelHeights.assign(4, labelLength);
  }
  return out;
}

void BM_SectorStraightforward(benchmark::State& state) {
  const std::vector<Sector>& sectors = treeSectors();
  std::size_t i = 0;
  for (auto _ : state) {
    StraightforwardSector out = straightforward(sectors[i]);
    benchmark::DoNotOptimize(out);
    if (++i == sectors.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SectorStraightforward);

// The kernel's own plain route: one sine and cosine per point it keeps.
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

// The tree's sectors, each ring moved so that the x of inner point 7 lies on
// a float rounding midpoint: every sector has a coordinate that the fast
// route computes again the plain way.
const std::vector<Sector>& nearMidpointSectors() {
  static const std::vector<Sector> sectors = [] {
    std::vector<Sector> moved;
    for (Sector s : treeSectors()) {
      if (!(s.alpha2 - s.alpha1 <= M_PI / 2)) continue;
      const double dalpha = (s.alpha2 - s.alpha1) / 49;
      double alpha = s.alpha1;
      for (int k = 0; k < 7; ++k) alpha += dalpha;
      const double v = s.radius * std::cos(alpha);
      const float f = static_cast<float>(v);
      const double midpoint = (static_cast<double>(f) + std::nextafter(f, 2 * f)) / 2;
      if (v == 0) continue;
      s.radius *= midpoint / v;
      moved.push_back(s);
    }
    return moved;
  }();
  return sectors;
}

void BM_SectorFastNearMidpoint(benchmark::State& state) {
  const std::vector<Sector>& sectors = nearMidpointSectors();
  kernel::SectorBuffers out;
  std::size_t i = 0;
  for (auto _ : state) {
    const Sector& s = sectors[i];
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    if (++i == sectors.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SectorFastNearMidpoint);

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
