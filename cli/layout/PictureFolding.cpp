#include "layout/PictureFolding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#include <velmora/CoordVectorProperty.h>
#include <velmora/DoubleProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/IntegerProperty.h>
#include <velmora/LayoutProperty.h>
#include <velmora/SizeProperty.h>

#include "base/Threads.h"
#include "draw/Scene.h"
#include "halvane/SectorKernel.h"
#include "layout/Visibility.h"
#include "rules/LayoutRules.h"
#include "rules/NodeSectors.h"
#include "rules/RingSchedule.h"
#include "rules/SectorMeasures.h"
#include "velmora/Prefetch.h"

namespace hv {

namespace {

constexpr std::uint32_t NONE = ShapedTree::NO_PARENT;

using halvane::PI;
// How many places ahead a walk asks for the memory it will touch.
constexpr std::size_t PREFETCH_AHEAD = 16;

// A stored point is rounded to float (and the layout's fast route may differ
// from the exact value by one more unit in the last place): a coordinate is
// off by less than this share of its radius. Measures summed over an outline
// of 50 such points are off by less than SUM_SLACK of the radius.
constexpr double POINT_SLACK = 1e-6;
constexpr double SUM_SLACK = 1e-5;
// How far a sector's angles may drift, per level below an ancestor, from the
// ancestor's range through the rounding of each level's sums.
constexpr double ANGLE_DRIFT_PER_LEVEL = 4e-15;
// A sum of two squares is within this share of the square of the length
// that std::hypot gives.
constexpr double SQUARE_SLACK = 1e-12;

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

// The last point of the outline of the sector [alpha1, alpha2] of the ring
// from `radius`, `radiusIncr` wide, as the layout stores it, lies on the
// outer arc (radius + radiusIncr) at the angle the layout reaches from alpha2
// by repeated subtraction of its arc step; each coordinate is the C
// library's cosine or sine of it times that radius, rounded once to float
// (halvane/SectorKernel.h). The picture's frame is the farthest of these
// from the centre. This takes `angle` (alpha2) and `step` (the arc step) of
// a sector to that angle.
constexpr std::size_t OUTLINE_BLOCK = CIRCLE_BLOCK;
constexpr unsigned int OUTLINE_STEPS =
    halvane::kernel::POLYGON_POINTS - halvane::kernel::ARC_POINTS - 1;
double lastOutlineAngle(double angle, double step) {
  for (unsigned int i = 0; i < OUTLINE_STEPS; ++i) angle -= step;
  return angle;
}
// The same in one subtraction, for OUTLINE_BLOCK sectors side by side: off
// by less than LAST_ANGLE_SLACK, each of the steps rounding by half a unit
// in the last place of an angle below 5 in size (4.5e-16) at most.
constexpr double LAST_ANGLE_SLACK = 3e-14;
void nearLastOutlineAngles(double (&angle)[OUTLINE_BLOCK], const double (&step)[OUTLINE_BLOCK]) {
  for (std::size_t j = 0; j < OUTLINE_BLOCK; ++j) angle[j] -= OUTLINE_STEPS * step[j];
}

constexpr double ANGLE_MARGIN = 1e-12;
constexpr double COSINE_SLACK = 1e-12;

// At least outerArcReach(alpha1, alpha2, r, theta), without a sine: r times
// a bound of the cosine of the angle from theta to the nearest point of the
// arc's range (the arc's angles lie within ANGLE_MARGIN of it), on any turn.
// cos x <= 1 - x^2 / 2 + x^4 / 24 for every x; the cosine of the C library
// is within far less than COSINE_SLACK of the true one.
double outerArcReachBound(double alpha1, double alpha2, double r, double theta) {
  const double lo = alpha1 - ANGLE_MARGIN, hi = alpha2 + ANGLE_MARGIN;
  double nearest = std::numeric_limits<double>::infinity();
  for (int turn = -1; turn <= 1; ++turn) {
    const double a = theta + turn * 2 * PI;
    nearest = std::min(nearest, a < lo ? lo - a : a > hi ? a - hi : 0.0);
  }
  const double x2 = nearest * nearest;
  const double cosine = std::min(1.0, 1 - x2 / 2 + x2 * x2 / 24) + COSINE_SLACK;
  return std::fabs(r) * cosine;
}

// A level of the walk from the root is cut into parts for the cores from
// this many places on; at most this many threads walk it.
constexpr std::size_t PARALLEL_LEVEL = std::size_t{1} << 16;
constexpr unsigned MAX_WALK_THREADS = 16;
// Work that looks at every place of the tree on its own takes a core for
// at least this many places.
constexpr std::size_t PLACES_PER_THREAD = std::size_t{1} << 14;
// The reach of the outermost places, looked at first on one core, is
// worked out on this share of the places per core that looks at the rest.
constexpr std::uint32_t OUTER_PART_SHARE = 4;

}  // namespace

namespace {

// pi / 2 in two parts: the first of 33 bits, so that its product with a
// whole number below 2^20 is exact, and the rest.
constexpr double HALF_PI_HIGH = 1.57079632673412561417e+00;
constexpr double HALF_PI_LOW = 6.07710050650619224932e-11;
// Adding this and taking it away again rounds a double below 2^51 in size
// to a whole number, the nearest (as the default rounding does).
constexpr double ROUNDING_SHIFT = 6755399441055744.0;  // 1.5 * 2^52
// The angles that the series below take: their reduction to a quarter turn
// is then off by less than 1e-15.
constexpr double SERIES_ANGLES = 64;
// The most that an angle may be off for the series to settle its point.
constexpr double SERIES_ANGLE_SLACK = 1e-9;
// How far the cosine and sine below may be from the C library's: the
// library's are within one unit in the last place of the true ones (below
// 2.3e-16); the reduction is off by less than 1e-15 and the series by less
// than 1e-19 on a quarter turn, and their sums round by less than 1e-15.
constexpr double SERIES_SLACK = 1e-14;

}  // namespace

unsigned roundedCirclePoints(const double* radius, const double* angle, double angleSlack, float* x,
                             float* y) {
  // Side by side for every point: the angle less its nearest multiple of
  // pi / 2, the Taylor series of its cosine and sine to the 18th and 17th
  // powers, and the turn's quarter, which swaps and signs them.
  double cosine[CIRCLE_BLOCK], sine[CIRCLE_BLOCK];
  for (std::size_t j = 0; j < CIRCLE_BLOCK; ++j) {
    const double a = angle[j];
    const double k = (a * (2 / PI) + ROUNDING_SHIFT) - ROUNDING_SHIFT;
    const double r = (a - k * HALF_PI_HIGH) - k * HALF_PI_LOW;
    const double z = r * r;
    const double c =
        1 +
        z * (-1 / 2.0 +
             z * (1 / 24.0 +
                  z * (-1 / 720.0 +
                       z * (1 / 40320.0 + z * (-1 / 3628800.0 +
                                               z * (1 / 479001600.0 +
                                                    z * (-1 / 87178291200.0 +
                                                         z * (1 / 20922789888000.0 +
                                                              z * (-1 / 6402373705728000.0)))))))));
    const double s =
        r * (1 + z * (-1 / 6.0 +
                      z * (1 / 120.0 + z * (-1 / 5040.0 +
                                            z * (1 / 362880.0 +
                                                 z * (-1 / 39916800.0 +
                                                      z * (1 / 6227020800.0 +
                                                           z * (-1 / 1307674368000.0 +
                                                                z * (1 / 355687428096000.0)))))))));
    const int quarter = static_cast<int>(std::fabs(a) <= SERIES_ANGLES ? k : 0) & 3;
    cosine[j] = quarter == 0 ? c : quarter == 1 ? -s : quarter == 2 ? -c : s;
    sine[j] = quarter == 0 ? s : quarter == 1 ? c : quarter == 2 ? -s : -c;
  }
  // A coordinate whose every value within the slacks rounds to one float is
  // that float (a cosine or sine moves by no more than its angle); the
  // others, very few, are left in doubt.
  unsigned doubtful = 0;
  for (std::size_t j = 0; j < CIRCLE_BLOCK; ++j) {
    const double px = radius[j] * cosine[j], py = radius[j] * sine[j];
    const double slack = std::fabs(radius[j]) * (SERIES_SLACK + 2 * angleSlack);
    x[j] = static_cast<float>(px);
    y[j] = static_cast<float>(py);
    const bool sure = std::fabs(angle[j]) <= SERIES_ANGLES && angleSlack < SERIES_ANGLE_SLACK &&
                      static_cast<float>(px - slack) == static_cast<float>(px + slack) &&
                      static_cast<float>(py - slack) == static_cast<float>(py + slack);
    if (!sure) doubtful |= 1u << j;
  }
  return doubtful;
}

std::uint32_t legibleLevels(const std::vector<halvane::Ring>& rings, double pictureSize) {
  const double radius = chartRadius(pictureSize);
  std::uint32_t levels = 0;
  for (std::uint32_t d = 0; d < rings.size(); ++d) {
    const double outer = rings[d].radius + rings[d].radiusIncr;
    if (!(outer > 0) || !(rings[d].radiusIncr * radius / outer >= LEGIBLE_RING_WIDTH)) break;
    levels = d + 1;
  }
  return std::max<std::uint32_t>(levels, 1);
}

namespace {

template <typename T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// The walk of `tree` from its root into `walk` (walkTree), the folding's
// first phase. \pre tree.root < tree.size().
void walkPlaces(const ShapedTree& tree, TreeWalk& walk) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  auto& order = walk.order;
  auto& first = walk.first;
  auto& weight = walk.weight;
  std::vector<std::size_t>& levelStart = walk.levelStart;
  order.assign(1, tree.root);
  const unsigned cores = std::min(usableCores(), MAX_WALK_THREADS);
  order.reserve(n);
  first.reserve(std::size_t{n} + 1);
  weight.reserve(n);
  // A level at a time: the next level's places are the children of this
  // one's in order. A wide level is cut into parts, each on a core of its
  // own: a part counts its children, then writes them from where those of
  // the parts before it end. Nothing is added up, so the places are the
  // same however many parts there are.
  std::vector<std::size_t> offset;
  for (std::size_t levelBegin = 0, levelEnd = 1; levelBegin < levelEnd;) {
    const std::size_t size = levelEnd - levelBegin;
    const unsigned parts = size >= PARALLEL_LEVEL ? cores : 1;
    auto partBegin = [&](unsigned p) { return levelBegin + size * p / parts; };
    offset.assign(parts + 1, 0);
    first.resize(levelEnd);
    weight.resize(levelEnd);
    // The first pass keeps where each node's children lie in the tree: their
    // first in `first`, the end of them in `weight` (a whole number below
    // 2^32, exact in a double), until the second puts the places there.
    onThreads(parts, [&](unsigned p) {
      std::size_t children = 0;
      const std::size_t end = partBegin(p + 1);
      for (std::size_t q = partBegin(p); q < end; ++q) {
        // The nodes of a big tree lie all over memory: what the walk reads
        // of a node a few places on is asked for now.
        if (q + PREFETCH_AHEAD < end) {
          vlm::detail::prefetchLine(&tree.childBegin[order[q + PREFETCH_AHEAD]]);
        }
        const std::uint32_t k = order[q];
        const std::uint32_t begin = tree.childBegin[k], stop = tree.childBegin[k + 1];
        first[q] = begin;
        weight[q] = stop;
        children += stop - begin;
      }
      offset[p + 1] = children;
    });
    offset[0] = levelEnd;
    for (unsigned p = 0; p < parts; ++p) offset[p + 1] += offset[p];
    const std::size_t next = offset[parts];
    order.resize(next);
    onThreads(parts, [&](unsigned p) {
      std::size_t at = offset[p];
      const std::size_t end = partBegin(p + 1);
      for (std::size_t q = partBegin(p); q < end; ++q) {
        if (q + PREFETCH_AHEAD < end) {
          const std::size_t ahead = q + PREFETCH_AHEAD;
          if (first[ahead] == static_cast<std::uint32_t>(weight[ahead])) {
            vlm::detail::prefetchLine(&tree.leafWeight[order[ahead]]);
          } else {
            vlm::detail::prefetchLine(&tree.child[first[ahead]]);
          }
        }
        const std::uint32_t begin = first[q], stop = static_cast<std::uint32_t>(weight[q]);
        first[q] = static_cast<std::uint32_t>(at);
        weight[q] = begin < stop ? 0.0 : tree.leafWeight[order[q]];
        for (std::uint32_t j = begin; j < stop; ++j) order[at++] = tree.child[j];
      }
    });
    levelStart.push_back(levelBegin);
    levelBegin = levelEnd;
    levelEnd = next;
  }
  levelStart.push_back(order.size());
  first.push_back(static_cast<std::uint32_t>(order.size()));
}

// The folding of `tree`; with `owned` (then `tree` itself), the parts of it
// that the rest no longer reads are freed as soon as that is so, and what the
// folded tree keeps of it is moved, not copied.
FoldedTree fold(const ShapedTree& tree, ShapedTree* owned, const LayoutSettings& settings,
                double pictureSize, bool cutDeep, TreeWalk* given) {
  FoldedTree out;
  TreeWalk own;
  TreeWalk& walk = given != nullptr ? *given : own;
  // Whether the tree's links and leaf weights were freed; the places then
  // hold them (see `whole`).
  bool released = false;
  // The walk's places (walkTree): by place, its node, its children's
  // places, and a leaf's weight as the tree gives it, read while the walk is
  // at the node (subtreeWeight raises it to the minimum); an inner node's
  // subtree weight, added up below.
  auto& order = walk.order;
  auto& first = walk.first;
  auto& weight = walk.weight;
  std::vector<std::size_t>& levelStart = walk.levelStart;
  // A tree that is not folded is the result as it is: one whose links were
  // freed gets them back from the places, where each node's children are
  // those of its place, in order, and a leaf's weight is the tree's.
  auto whole = [&]() {
    if (owned == nullptr) {
      out.tree = tree;
      return std::move(out);
    }
    if (released) {
      ShapedTree& t = *owned;
      const std::size_t count = order.size();
      t.parent.assign(count, NONE);
      t.leafWeight.assign(count, 0.0);
      t.childBegin.assign(count + 1, 0);
      for (std::size_t q = 0; q < count; ++q) t.childBegin[order[q] + 1] = first[q + 1] - first[q];
      for (std::size_t k = 0; k < count; ++k) t.childBegin[k + 1] += t.childBegin[k];
      t.child.resize(count - 1);
      for (std::size_t q = 0; q < count; ++q) {
        const std::uint32_t k = order[q];
        if (first[q] == first[q + 1]) t.leafWeight[k] = weight[q];
        for (std::uint32_t c = first[q]; c < first[q + 1]; ++c) {
          t.child[t.childBegin[k] + (c - first[q])] = order[c];
          t.parent[order[c]] = k;
        }
      }
    }
    out.tree = std::move(*owned);
    return std::move(out);
  };
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  if (n == 0 || tree.root >= n || !(pictureSize > 0) || !std::isfinite(pictureSize)) {
    return whole();
  }

  // A tree handed over whose children's lists are packed in node order and
  // whose inner nodes weigh 0 gets its links and leaf weights back from the
  // places of the walk below if need be (`whole`): its parents, which the
  // folding never reads, are freed before the walk, the rest after it.
  auto packed = [&]() {
    return tree.childBegin.size() == n + 1 && tree.childBegin[0] == 0 &&
           tree.childBegin[n] == n - 1 && tree.child.size() == n - 1 && tree.parent.size() == n &&
           tree.leafWeight.size() == n;
  };
  // Whether every inner node weighs +0, looked at front to back in parts.
  auto innerNodesWeighNothing = [&]() {
    const unsigned parts = std::min(threadsFor(n, PLACES_PER_THREAD), MAX_WALK_THREADS);
    std::vector<unsigned char> weighs(parts, 0);
    onThreads(parts, [&](unsigned p) {
      const std::uint32_t end = static_cast<std::uint32_t>(std::uint64_t{n} * (p + 1) / parts);
      for (std::uint32_t k = static_cast<std::uint32_t>(std::uint64_t{n} * p / parts); k < end;
           ++k) {
        const double w = tree.leafWeight[k];
        if (tree.childBegin[k] != tree.childBegin[k + 1] && !(w == 0 && !std::signbit(w))) {
          weighs[p] = 1;
          return;
        }
      }
    });
    return std::all_of(weighs.begin(), weighs.end(), [](unsigned char w) { return w == 0; });
  };
  const bool freeable = owned != nullptr && packed() && innerNodesWeighNothing();
  if (freeable) release(owned->parent);

  // Phase 1: the nodes top-down. Everything below is worked out by place in
  // this order, where each node's children take consecutive places, so that
  // the passes over the tree read and write memory front to back.
  if (walk.order.empty()) walkPlaces(tree, walk);
  const unsigned cores = std::min(usableCores(), MAX_WALK_THREADS);
  // Work on the places of level d, in parts on the cores for a wide level:
  // each place's values depend only on those of the level below or above.
  auto byLevel = [&](std::size_t d, const auto& work) {
    const std::size_t begin = levelStart[d], size = levelStart[d + 1] - begin;
    const unsigned parts = size >= PARALLEL_LEVEL ? cores : 1;
    onThreads(parts, [&](unsigned p) {
      const std::size_t end = begin + size * (p + 1) / parts;
      for (std::size_t q = begin + size * p / parts; q < end; ++q)
        work(static_cast<std::uint32_t>(q));
    });
  };
  const std::uint32_t places = static_cast<std::uint32_t>(order.size());
  auto isLeaf = [&](std::uint32_t q) { return first[q] == first[q + 1]; };
  // The walk was the last to read the tree's links and leaf weights: the
  // places hold them all, and the parents went before it (see `freeable`).
  if (freeable && places == n) {
    release(owned->childBegin);
    release(owned->child);
    release(owned->leafWeight);
    released = true;
  } else if (freeable) {
    // Not a tree after all: its parents come back from its children's lists.
    owned->parent.assign(n, NONE);
    for (std::uint32_t k = 0; k < n; ++k) {
      for (std::uint32_t j = tree.childBegin[k]; j < tree.childBegin[k + 1]; ++j)
        owned->parent[tree.child[j]] = k;
    }
  }
  // The level of place q: the places of level d are levelStart[d] ..
  // levelStart[d + 1]. O(log levels).
  auto levelOf = [&](std::uint32_t q) {
    return static_cast<std::uint32_t>(
        std::upper_bound(levelStart.begin(), levelStart.end(), std::size_t{q}) -
        levelStart.begin() - 1);
  };
  // A place's subtree weight as the layout's weight pass takes it: a leaf's
  // raised to the minimum.
  auto subtreeWeight = [&](std::uint32_t q) {
    const double w = weight[q];
    return !isLeaf(q) || w >= halvane::MIN_LEAF_WEIGHT ? w : halvane::MIN_LEAF_WEIGHT;
  };

  // Phase 2: each subtree's weight as the layout's weight pass adds it up:
  // leaves raised to the minimum, children in drawing order, from 0. The
  // same pass keeps the deepest level each subtree reaches while levels fit
  // a byte, so that the folding below need not walk down to it.
  std::unique_ptr<std::uint8_t[]> deepest;
  // What the folding makes of each place (see phase 5), set to nothing yet
  // by the core that walks the place (a leaf's parent's, for a leaf).
  std::unique_ptr<unsigned char[]> state(new unsigned char[places]);
  if (levelStart.size() - 1 <= std::size_t{UINT8_MAX} + 1) deepest.reset(new std::uint8_t[places]);
  // A walk given by the caller gets the nodes of each subtree too.
  std::uint32_t* const nodes =
      given != nullptr ? (walk.nodes.reset(new std::uint32_t[places]), walk.nodes.get()) : nullptr;
  // A leaf is set up by the core that walks its parent, so that the deepest
  // level, all leaves, takes no pass of its own.
  auto setLeaf = [&](std::uint32_t q, std::size_t d) {
    state[q] = 0;
    if (deepest) deepest[q] = static_cast<std::uint8_t>(d);
    if (nodes != nullptr) nodes[q] = 1;
  };
  if (isLeaf(0)) setLeaf(0, 0);
  for (std::size_t d = levelStart.size() - 2; d-- > 0;) {
    byLevel(d, [&](std::uint32_t q) {
      if (isLeaf(q)) return;
      std::uint8_t deep = static_cast<std::uint8_t>(d);
      state[q] = 0;
      double sum = 0.0;
      std::uint32_t below = 1;
      for (std::uint32_t c = first[q]; c < first[q + 1]; ++c) {
        if (isLeaf(c)) setLeaf(c, d + 1);
        sum += subtreeWeight(c);
        if (deepest) deep = std::max(deep, deepest[c]);
        if (nodes != nullptr) below += nodes[c];
      }
      weight[q] = sum;
      if (deepest) deepest[q] = deep;
      if (nodes != nullptr) nodes[q] = below;
    });
  }
  walk.summed = true;

  // Phase 3: the rings, and every node's angles, with the layout's operations.
  // The angles are written before they are read, each place by the core that
  // works on it, which then also takes the kernel's zeroing of their fresh
  // pages.
  const double ringWidth = ringWidthOf(settings);
  const double ringGap = ringGapOf(settings);
  const std::uint32_t treeLevels = static_cast<std::uint32_t>(levelStart.size() - 1);
  const std::vector<halvane::Ring> ring =
      halvane::ringSchedule(treeLevels, !settings.equalWidth, ringWidth, ringGap);
  // A tree too deep for its outermost ring to be legible on a picture that
  // holds it all is drawn down to the levels that are, framed on them; the
  // levels below are cut off as --max-depth would fold them.
  const std::uint32_t levels = cutDeep ? legibleLevels(ring, pictureSize) : treeLevels;
  auto outer = [&](std::uint32_t d) { return ring[d].radius + ring[d].radiusIncr; };
  if (!(outer(levels - 1) > 0) || !std::isfinite(outer(levels - 1))) return whole();
  out.treeLevels = treeLevels;
  if (levels < treeLevels) out.shownLevels = levels;
  // The widest ring from each level outwards.
  std::vector<double> widestFrom(levels + 1, 0);
  for (std::uint32_t d = levels; d-- > 0;) {
    widestFrom[d] = std::max(widestFrom[d + 1], ring[d].radiusIncr);
  }
  std::unique_ptr<double[]> alpha1(new double[places]), alpha2(new double[places]);
  alpha1[0] = halvane::FULL_TURN_START;
  alpha2[0] = halvane::FULL_TURN_END;
  // The deepest level's places are all leaves.
  for (std::size_t d = 0; d + 2 < levelStart.size(); ++d) {
    byLevel(d, [&](std::uint32_t q) {
      if (isLeaf(q)) return;
      const std::uint32_t begin = first[q];
      // Only the angles are kept: the rings go by depth.
      halvane::shareSector(
          halvane::NodeSector{alpha1[q], alpha2[q], 0, 0}, weight[q], ring[d + 1],
          first[q + 1] - begin,
          [&](std::size_t i) { return subtreeWeight(static_cast<std::uint32_t>(begin + i)); },
          [&](std::size_t i, const halvane::NodeSector& s) {
            alpha1[begin + i] = s.alpha1;
            alpha2[begin + i] = s.alpha2;
          });
    });
  }

  // Phase 4: how far the layout surely reaches along each direction, from
  // the point of each outer arc nearest to it. The picture fits at least
  // that far from the centre into its width, which bounds its scale.
  double least[DIRECTIONS];
  std::fill(least, least + DIRECTIONS, -std::numeric_limits<double>::infinity());
  // First the reach of the outermost sector on the way from the root towards
  // each direction (the child nearest to it at each level), so that nearly
  // every other sector is then passed over on a bound that costs no sine:
  // the result is the largest reach of all.
  for (int d = 0; d < DIRECTIONS; ++d) {
    const double theta = directionAngle(d);
    std::uint32_t q = 0, depth = 0;
    for (; !isLeaf(q) && depth + 1 < levels; ++depth) {
      std::uint32_t nearestChild = first[q];
      double most = -std::numeric_limits<double>::infinity();
      for (std::uint32_t c = first[q]; c < first[q + 1]; ++c) {
        const double bound = outerArcReachBound(alpha1[c], alpha2[c], 1.0, theta);
        if (bound > most) most = bound, nearestChild = c;
      }
      q = nearestChild;
    }
    const double r = outer(depth);
    least[d] = outerArcReach(alpha1[q], alpha2[q], r, theta) - POINT_SLACK * r;
  }
  // A sector whose range lies farther than `far` from every direction cannot
  // add to `least`: its bound (outerArcReachBound) is at most the outermost
  // ring's at that distance, which passes none of them. The bound falls as
  // the distance grows from 0 to FALLING_UNTIL and stays below its value
  // there up to pi, the farthest a direction can be; with every reach
  // positive, a smaller ring's bound is smaller too.
  double far = std::numeric_limits<double>::infinity();
  {
    const double r = outer(levels - 1);
    auto passedOver = [&](double angle) {
      const double bound = outerArcReachBound(0, 0, r, angle) - POINT_SLACK * r;
      return std::all_of(least, least + DIRECTIONS, [&](double l) { return bound <= l; });
    };
    constexpr double FALLING_UNTIL = 1.2;
    const bool positive = std::all_of(least, least + DIRECTIONS, [](double l) { return l > 0; });
    if (positive && passedOver(FALLING_UNTIL)) {
      double lo = 0, hi = FALLING_UNTIL;
      for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (passedOver(mid) ? hi : lo) = mid;
      }
      far = hi;
    }
  }
  // The places of the levels drawn, in parts on the cores for a big tree:
  // the outermost part first, whose reaches let the others pass over most
  // of their places, then the others side by side, each from those reaches.
  // A place is passed over only when it cannot reach farther than what its
  // part already has, so the largest of all parts is the largest of all
  // places, however the places are cut.
  const std::uint32_t shown = static_cast<std::uint32_t>(levelStart[levels]);
  const unsigned parts = std::min(threadsFor(shown, PLACES_PER_THREAD), MAX_WALK_THREADS);
  auto partBegin = [&](unsigned p) {
    return static_cast<std::uint32_t>(std::uint64_t{shown} * p / parts);
  };
  using Reaches = std::array<double, DIRECTIONS>;
  // The largest reaches of `most` and of places [begin, end).
  auto farthestReaches = [&](std::uint32_t begin, std::uint32_t end, Reaches most) {
    if (begin == end) return most;
    // From the outermost places in: the farthest reaches come first, and
    // then pass over more of the rest.
    for (std::uint32_t level = levelOf(end - 1), q = end; q-- > begin;) {
      while (q < levelStart[level]) --level;
      const double r = outer(level);
      if (!(r > *std::min_element(most.begin(), most.end()))) continue;
      // Its angular distance to the nearest direction, a multiple of pi/2.
      const double turns = (alpha1[q] + alpha2[q]) / PI;
      const double offset =
          std::fabs(turns - std::nearbyint(turns)) * (PI / 2) - (alpha2[q] - alpha1[q]) / 2;
      if (offset > far + ANGLE_MARGIN) continue;
      for (int d = 0; d < DIRECTIONS; ++d) {
        if (!(r > most[d])) continue;
        const double theta = directionAngle(d);
        if (!(outerArcReachBound(alpha1[q], alpha2[q], r, theta) - POINT_SLACK * r > most[d]))
          continue;
        most[d] =
            std::max(most[d], outerArcReach(alpha1[q], alpha2[q], r, theta) - POINT_SLACK * r);
      }
    }
    return most;
  };
  // The outermost part is a small share of the places, so that the cores
  // share out nearly all of them.
  const std::uint32_t outerBegin =
      parts > 1 ? shown - shown / (OUTER_PART_SHARE * parts) : partBegin(parts - 1);
  Reaches outerPart;
  std::copy(least, least + DIRECTIONS, outerPart.begin());
  outerPart = farthestReaches(outerBegin, shown, outerPart);
  std::vector<Reaches> partLeast(parts > 1 ? parts : 0);
  if (parts > 1) {
    onThreads(parts, [&](unsigned p) {
      const std::uint32_t begin = static_cast<std::uint32_t>(std::uint64_t{outerBegin} * p / parts);
      const std::uint32_t end =
          static_cast<std::uint32_t>(std::uint64_t{outerBegin} * (p + 1) / parts);
      partLeast[p] = farthestReaches(begin, end, outerPart);
    });
  }
  std::copy(outerPart.begin(), outerPart.end(), least);
  for (const Reaches& most : partLeast) {
    for (int d = 0; d < DIRECTIONS; ++d) least[d] = std::max(least[d], most[d]);
  }
  const double reach = *std::max_element(least, least + DIRECTIONS);
  if (!(reach > 0)) return whole();
  const double scale = pictureSize / reach;

