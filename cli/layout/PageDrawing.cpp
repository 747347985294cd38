#include "layout/PageDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "rules/LayoutRules.h"
#include "rules/RingSchedule.h"

namespace hv {

namespace {

// Rings ending beyond this are too near to what the layout refuses (half of
// the largest float) to be judged from a shallower tree.
constexpr double SAFE_RADIUS = std::numeric_limits<float>::max() / 4;
// The first view's layout must leave out more than this share of the nodes
// (a quarter) for the page to be written from the tree: the page's arrays
// and the tree's folded copy, held beside that layout, cost about what the
// layout of one node in ten costs.
constexpr std::size_t PAGE_SAVINGS_SHARE = 4;

// The weight that the layout's weight pass gives a leaf.
double layoutLeafWeight(double w) {
  return w >= halvane::MIN_LEAF_WEIGHT ? w : halvane::MIN_LEAF_WEIGHT;
}

// The nodes of `tree` depth first from the root, each before its children,
// children in drawing order: the order in which the host's graph numbers
// them. Nodes the walk does not reach are left out.
std::vector<std::uint32_t> preorderOf(const ShapedTree& tree) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  std::vector<std::uint32_t> order;
  if (tree.root >= n) return order;
  order.reserve(n);
  std::vector<std::uint32_t> stack{tree.root};
  while (!stack.empty()) {
    const std::uint32_t k = stack.back();
    stack.pop_back();
    order.push_back(k);
    // Last child first, so that the children come out in order.
    for (std::uint32_t j = tree.childBegin[k + 1]; j > tree.childBegin[k];) {
      const std::uint32_t c = tree.child[--j];
      if (c < n) stack.push_back(c);
    }
  }
  return order;
}

}  // namespace

Drawing pageDrawing(ShapedTree&& tree, const LayoutSettings& settings) {
  Drawing d;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  d.equalSurface = !settings.equalWidth;
  d.ringWidth = settings.ringWidth.value_or(d.ringWidth);
  d.ringGap = settings.ringGap.value_or(d.ringGap);
  d.root = tree.root;

  // Phase 1: the nodes in the order the host's graph numbers them.
  std::vector<std::uint32_t> order = preorderOf(tree);

  // Phase 2: subtree weights as the layout's weight pass adds them up,
  // children before their parents.
  d.weight.assign(n, 0);
  for (std::size_t p = order.size(); p-- > 0;) {
    const std::uint32_t k = order[p];
    const std::uint32_t begin = tree.childBegin[k], end = tree.childBegin[k + 1];
    if (begin == end) {
      d.weight[k] = layoutLeafWeight(tree.leafWeight[k]);
      continue;
    }
    double sum = 0.0;
    for (std::uint32_t j = begin; j < end; ++j) {
      if (tree.child[j] < n) sum += d.weight[tree.child[j]];
    }
    d.weight[k] = sum;
  }
  // The input's own sums where they differ from the layout's.
  for (std::uint32_t k = 0; k < n && k < tree.reportedWeight.size(); ++k) {
    if (!std::isnan(tree.reportedWeight[k])) d.weight[k] = tree.reportedWeight[k];
  }
  // What the page does not carry is freed before its last array is made.
  std::vector<std::uint32_t>().swap(tree.child);
  std::vector<std::uint32_t>().swap(tree.childBegin);
  std::vector<double>().swap(tree.leafWeight);
  std::vector<double>().swap(tree.reportedWeight);
  std::vector<std::uint32_t>().swap(tree.source);
  std::vector<std::uint8_t>().swap(tree.filler);

  // Phase 3: each node's number in the graph.
  d.graphNodes.assign(n, vlm::node());
  for (std::uint32_t p = 0; p < order.size(); ++p) d.graphNodes[order[p]] = vlm::node(p);
  // Nodes the walk missed (none in a rooted tree) follow, as the graph adds them.
  std::uint32_t next = static_cast<std::uint32_t>(order.size());
  std::vector<std::uint32_t>().swap(order);
  for (std::uint32_t k = 0; k < n; ++k) {
    if (!d.graphNodes[k].isValid()) d.graphNodes[k] = vlm::node(next++);
  }

  // Phase 4: what the page carries besides, taken over from the tree.
  d.names = std::move(tree.names);
  d.parent = std::move(tree.parent);
  d.folded = std::move(tree.folded);
  tree = ShapedTree{};
  return d;
}

bool pageFromTreeSavesMemory(std::size_t nodes, std::size_t laidOutNodes) {
  // About 150 bytes a node for the page's arrays and the folded copy against
  // 1700 for a node laid out (MemoryBudget.h), with room to spare.
  return laidOutNodes < nodes && nodes - laidOutNodes > nodes / PAGE_SAVINGS_SHARE;
}

bool foldedRunRefusesAlike(const ShapedTree& tree, const LayoutSettings& settings) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  const double width = ringWidthOf(settings);
  const double gap = ringGapOf(settings);
  if (!(std::isfinite(width) && width > 0 && std::isfinite(gap) && gap >= 0)) return false;
  if (tree.root >= n) return false;

  // The tree's depth, top-down without recursion.
  std::vector<std::uint32_t> depth(n, 0);
  std::vector<std::uint32_t> stack{tree.root};
  std::uint32_t deepest = 0;
  while (!stack.empty()) {
    const std::uint32_t k = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth[k]);
    for (std::uint32_t j = tree.childBegin[k]; j < tree.childBegin[k + 1]; ++j) {
      const std::uint32_t c = tree.child[j];
      if (c >= n) continue;
      depth[c] = depth[k] + 1;
      stack.push_back(c);
    }
  }

  // The rings down to that depth, as the layout makes them.
  halvane::Ring ring = halvane::firstRing(width);
  for (std::uint32_t d = 0;; ++d) {
    if (!(ring.radiusIncr > 0 && ring.radius + ring.radiusIncr <= SAFE_RADIUS)) return false;
    if (d == deepest) return true;
    ring = halvane::childRing(ring, !settings.equalWidth, width, gap);
  }
}

}  // namespace hv
