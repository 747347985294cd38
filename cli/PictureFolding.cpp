#include "PictureFolding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <velmora/CoordVectorProperty.h>
#include <velmora/DoubleProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/IntegerProperty.h>
#include <velmora/LayoutProperty.h>
#include <velmora/SizeProperty.h>

#include "Visibility.h"
#include "halvane/SectorKernel.h"

namespace hv {

namespace {

constexpr std::uint32_t NONE = ShapedTree::NO_PARENT;

// Where the layout starts: the root's sector is the full turn from the
// negative y axis, on the ring from radius 10.
constexpr double FULL_TURN_START = -1.5707963267948966;  // -pi / 2
constexpr double FULL_TURN_END = 4.71238898038469;       // 3 pi / 2
constexpr double FIRST_RADIUS = 10.0;
constexpr double PI = 3.141592653589793;
// The module's own ring width and gap, unless the run sets them.
constexpr double MODULE_RING_WIDTH = 10.0;
constexpr double MODULE_RING_GAP = 1.0;
// The shape number of a node drawn as its polygon.
constexpr int POLYGON_SHAPE = 50;

// A stored point is rounded to float (and the layout's fast route may differ
// from the exact value by one more unit in the last place): a coordinate is
// off by less than this share of its radius. Measures summed over an outline
// of 50 such points are off by less than SUM_SLACK of the radius.
constexpr double POINT_SLACK = 1e-6;
constexpr double SUM_SLACK = 1e-5;
// How far a sector's angles may drift, per level below an ancestor, from the
// ancestor's range through the rounding of each level's sums.
constexpr double ANGLE_DRIFT_PER_LEVEL = 4e-15;

struct Ring {
  double radius, radiusIncr;
};

double circleArea(double radius) {
  return radius * (radius * PI);
}

// The ring after `ring`, with the same operations as the layout's, so the
// same doubles.
Ring childRing(const Ring& ring, bool equalSurface, double ringWidth, double ringGap) {
  const double next = (ring.radius + ring.radiusIncr) + ringGap;
  if (!equalSurface) return Ring{next, ringWidth};
  const double currentArea = circleArea(ring.radius + ring.radiusIncr) - circleArea(ring.radius);
  const double r4 = std::sqrt((currentArea + circleArea(next)) / PI);
  return Ring{next, r4 - next};
}

// The four directions along which the frame is bounded: +x, +y, -x, -y.
constexpr int DIRECTIONS = 4;

// The coordinate of the point (radius, angle) along direction d, from the
// angle's cosine and sine.
double along(int d, double radius, double c, double s) {
  switch (d) {
    case 0:
      return radius * c;
    case 1:
      return radius * s;
    case 2:
      return -radius * c;
    default:
      return -radius * s;
  }
}

// The direction's own angle.
double directionAngle(int d) {
  return d == 3 ? -PI / 2 : d * (PI / 2);
}

// Whether some turn of `angle` lies in [lo, hi].
bool reaches(double lo, double hi, double angle) {
  for (int turn = -1; turn <= 1; ++turn) {
    const double a = angle + turn * 2 * PI;
    if (lo <= a && a <= hi) return true;
  }
  return false;
}

// How far along the direction at angle `theta` the outer arc of the sector
// [alpha1, alpha2] at radius `r` reaches, at its point nearest to that
// direction: the arc's points lie at alpha2 - i * dalpha, i = 0 to SLICES - 1.
// The layout reaches these angles by repeated subtraction, a few units in the
// last place away, which moves the point by far less than POINT_SLACK.
double outerArcReach(double alpha1, double alpha2, double r, double theta) {
  constexpr int STEPS = static_cast<int>(halvane::SLICES) - 1;
  const double dalpha = (alpha2 - alpha1) / STEPS;
  double best = -std::numeric_limits<double>::infinity();
  for (int turn = -1; turn <= 1; ++turn) {
    const double target = theta + turn * 2 * PI;
    double i = dalpha > 0 ? std::round((alpha2 - target) / dalpha) : 0;
    i = std::clamp(i, 0.0, static_cast<double>(STEPS));
    best = std::max(best, r * std::cos(alpha2 - i * dalpha - theta));
  }
  return best;
}

// The whole tree's nodes top-down, with their depths.
void topDown(const ShapedTree& tree, std::vector<std::uint32_t>& order,
             std::vector<std::uint32_t>& depth) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  order.clear();
  order.reserve(n);
  depth.assign(n, 0);
  if (tree.root >= n) return;
  order.push_back(tree.root);
  for (std::size_t q = 0; q < order.size(); ++q) {
    const std::uint32_t p = order[q];
    for (std::uint32_t j = tree.childBegin[p]; j < tree.childBegin[p + 1]; ++j) {
      const std::uint32_t c = tree.child[j];
      depth[c] = depth[p] + 1;
      order.push_back(c);
    }
  }
}

}  // namespace