  // Phase 5: which subtrees no picture of this size can show. A descendant's
  // angles lie in its ancestor's; its arc is longest on the outermost ring.
  // The deepest level drawn that the subtree of place c, on level `level`,
  // reaches: its places on each level lie side by side, from the first child
  // of its first place on the level above to that of the place after its
  // last. O(its levels); the subtrees asked about are disjoint, so O(n) in all.
  // Kept from the weight pass when levels fit a byte: O(1).
  auto deepestOf = [&](std::uint32_t c, std::uint32_t level) {
    if (deepest) return std::min<std::uint32_t>(deepest[c], levels - 1);
    std::uint32_t lo = c, hi = c + 1, deep = level;
    while (deep + 1 < levels) {
      lo = first[lo];
      hi = first[hi];
      if (lo == hi) break;
      ++deep;
    }
    return deep;
  };
  // Place c lies on level `level`.
  auto surelyHidden = [&](std::uint32_t c, std::uint32_t level) {
    const std::uint32_t deepest = deepestOf(c, level);
    const double r = outer(deepest);
    const double drift = (deepest - level + 1) * ANGLE_DRIFT_PER_LEVEL;
    const double arc = r * (alpha2[c] - alpha1[c] + drift) + SUM_SLACK * r;
    const double width = widestFrom[level] + SUM_SLACK * r;
    return !(arc * scale >= MIN_VISIBLE_SECTOR && width * scale >= MIN_VISIBLE_SECTOR);
  };
  // FOLDED: a leaf of its subtree's weight; CUT: the node on the last level
  // shown, its subtree cut off below it; LEFT_OUT: a child too small to see
  // of a node that stays, left out with its subtree. Merging such children
  // into one leaf would change the additions that place their siblings, so
  // they are left out and the siblings take their exact sectors back after
  // the layout. The root's children all stay, as leaves if need be: the
  // legend lists them.
  enum : unsigned char { REMOVED, KEPT, FOLDED, CUT, LEFT_OUT };
  static_assert(REMOVED == 0, "the weight pass leaves every place REMOVED");
  auto inTree = [&](std::uint32_t q) {
    return state[q] == KEPT || state[q] == FOLDED || state[q] == CUT;
  };
  state[0] = KEPT;
  // The root's children that the legend lists stay, and so do its own parts;
  // of the rest it needs their count and their weight, summed as it sums them:
  // heaviest first by reported weight, ties in node order.
  std::vector<unsigned char> listed(first[1] - first[0], 1);
  {
    auto reportedOf = [&](std::uint32_t c) {
      const std::uint32_t k = order[c];
      return k < tree.reportedWeight.size() && !std::isnan(tree.reportedWeight[k])
                 ? tree.reportedWeight[k]
                 : subtreeWeight(c);
    };
    std::vector<std::uint32_t> branches;
    for (std::uint32_t c = first[0]; c < first[1]; ++c) {
      const std::uint32_t k = order[c];
      if (!(k < tree.filler.size() && tree.filler[k])) branches.push_back(c);
    }
    if (branches.size() > LEGEND_ROWS) {
      std::sort(branches.begin(), branches.end(),
                [&](std::uint32_t a, std::uint32_t b) { return order[a] < order[b]; });
      std::stable_sort(branches.begin(), branches.end(), [&](std::uint32_t a, std::uint32_t b) {
        return reportedOf(a) > reportedOf(b);
      });
      double rest = 0;
      for (std::size_t i = LEGEND_ROWS - 1; i < branches.size(); ++i) {
        rest += reportedOf(branches[i]);
        listed[branches[i] - first[0]] = 0;
      }
      out.legendRest = LegendRest{static_cast<std::uint32_t>(branches.size()), rest};
    }
  }
  // The places in the folded tree, in order: a node's children come after
  // every place of its level, so that the list grows in place order, and
  // the nodes that stay are looked at in that order without a walk over all.
  std::vector<std::uint32_t> inTreePlaces{0};
  std::vector<unsigned char> hidden;
  for (std::size_t i = 0; i < inTreePlaces.size(); ++i) {
    const std::uint32_t q = inTreePlaces[i];
    if (state[q] != KEPT || isLeaf(q)) continue;
    const std::uint32_t below = levelOf(q) + 1;
    if (below == levels) {
      state[q] = CUT;
      continue;
    }
    // Whether each child is surely hidden, up to the first that is not.
    hidden.clear();
    for (std::uint32_t c = first[q]; c < first[q + 1]; ++c) {
      hidden.push_back(surelyHidden(c, below) ? 1 : 0);
      if (!hidden.back()) break;
    }
    if (hidden.back() && q != 0) {
      state[q] = FOLDED;
      continue;
    }
    for (std::uint32_t c = first[q]; c < first[q + 1]; ++c) {
      const std::uint32_t i = c - first[q];
      const bool hiddenChild = i < hidden.size() ? hidden[i] != 0 : surelyHidden(c, below);
      state[c] = !hiddenChild ? KEPT : q == 0 && listed[c - first[0]] ? FOLDED : LEFT_OUT;
      if (state[c] != LEFT_OUT) inTreePlaces.push_back(c);
    }
  }
  deepest.reset();
  bool rootLeftOut = false;
  for (std::uint32_t c = first[0]; c < first[1]; ++c) rootLeftOut |= state[c] == LEFT_OUT;
  if (rootLeftOut) {
    for (std::uint32_t c = first[0]; c < first[1]; ++c) {
      if (state[c] != LEFT_OUT) out.branches.push_back(c - first[0]);
    }
  } else {
    out.legendRest = LegendRest{};
  }

