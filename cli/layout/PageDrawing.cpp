#include "layout/PageDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "layout/DrawingSectors.h"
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

// The subtree weights as the layout's weight pass adds them up, children
// before their parents, over the nodes in `order` (each before its children).
std::vector<double> layoutWeights(const ShapedTree& tree, const std::vector<std::uint32_t>& order) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  std::vector<double> weight(n, 0);
  for (std::size_t p = order.size(); p-- > 0;) {
    const std::uint32_t k = order[p];
    const std::uint32_t begin = tree.childBegin[k], end = tree.childBegin[k + 1];
    if (begin == end) {
      weight[k] = layoutLeafWeight(tree.leafWeight[k]);
      continue;
    }
    double sum = 0.0;
    for (std::uint32_t j = begin; j < end; ++j) {
      if (tree.child[j] < n) sum += weight[tree.child[j]];
    }
    weight[k] = sum;
  }
  return weight;
}

// The input's own sums where they differ from the layout's.
void reportWeights(const ShapedTree& tree, std::vector<double>& weight) {
  for (std::size_t k = 0; k < weight.size() && k < tree.reportedWeight.size(); ++k) {
    if (!std::isnan(tree.reportedWeight[k])) weight[k] = tree.reportedWeight[k];
  }
}

// Frees what neither the page nor the data carry of `tree`.
void freeLinks(ShapedTree& tree) {
  std::vector<std::uint32_t>().swap(tree.child);
  std::vector<std::uint32_t>().swap(tree.childBegin);
  std::vector<double>().swap(tree.leafWeight);
  std::vector<double>().swap(tree.reportedWeight);
  std::vector<std::uint32_t>().swap(tree.source);
  std::vector<std::uint8_t>().swap(tree.filler);
}

// The rings of a run with `settings`.
void setRings(Drawing& d, const LayoutSettings& settings) {
  d.equalSurface = !settings.equalWidth;
  d.ringWidth = settings.ringWidth.value_or(d.ringWidth);
  d.ringGap = settings.ringGap.value_or(d.ringGap);
}

}  // namespace

Drawing pageDrawing(ShapedTree&& tree, const LayoutSettings& settings) {
  Drawing d;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  setRings(d, settings);
  d.root = tree.root;

  // Phase 1: the nodes in the order the host's graph numbers them.
  std::vector<std::uint32_t> order = preorderOf(tree);

  // Phase 2: subtree weights as the layout's weight pass adds them up, then
  // the input's own sums where they differ.
  d.weight = layoutWeights(tree, order);
  reportWeights(tree, d.weight);
  // What the page does not carry is freed before its last array is made.
  freeLinks(tree);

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

Drawing dataDrawing(ShapedTree&& tree, const LayoutSettings& settings) {
  Drawing d;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  setRings(d, settings);
  d.root = tree.root;

  // Phase 1: the subtree weights as the layout adds them up, and each
  // node's place in the graph's order, which the CSV rows are made in.
  std::vector<std::uint32_t> order = preorderOf(tree);
  std::vector<double> weight = layoutWeights(tree, order);
  if (order.size() == n) {
    d.graphNodes.assign(n, vlm::node());
    for (std::uint32_t p = 0; p < n; ++p) d.graphNodes[order[p]] = vlm::node(p);
  }
  std::vector<std::uint32_t>().swap(order);

  // Phase 2: each node's sector from those weights, as the layout shares
  // the angles out (fillSectors counts the nodes by their parents); then the
  // depths and branches.
  d.parent = std::move(tree.parent);
  fillSectors(
      d, [&](std::uint32_t k) { return weight[k]; }, tree.root, tree.childBegin, tree.child);
  d.depth.assign(n, 0);
  d.branch.assign(n, Drawing::NO_PARENT);
  if (tree.root < n) {
    std::vector<std::uint32_t> queue{tree.root};
    queue.reserve(n);
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::uint32_t p = queue[q];
      for (std::uint32_t j = tree.childBegin[p]; j < tree.childBegin[p + 1]; ++j) {
        const std::uint32_t c = tree.child[j];
        if (c >= n) continue;
        d.depth[c] = d.depth[p] + 1;
        d.branch[c] = p == tree.root ? d.branchCount++ : d.branch[p];
        queue.push_back(c);
      }
    }
  }

  // Phase 3: the weights to report, and what the data carry of the tree.
  reportWeights(tree, weight);
  d.weight = std::move(weight);
  freeLinks(tree);
  d.names = std::move(tree.names);
  d.folded = std::move(tree.folded);
  tree = ShapedTree{};
  return d;
}

ShapedTree checkTreeOf(const ShapedTree& tree) {
  ShapedTree check;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  if (tree.root >= n) return check;
  const double total = layoutWeights(tree, preorderOf(tree))[tree.root];
  check.names = {tree.names[tree.root], std::string()};
  check.parent = {ShapedTree::NO_PARENT, 0};
  check.leafWeight = {0, total};
  check.childBegin = {0, 1, 1};
  check.child = {1};
  check.source = {ShapedTree::NO_PARENT, ShapedTree::NO_PARENT};
  check.filler = {0, 0};
  check.reportedWeight = {NAN, NAN};
  check.root = 0;
  check.totalWeight = total;
  return check;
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