FoldedTree foldForPicture(const ShapedTree& tree, const LayoutSettings& settings,
                          double pictureSize) {
  FoldedTree out;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  if (n == 0 || !(pictureSize > 0) || !std::isfinite(pictureSize)) {
    out.tree = tree;
    return out;
  }
  auto childrenOf = [&](std::uint32_t k) {
    return std::make_pair(tree.childBegin[k], tree.childBegin[k + 1]);
  };

  // Phase 1: the nodes top-down, and each subtree's weight as the layout's
  // weight pass adds it up: leaves raised to the minimum, children in
  // drawing order, from 0. Also the deepest level each subtree reaches.
  std::vector<std::uint32_t> order, depth;
  topDown(tree, order, depth);
  std::vector<double> weight(n, 0);
  std::vector<std::uint32_t> deepest(depth);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::uint32_t k = *it;
    const auto [first, last] = childrenOf(k);
    if (first == last) {
      const double w = tree.leafWeight[k];
      weight[k] = w >= MIN_LEAF_WEIGHT ? w : MIN_LEAF_WEIGHT;
    } else {
      double sum = 0.0;
      for (std::uint32_t j = first; j < last; ++j) sum += weight[tree.child[j]];
      weight[k] = sum;
    }
    if (tree.parent[k] != NONE)
      deepest[tree.parent[k]] = std::max(deepest[tree.parent[k]], deepest[k]);
  }

  // Phase 2: the rings, and every node's angles, with the layout's operations.
  const double ringWidth = settings.setRingWidth ? settings.ringWidth : MODULE_RING_WIDTH;
  const double ringGap = settings.setRingGap ? settings.ringGap : MODULE_RING_GAP;
  const std::uint32_t levels = deepest[tree.root] + 1;
  std::vector<Ring> ring(levels);
  ring[0] = Ring{FIRST_RADIUS, ringWidth};
  for (std::uint32_t d = 1; d < levels; ++d) {
    ring[d] = childRing(ring[d - 1], !settings.equalWidth, ringWidth, ringGap);
  }
  auto outer = [&](std::uint32_t d) { return ring[d].radius + ring[d].radiusIncr; };
  // The widest ring from each level outwards.
  std::vector<double> widestFrom(levels + 1, 0);
  for (std::uint32_t d = levels; d-- > 0;) {
    widestFrom[d] = std::max(widestFrom[d + 1], ring[d].radiusIncr);
  }
  std::vector<double> alpha1(n), alpha2(n);
  alpha1[tree.root] = FULL_TURN_START;
  alpha2[tree.root] = FULL_TURN_END;
  for (std::uint32_t p : order) {
    const auto [first, last] = childrenOf(p);
    if (first == last) continue;
    const double deltaAlpha = (alpha2[p] - alpha1[p]) / weight[p];
    double start = alpha1[p];
    for (std::uint32_t j = first; j < last; ++j) {
      const std::uint32_t c = tree.child[j];
      alpha1[c] = start;
      alpha2[c] = start + deltaAlpha * weight[c];
      start += deltaAlpha * weight[c];
    }
  }
  const bool finiteLayout = std::isfinite(outer(levels - 1)) && outer(levels - 1) > 0;
  if (!finiteLayout) {
    out.tree = tree;
    return out;
  }

  // Phase 3: how far the layout surely reaches along each direction, from the
  // first point of each arc (whose angles are the sector's own). The picture
  // fits at least that far from the centre into its width, which bounds its
  // scale.
  double least[DIRECTIONS];
  std::fill(least, least + DIRECTIONS, -std::numeric_limits<double>::infinity());
  for (std::uint32_t k = 0; k < n; ++k) {
    const double r = outer(depth[k]);
    if (!(r > *std::min_element(least, least + DIRECTIONS))) continue;
    for (int d = 0; d < DIRECTIONS; ++d) {
      if (!(r > least[d])) continue;
      least[d] = std::max(
          least[d], outerArcReach(alpha1[k], alpha2[k], r, directionAngle(d)) - POINT_SLACK * r);
    }
  }
  const double reach = *std::max_element(least, least + DIRECTIONS);
  if (!(reach > 0)) {
    out.tree = tree;
    return out;
  }
  const double scale = pictureSize / reach;

  // Phase 4: which subtrees no picture of this size can show. A descendant's
  // angles lie in its ancestor's; its arc is longest on the outermost ring.
  auto surelyHidden = [&](std::uint32_t c) {
    const double r = outer(deepest[c]);
    const double drift = (deepest[c] - depth[c] + 1) * ANGLE_DRIFT_PER_LEVEL;
    const double arc = r * (alpha2[c] - alpha1[c] + drift) + SUM_SLACK * r;
    const double width = widestFrom[depth[c]] + SUM_SLACK * r;
    return !(arc * scale >= MIN_VISIBLE_SECTOR && width * scale >= MIN_VISIBLE_SECTOR);
  };
  enum : unsigned char { REMOVED, KEPT, FOLDED };
  std::vector<unsigned char> state(n, REMOVED);
  state[tree.root] = KEPT;
  for (std::uint32_t p : order) {
    if (state[p] != KEPT) continue;
    const auto [first, last] = childrenOf(p);
    if (first == last) continue;
    bool allHidden = true;
    for (std::uint32_t j = first; j < last && allHidden; ++j)
      allHidden = surelyHidden(tree.child[j]);
    if (allHidden && p != tree.root) {
      state[p] = FOLDED;
      continue;
    }
    for (std::uint32_t j = first; j < last; ++j) {
      const std::uint32_t c = tree.child[j];
      state[c] = surelyHidden(c) ? FOLDED : KEPT;
    }
  }

  // Phase 5: the folded tree, nodes in the order of the shaped tree.
  std::vector<std::uint32_t> renumber(n, NONE);
  std::uint32_t count = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (state[k] == REMOVED) continue;
    renumber[k] = count++;
    out.numbers.push_back(k);
  }
  ShapedTree& t = out.tree;
  t.names.resize(count);
  t.parent.assign(count, NONE);
  t.leafWeight.assign(count, 0);
  t.source.assign(count, NONE);
  t.childBegin.assign(count + 1, 0);
  t.child.reserve(count > 0 ? count - 1 : 0);
  t.root = renumber[tree.root];
  t.totalWeight = tree.totalWeight;
  out.removed = n - count;
  t.foldedNodes = tree.foldedNodes + out.removed;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t m = renumber[k];
    if (m == NONE) continue;
    t.names[m] = tree.names[k];
    t.source[m] = tree.source[k];
    t.parent[m] = tree.parent[k] == NONE ? NONE : renumber[tree.parent[k]];
    const bool leaf = childrenOf(k).first == childrenOf(k).second;
    t.leafWeight[m] = state[k] == FOLDED ? weight[k] : leaf ? tree.leafWeight[k] : 0;
    t.childBegin[m] = static_cast<std::uint32_t>(t.child.size());
    if (state[k] == FOLDED && !leaf) out.leaves.push_back(m);
    if (state[k] != KEPT) continue;
    for (std::uint32_t j = childrenOf(k).first; j < childrenOf(k).second; ++j) {
      t.child.push_back(renumber[tree.child[j]]);
    }
  }
  t.childBegin[count] = static_cast<std::uint32_t>(t.child.size());

  // Phase 6: the folded-away sectors that could reach as far along a
  // direction as the layout surely does: the frame may rest on them.
  const double nearest = *std::min_element(least, least + DIRECTIONS);
  for (std::uint32_t k = 0; k < n; ++k) {
    if (state[k] != REMOVED) continue;
    const double r = outer(depth[k]);
    if (r * (1 + POINT_SLACK) < nearest) continue;
    const double rIn = ring[depth[k]].radius;
    const double drift = depth[k] * ANGLE_DRIFT_PER_LEVEL;
    const double lo = alpha1[k] - drift, hi = alpha2[k] + drift;
    const double c1 = std::cos(lo), s1 = std::sin(lo), c2 = std::cos(hi), s2 = std::sin(hi);
    bool candidate = false;
    for (int d = 0; d < DIRECTIONS && !candidate; ++d) {
      // The largest cosine of the angle to the direction over the sector.
      const double best = reaches(lo, hi, directionAngle(d))
                              ? 1.0
                              : std::max(along(d, 1.0, c1, s1), along(d, 1.0, c2, s2));
      const double most = (best >= 0 ? r : rIn) * best + POINT_SLACK * r;
      candidate = most >= least[d];
    }
    if (!candidate) continue;
    HiddenSector h;
    h.node = k;
    h.depth = depth[k];
    h.weight = weight[k];
    h.alpha1 = alpha1[k];
    h.alpha2 = alpha2[k];
    h.radius = ring[depth[k]].radius;
    h.radiusIncr = ring[depth[k]].radiusIncr;
    h.name = tree.names[k];
    out.hidden.push_back(std::move(h));
  }
  // Each one's nearest ancestor that stays, top-down.
  if (!out.hidden.empty()) {
    std::vector<std::uint32_t> kept(n, NONE);
    for (std::uint32_t k : order) {
      const std::uint32_t p = tree.parent[k];
      kept[k] = state[k] != REMOVED ? renumber[k] : kept[p];
    }
    for (HiddenSector& h : out.hidden) h.keptAncestor = kept[tree.parent[h.node]];
  }
  return out;
}