  // Phase 6: the folded tree, its nodes in the order of the shaped tree.
  // The nodes that stay are few beside the tree: they are sorted by node,
  // and found among them by a binary search.
  std::vector<std::uint64_t> kept;  // node << 32 | place
  kept.reserve(inTreePlaces.size());
  for (std::uint32_t q : inTreePlaces)
    kept.push_back(static_cast<std::uint64_t>(order[q]) << 32 | q);
  std::sort(kept.begin(), kept.end());
  const std::uint32_t count = static_cast<std::uint32_t>(kept.size());
  out.numbers.reserve(count);
  for (std::uint64_t e : kept) out.numbers.push_back(static_cast<std::uint32_t>(e >> 32));
  // Node k's number in the folded tree, NONE when it does not stay.
  auto renumber = [&](std::uint32_t k) {
    const auto at = std::lower_bound(out.numbers.begin(), out.numbers.end(), k);
    return at != out.numbers.end() && *at == k
               ? static_cast<std::uint32_t>(at - out.numbers.begin())
               : NONE;
  };
  ShapedTree& t = out.tree;
  t.names.resize(count);
  t.parent.assign(count, NONE);
  t.leafWeight.assign(count, 0);
  t.source.assign(count, NONE);
  t.filler.assign(count, 0);
  t.reportedWeight.assign(count, NAN);
  t.childBegin.assign(count + 1, 0);
  t.child.reserve(count > 0 ? count - 1 : 0);
  t.root = renumber(tree.root);
  out.sectors.resize(count);
  out.weights.resize(count);
  t.totalWeight = tree.totalWeight;
  out.removed = n - count;
  t.foldedNodes = tree.foldedNodes + out.removed;
  for (std::uint32_t m = 0; m < count; ++m) {
    const std::uint32_t k = out.numbers[m];
    const std::uint32_t q = static_cast<std::uint32_t>(kept[m]);
    if (owned != nullptr) {
      t.names[m] = std::move(owned->names[k]);
    } else {
      t.names[m] = tree.names[k];
    }
    t.source[m] = tree.source[k];
    if (k < tree.filler.size()) t.filler[m] = tree.filler[k];
    // A folded leaf weighs its subtree, so the subtree's reported weight holds.
    if (k < tree.reportedWeight.size()) t.reportedWeight[m] = tree.reportedWeight[k];
    const bool folded = state[q] == FOLDED || state[q] == CUT;
    t.leafWeight[m] = folded ? subtreeWeight(q) : isLeaf(q) ? weight[q] : 0;
    t.childBegin[m] = static_cast<std::uint32_t>(t.child.size());
    const halvane::Ring& r = ring[levelOf(q)];
    out.sectors[m] = halvane::NodeSector{alpha1[q], alpha2[q], r.radius, r.radiusIncr};
    out.weights[m] = folded || isLeaf(q) ? t.leafWeight[m] : weight[q];
    if (state[q] == FOLDED && !isLeaf(q)) out.leaves.push_back(m);
    if (state[q] != KEPT) continue;
    LeftOut left{m, 0.0};
    bool anyLeftOut = false;
    for (std::uint32_t c = first[q]; c < first[q + 1]; ++c) {
      if (state[c] != LEFT_OUT) {
        // Its parent in the folded tree is the node of its place's parent.
        const std::uint32_t child = renumber(order[c]);
        t.child.push_back(child);
        t.parent[child] = m;
        continue;
      }
      // What the drawing would report for it, were it a leaf of the drawing.
      const std::uint32_t kc = order[c];
      const double reported =
          kc < tree.reportedWeight.size() && !std::isnan(tree.reportedWeight[kc])
              ? tree.reportedWeight[kc]
              : subtreeWeight(c);
      anyLeftOut = true;
      if (std::isfinite(reported)) left.weight += reported;
    }
    if (anyLeftOut) out.leftOut.push_back(left);
  }
  t.childBegin[count] = static_cast<std::uint32_t>(t.child.size());
  out.cut = places - shown;

  // Phase 7: the folded-away sectors that could reach as far along a
  // direction, or as far from the centre, as the layout surely does: the
  // frame may rest on them. The picture is framed on the farthest last point
  // of an outline (lastOutlineAngles), so of these only the one that reaches
  // farthest is put back: the first of them in place order that does. The
  // places are looked at in parts on the cores for a big tree; each part
  // finds its own first farthest, and the first part's of the farthest of
  // all is the one, as were they looked at one after the other.
  const double nearest = *std::min_element(least, least + DIRECTIONS);
  const double outermost = outer(levels - 1) * (1 - POINT_SLACK);
  struct Farthest {
    std::uint32_t place = NONE;  // NONE: no candidate in the part
    double extent = 0;
  };
  std::vector<Farthest> partFarthest(parts);
  onThreads(parts, [&](unsigned p) {
    const std::uint32_t begin = partBegin(p), end = partBegin(p + 1);
    if (begin == end) return;
    Farthest& found = partFarthest[p];
    double farthestSquare = 0;
    // The candidates are looked at OUTLINE_BLOCK at a time, in place order, as
    // they are found.
    std::uint32_t candidates[OUTLINE_BLOCK], candidateLevel[OUTLINE_BLOCK];
    std::size_t count = 0;
    auto lookAt = [&]() {
      double angle[OUTLINE_BLOCK], step[OUTLINE_BLOCK], outerRadius[OUTLINE_BLOCK];
      for (std::size_t j = 0; j < OUTLINE_BLOCK; ++j) {
        const std::size_t at = std::min(j, count - 1);
        const std::uint32_t q = candidates[at];
        const halvane::Ring& r = ring[candidateLevel[at]];
        angle[j] = alpha2[q];
        step[j] = halvane::sectorMeasures(alpha1[q], alpha2[q], r.radius, r.radiusIncr).dalpha;
        outerRadius[j] = outer(candidateLevel[at]);
      }
      double near[OUTLINE_BLOCK];
      std::copy(angle, angle + OUTLINE_BLOCK, near);
      nearLastOutlineAngles(near, step);
      float xs[OUTLINE_BLOCK], ys[OUTLINE_BLOCK];
      const unsigned doubtful = roundedCirclePoints(outerRadius, near, LAST_ANGLE_SLACK, xs, ys);
      for (std::size_t j = 0; j < count; ++j) {
        const std::uint32_t q = candidates[j];
        if (doubtful & (1u << j)) {
          // As the layout makes the point.
          const double last = lastOutlineAngle(angle[j], step[j]);
          xs[j] = static_cast<float>(outerRadius[j] * std::cos(last));
          ys[j] = static_cast<float>(outerRadius[j] * std::sin(last));
        }
        const float x = xs[j], y = ys[j];
        // The frame measures the point's length as below; its square, a few
        // last places off, passes over most points at less cost.
        const double square = static_cast<double>(x) * x + static_cast<double>(y) * y;
        if (found.place != NONE && square < farthestSquare * (1 - SQUARE_SLACK)) continue;
        const double extent = std::hypot(static_cast<double>(x), static_cast<double>(y));
        if (found.place == NONE || extent > found.extent) found = Farthest{q, extent};
        farthestSquare = std::max(farthestSquare, square);
      }
      count = 0;
    };
    for (std::uint32_t level = levelOf(begin), q = begin; q < end; ++q) {
      while (q >= levelStart[level + 1]) ++level;
      if (inTree(q)) continue;
      const double r = outer(level);
      if (r * (1 + POINT_SLACK) < nearest) continue;
      const double rIn = ring[level].radius;
      const double drift = level * ANGLE_DRIFT_PER_LEVEL;
      const double lo = alpha1[q] - drift, hi = alpha2[q] + drift;
      // A picture framed by the outermost radius rests on the outermost ring.
      bool candidate = r * (1 + POINT_SLACK) >= outermost;
      // Most places are far from every direction: a bound that costs no sine
      // passes them over. Along each direction the place reaches at most its
      // outer radius times the cosine of its angle to it, which
      // outerArcReachBound bounds, and no more than POINT_SLACK of its radius
      // where that cosine is negative.
      if (!candidate && r > 0) {
        bool near = false;
        for (int d = 0; d < DIRECTIONS && !near; ++d) {
          const double bound = std::max(outerArcReachBound(lo, hi, r, directionAngle(d)), 0.0);
          near = bound + POINT_SLACK * r >= least[d];
        }
        if (!near) continue;
      }
      double c1 = 0, s1 = 0, c2 = 0, s2 = 0;
      if (!candidate) c1 = std::cos(lo), s1 = std::sin(lo), c2 = std::cos(hi), s2 = std::sin(hi);
      for (int d = 0; d < DIRECTIONS && !candidate; ++d) {
        // The largest cosine of the angle to the direction over the sector.
        const double best = reaches(lo, hi, directionAngle(d))
                                ? 1.0
                                : std::max(along(d, 1.0, c1, s1), along(d, 1.0, c2, s2));
        const double most = (best >= 0 ? r : rIn) * best + POINT_SLACK * r;
        candidate = most >= least[d];
      }
      if (!candidate) continue;
      candidates[count] = q;
      candidateLevel[count] = level;
      if (++count == OUTLINE_BLOCK) lookAt();
    }
    if (count > 0) lookAt();
  });
  Farthest farthest;
  for (const Farthest& f : partFarthest) {
    if (f.place != NONE && (farthest.place == NONE || f.extent > farthest.extent)) farthest = f;
  }
  if (farthest.place != NONE) {
    const std::uint32_t q = farthest.place;
    // The place of the parent of place c (not the root's).
    auto parentOf = [&](std::uint32_t c) {
      return static_cast<std::uint32_t>(std::upper_bound(first.begin(), first.begin() + places, c) -
                                        first.begin() - 1);
    };
    HiddenSector h;
    h.node = order[q];
    // Its nearest ancestor that stays.
    std::uint32_t above = parentOf(q);
    while (!inTree(above)) above = parentOf(above);
    h.keptAncestor = renumber(order[above]);
    // Below a child of the root left out: the branch of that child.
    if (above == 0) {
      std::uint32_t top = q;
      while (parentOf(top) != 0) top = parentOf(top);
      out.branches.push_back(top - first[0]);
    }
    h.depth = levelOf(q);
    h.weight = subtreeWeight(q);
    h.reported = h.node < tree.reportedWeight.size() && !std::isnan(tree.reportedWeight[h.node])
                     ? tree.reportedWeight[h.node]
                     : h.weight;
    h.alpha1 = alpha1[q];
    h.alpha2 = alpha2[q];
    h.radius = ring[h.depth].radius;
    h.radiusIncr = ring[h.depth].radiusIncr;
    if (owned != nullptr) {
      h.name = std::move(owned->names[h.node]);
    } else {
      h.name = tree.names[h.node];
    }
    out.hidden.push_back(std::move(h));
  }
  // What the folded tree took of the tree was moved out of it: the rest is
  // the caller's to free.
  if (owned != nullptr) {
    out.spent = std::move(*owned);
    *owned = ShapedTree{};
  }
  return out;
}

}  // namespace