void foldSceneHints(const FoldedTree& folded, SceneHints& hints) {
  if (folded.numbers.empty()) return;
  auto renumber = [&](auto& byNode) {
    if (byNode.empty()) return;
    std::decay_t<decltype(byNode)> out;
    out.reserve(folded.numbers.size() + folded.hidden.size());
    auto of = [&](std::uint32_t k) {
      return k < byNode.size() ? byNode[k] : typename std::decay_t<decltype(byNode)>::value_type{};
    };
    for (std::uint32_t k : folded.numbers) out.push_back(of(k));
    for (const HiddenSector& h : folded.hidden) out.push_back(of(h.node));
    byNode = std::move(out);
  };
  renumber(hints.kind);
  renumber(hints.note);
  renumber(hints.colourValue);
}

FoldedAway foldedAwayOf(const FoldedTree& folded) {
  FoldedAway away;
  away.nodes = folded.removed - static_cast<std::uint32_t>(folded.hidden.size());
  away.firstPutBack = static_cast<std::uint32_t>(folded.tree.size());
  away.leaves = folded.leaves;
  return away;
}

bool completeFoldedDrawing(const FoldedTree& folded, LaidOutTree& laidOut, std::string& error) {
  Drawing& d = laidOut.drawing;
  if (!folded.numbers.empty()) d.numbers = folded.numbers;
  const std::vector<HiddenSector>& hidden = folded.hidden;
  if (hidden.empty()) return true;
  vlm::Graph* graph = laidOut.graph.get();
  auto* polygons =
      graph == nullptr
          ? nullptr
          : dynamic_cast<vlm::CoordVectorProperty*>(graph->getLocalProperty("viewPolygonCoords"));
  auto* labelPaths =
      graph == nullptr
          ? nullptr
          : dynamic_cast<vlm::CoordVectorProperty*>(graph->getLocalProperty("viewLabelPaths"));
  auto* labelSizes =
      graph == nullptr
          ? nullptr
          : dynamic_cast<vlm::DoubleVectorProperty*>(graph->getLocalProperty("viewLabelPathsSize"));
  auto* layout = graph == nullptr
                     ? nullptr
                     : dynamic_cast<vlm::LayoutProperty*>(graph->getLocalProperty("viewLayout"));
  auto* size = graph == nullptr
                   ? nullptr
                   : dynamic_cast<vlm::SizeProperty*>(graph->getLocalProperty("viewSize"));
  auto* shape = graph == nullptr
                    ? nullptr
                    : dynamic_cast<vlm::IntegerProperty*>(graph->getLocalProperty("viewShape"));
  if (polygons == nullptr || labelPaths == nullptr || labelSizes == nullptr || layout == nullptr ||
      size == nullptr || shape == nullptr) {
    error = "the drawing lacks the layout's view properties";
    return false;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  if (d.graphNodes.size() < n) {
    for (std::uint32_t k = static_cast<std::uint32_t>(d.graphNodes.size()); k < n; ++k) {
      d.graphNodes.push_back(vlm::node(k));
    }
  }

  halvane::kernel::SectorBuffers sector;
  std::vector<vlm::Coord> points;
  for (const HiddenSector& h : hidden) {
    const vlm::node v = graph->addNode();
    halvane::kernel::computeSector(h.alpha1, h.alpha2, h.radius, h.radiusIncr, sector);
    auto coords = [&](const float* f, unsigned int count) {
      points.clear();
      for (unsigned int i = 0; i < count; ++i)
        points.emplace_back(f[3 * i], f[3 * i + 1], f[3 * i + 2]);
      return points;
    };
    labelPaths->setNodeValue(v, coords(sector.labelPath, sector.labelPoints));
    labelSizes->setNodeValue(
        v, std::vector<double>(sector.labelHeights, sector.labelHeights + sector.labelPoints));
    polygons->setNodeValue(v, coords(sector.polygon, halvane::kernel::POLYGON_POINTS));
    // The box as the layout's last pass stores it.
    const float* lo = sector.polygonMin;
    const float* hi = sector.polygonMax;
    const float sum[3] = {hi[0] + lo[0], hi[1] + lo[1], hi[2] + lo[2]};
    layout->setNodeValue(v, vlm::Coord(sum[0] / 2.0f, sum[1] / 2.0f, sum[2] / 2.0f));
    size->setNodeValue(v, vlm::Size(hi[0] - lo[0], hi[1] - lo[1], 1.0f));
    shape->setNodeValue(v, POLYGON_SHAPE);
    if (laidOut.weights != nullptr) laidOut.weights->setNodeValue(v, h.weight);

    const std::uint32_t above = h.keptAncestor < n ? h.keptAncestor : d.root;
    d.names.push_back(h.name);
    d.parent.push_back(above);
    d.depth.push_back(h.depth);
    d.weight.push_back(h.weight);
    d.branch.push_back(above < d.branch.size() ? d.branch[above] : Drawing::NO_PARENT);
    d.graphNodes.push_back(v);
    if (!d.numbers.empty()) d.numbers.push_back(h.node);
  }
  return true;
}

}  // namespace hv