FoldedTree foldForPicture(const ShapedTree& tree, const LayoutSettings& settings,
                          double pictureSize, bool cutDeep) {
  return fold(tree, nullptr, settings, pictureSize, cutDeep, nullptr);
}

FoldedTree foldForPicture(ShapedTree&& tree, const LayoutSettings& settings, double pictureSize,
                          bool cutDeep) {
  return fold(tree, &tree, settings, pictureSize, cutDeep, nullptr);
}

TreeWalk walkTree(const ShapedTree& tree) {
  TreeWalk walk;
  if (tree.root < tree.size()) walkPlaces(tree, walk);
  return walk;
}

FoldedTree foldForPicture(const ShapedTree& tree, const LayoutSettings& settings,
                          double pictureSize, TreeWalk& walk) {
  return fold(tree, nullptr, settings, pictureSize, false, &walk);
}

void freeSpentWhile(FoldedTree& folded, const std::function<void()>& work) {
  const ShapedTree& held = folded.spent;
  if (held.size() == 0 && held.child.empty() && held.childBegin.empty() &&
      held.leafWeight.empty() && held.reportedWeight.empty()) {
    folded.spent = ShapedTree{};
    work();
    return;
  }
  ShapedTree spent = std::move(folded.spent);
  folded.spent = ShapedTree{};
  onThreads(2, [&](unsigned t) {
    if (t == 0) {
      work();
    } else {
      spent = ShapedTree{};
    }
  });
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
  renumber(hints.inputIds);
  renumber(hints.oldWeight);
  renumber(hints.items);
  // A branch's hue goes by its index among all of the root's children.
  if (!folded.branches.empty()) {
    std::vector<std::uint32_t> hue;
    hue.reserve(folded.branches.size());
    for (std::uint32_t b : folded.branches) {
      hue.push_back(b < hints.branchHue.size() ? hints.branchHue[b] : b);
    }
    hints.branchHue = std::move(hue);
  }
}

FoldedAway foldedAwayOf(const FoldedTree& folded) {
  FoldedAway away;
  away.nodes = folded.removed - static_cast<std::uint32_t>(folded.hidden.size()) - folded.cut;
  away.cut = folded.cut;
  away.treeLevels = folded.treeLevels;
  away.shownLevels = folded.shownLevels;
  away.firstPutBack = static_cast<std::uint32_t>(folded.tree.size());
  away.leaves = folded.leaves;
  away.leftOut = folded.leftOut;
  return away;
}

namespace {

// The view properties of a laid-out graph, by the names the layout gives them.
struct ViewProperties {
  vlm::CoordVectorProperty* polygons = nullptr;
  vlm::CoordVectorProperty* labelPaths = nullptr;
  vlm::DoubleVectorProperty* labelSizes = nullptr;
  vlm::LayoutProperty* layout = nullptr;
  vlm::SizeProperty* size = nullptr;
  vlm::IntegerProperty* shape = nullptr;

  explicit ViewProperties(vlm::Graph* graph) {
    if (graph == nullptr) return;
    auto view = [&](const char* name) { return graph->getLocalProperty(name); };
    polygons = dynamic_cast<vlm::CoordVectorProperty*>(view(halvane::POLYGONS_PROPERTY));
    labelPaths = dynamic_cast<vlm::CoordVectorProperty*>(view(halvane::LABEL_PATHS_PROPERTY));
    labelSizes = dynamic_cast<vlm::DoubleVectorProperty*>(view(halvane::LABEL_HEIGHTS_PROPERTY));
    layout = dynamic_cast<vlm::LayoutProperty*>(view(halvane::LAYOUT_PROPERTY));
    size = dynamic_cast<vlm::SizeProperty*>(view(halvane::SIZE_PROPERTY));
    shape = dynamic_cast<vlm::IntegerProperty*>(view(halvane::SHAPE_PROPERTY));
  }
  bool complete() const {
    return polygons != nullptr && labelPaths != nullptr && labelSizes != nullptr &&
           layout != nullptr && size != nullptr && shape != nullptr;
  }
};

// Gives graph node v the view values the layout stores for the sector s:
// its label path and heights, polygon, box, size and shape, computed as the
// layout computes them.
class SectorStore {
 public:
  explicit SectorStore(const ViewProperties& view) : view(view) {}

  void put(vlm::node v, const halvane::NodeSector& s) {
    halvane::kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, sector);
    view.labelPaths->setNodeValue(v, coords(sector.labelPath, sector.labelPoints));
    view.labelSizes->setNodeValue(
        v, std::vector<double>(sector.labelHeights, sector.labelHeights + sector.labelPoints));
    view.polygons->setNodeValue(v, coords(sector.polygon, halvane::kernel::POLYGON_POINTS));
    // The box as the layout stores it.
    float centre[3], extent[2];
    halvane::kernel::boxOf(sector.polygonMin, sector.polygonMax, centre, extent);
    view.layout->setNodeValue(v, vlm::Coord(centre[0], centre[1], centre[2]));
    view.size->setNodeValue(v, vlm::Size(extent[0], extent[1], 1.0f));
    view.shape->setNodeValue(v, halvane::POLYGON_SHAPE);
  }

 private:
  const ViewProperties& view;
  halvane::kernel::SectorBuffers sector;
  std::vector<vlm::Coord> points;

  const std::vector<vlm::Coord>& coords(const float* f, unsigned int count) {
    points.clear();
    for (unsigned int i = 0; i < count; ++i)
      points.emplace_back(f[3 * i], f[3 * i + 1], f[3 * i + 2]);
    return points;
  }
};

bool sameSector(const halvane::NodeSector& a, const halvane::NodeSector& b) {
  return a.alpha1 == b.alpha1 && a.alpha2 == b.alpha2 && a.radius == b.radius &&
         a.radiusIncr == b.radiusIncr;
}

}  // namespace

bool completeFoldedDrawing(const FoldedTree& folded, LaidOutTree& laidOut, std::string& error) {
  Drawing& d = laidOut.drawing;
  if (!folded.numbers.empty()) d.numbers = folded.numbers;
  d.legendRest = folded.legendRest;
  const std::vector<HiddenSector>& hidden = folded.hidden;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  // A tree laid out whole has nothing to take back.
  const bool exact = folded.sectors.size() == n && folded.weights.size() == n;
  if (!exact && hidden.empty()) return true;
  vlm::Graph* graph = laidOut.graph.get();
  const ViewProperties view(graph);
  if (!view.complete()) {
    error = "the drawing lacks the layout's view properties";
    return false;
  }
  if (d.graphNodes.size() < n) {
    for (std::uint32_t k = static_cast<std::uint32_t>(d.graphNodes.size()); k < n; ++k) {
      d.graphNodes.push_back(vlm::node(k));
    }
  }
  SectorStore store(view);

  // The kept nodes: the full layout's sectors and weights where theirs differ.
  for (std::uint32_t m = 0; exact && m < n; ++m) {
    const vlm::node v = d.nodeOf(m);
    if (laidOut.weights != nullptr && laidOut.weights->getNodeValue(v) != folded.weights[m]) {
      laidOut.weights->setNodeValue(v, folded.weights[m]);
      const bool reported =
          m < folded.tree.reportedWeight.size() && !std::isnan(folded.tree.reportedWeight[m]);
      if (!reported && m < d.weight.size()) d.weight[m] = folded.weights[m];
    }
    if (sameSector(d.sectorOf(m), folded.sectors[m])) continue;
    store.put(v, folded.sectors[m]);
    if (m < d.sectors.size()) d.sectors[m] = folded.sectors[m];
  }

  // The sectors put back for the frame; one below a child of the root left
  // out takes that child's branch, numbered after the root's children kept.
  std::uint32_t nextBranch = d.branchCount;
  for (const HiddenSector& h : hidden) {
    const vlm::node v = graph->addNode();
    store.put(v, halvane::NodeSector{h.alpha1, h.alpha2, h.radius, h.radiusIncr});
    if (laidOut.weights != nullptr) laidOut.weights->setNodeValue(v, h.weight);

    const std::uint32_t above = h.keptAncestor < n ? h.keptAncestor : d.root;
    d.names.push_back(h.name);
    d.parent.push_back(above);
    d.depth.push_back(h.depth);
    d.weight.push_back(h.reported);
    d.branch.push_back(above == d.root && !folded.branches.empty() ? nextBranch++
                       : above < d.branch.size()                   ? d.branch[above]
                                                                   : Drawing::NO_PARENT);
    d.graphNodes.push_back(v);
    if (!d.numbers.empty()) d.numbers.push_back(h.node);
    if (!d.sectors.empty())
      d.sectors.push_back(halvane::NodeSector{h.alpha1, h.alpha2, h.radius, h.radiusIncr});
  }
  return true;
}

}  // namespace hv
