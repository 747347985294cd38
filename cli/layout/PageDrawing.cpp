#include "layout/PageDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/Threads.h"
#include "rules/LayoutRules.h"
#include "rules/NodeSectors.h"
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

// The nodes that the walks from the root reach, each at a place: the root
// at place 0, then level by level each level's nodes' children, parents in
// the level's order, siblings in drawing order (the order of a walk breadth
// first). A node's children are at consecutive places, so that the walks
// read their values one after another. \pre every child entry of the tree
// names one of its nodes (as shapeTree makes them).
struct Levels {
  std::vector<std::uint32_t> node;  // by place
  std::vector<std::uint32_t>
      firstChild;                  // by place, one more: the children's places up to the next's
  std::vector<std::size_t> begin;  // level L is the places from begin[L] up to begin[L + 1]

  std::size_t count() const { return begin.size() - 1; }
  std::size_t size(std::size_t level) const { return begin[level + 1] - begin[level]; }
};

// Calls part(from, to) on consecutive ranges that cover [0, count), on as
// many threads as parts of at least `partNodes` make worth starting.
template <typename Part>
void inPartsOf(std::size_t count, std::size_t partNodes, const Part& part) {
  inParts(count, threadsFor(count, partNodes),
          [&](std::size_t from, std::size_t to, unsigned) { part(from, to); });
}

// Calls each(place) for the places of `level`, in parts on several threads.
template <typename Each>
void onLevel(const Levels& levels, std::size_t level, std::size_t partNodes, const Each& each) {
  const std::size_t first = levels.begin[level];
  inPartsOf(levels.size(level), partNodes, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = first + from; i < first + to; ++i) each(i);
  });
}

// The levels of `tree`, each made from the one above in parts on several
// threads: a part counts its nodes' children, then writes them where the
// parts before it end.
Levels levelsOf(const ShapedTree& tree, std::size_t partNodes) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  Levels levels;
  levels.begin.push_back(0);
  if (tree.root >= n) return levels;
  levels.node.resize(n);
  levels.firstChild.resize(std::size_t(n) + 1);
  levels.node[0] = tree.root;
  levels.begin.push_back(1);
  std::vector<std::size_t> start;
  for (;;) {
    const std::size_t from = levels.begin[levels.begin.size() - 2], to = levels.begin.back();
    const std::size_t count = to - from;
    const unsigned threads = threadsFor(count, partNodes);
    start.assign(threads + 1, 0);
    auto partOf = [&](unsigned t, std::size_t& first, std::size_t& last) {
      first = from + count * t / threads;
      last = from + count * (t + 1) / threads;
    };
    onThreads(threads, [&](unsigned t) {
      std::size_t first, last, children = 0;
      partOf(t, first, last);
      for (std::size_t i = first; i < last; ++i) {
        const std::uint32_t p = levels.node[i];
        children += tree.childBegin[p + 1] - tree.childBegin[p];
      }
      start[t + 1] = children;
    });
    for (unsigned t = 0; t < threads; ++t) start[t + 1] += start[t];
    // More nodes than the tree has could only come of a node reached twice.
    if (start[threads] == 0 || start[threads] > n - to) {
      for (std::size_t i = from; i <= to; ++i)
        levels.firstChild[i] = static_cast<std::uint32_t>(to);
      break;
    }
    onThreads(threads, [&](unsigned t) {
      std::size_t first, last, at = to + start[t];
      partOf(t, first, last);
      for (std::size_t i = first; i < last; ++i) {
        const std::uint32_t p = levels.node[i];
        levels.firstChild[i] = static_cast<std::uint32_t>(at);
        for (std::uint32_t j = tree.childBegin[p]; j < tree.childBegin[p + 1]; ++j) {
          levels.node[at++] = tree.child[j];
        }
      }
    });
    levels.begin.push_back(to + start[threads]);
  }
  const std::size_t places = levels.begin.back();
  levels.node.resize(places);
  levels.node.shrink_to_fit();
  levels.firstChild.resize(places + 1);
  levels.firstChild.shrink_to_fit();
  return levels;
}

// By place: the subtree weights as the layout's weight pass adds them up
// (leaves raised to MIN_LEAF_WEIGHT, each node's children added in drawing
// order from 0), and the nodes in each subtree. A level at a time from the
// deepest, in parts on several threads: each node's sum is its own, so the
// parts give the doubles of one walk.
struct SubtreeSums {
  std::vector<double> weight;
  std::vector<std::uint32_t> nodes;
};

SubtreeSums subtreeSums(const ShapedTree& tree, const Levels& levels, std::size_t partNodes) {
  const std::size_t places = levels.node.size();
  SubtreeSums sums;
  sums.weight.resize(places);
  sums.nodes.resize(places);
  for (std::size_t level = levels.count(); level-- > 0;) {
    onLevel(levels, level, partNodes, [&](std::size_t i) {
      const std::uint32_t begin = levels.firstChild[i], end = levels.firstChild[i + 1];
      if (begin == end) {
        sums.weight[i] = layoutLeafWeight(tree.leafWeight[levels.node[i]]);
        sums.nodes[i] = 1;
        return;
      }
      double sum = 0.0;
      std::uint32_t below = 1;
      for (std::uint32_t j = begin; j < end; ++j) {
        sum += sums.weight[j];
        below += sums.nodes[j];
      }
      sums.weight[i] = sum;
      sums.nodes[i] = below;
    });
  }
  return sums;
}

// The subtree weights by node, 0 for a node the walks miss.
std::vector<double> weightsByNode(const Levels& levels, const SubtreeSums& sums, std::size_t n,
                                  std::size_t partNodes) {
  std::vector<double> weight(n, 0);
  inPartsOf(levels.node.size(), partNodes, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) weight[levels.node[i]] = sums.weight[i];
  });
  return weight;
}

// Each node's number in the host's graph, which numbers the nodes depth
// first from the root, each before its children, children in drawing order:
// a first child comes right after its parent, a later one after the nodes
// of the siblings before it (`sums.nodes`, freed on return). Made top-down a
// level at a time, in parts on several threads. Nodes the walks miss are
// left invalid.
std::vector<vlm::node> graphNodesOf(const Levels& levels, SubtreeSums& sums, std::size_t n,
                                    std::size_t partNodes) {
  std::vector<vlm::node> graph(n);
  if (levels.count() == 0) return graph;
  std::vector<std::uint32_t> number(levels.node.size());  // by place
  number[0] = 0;
  for (std::size_t level = 0; level + 1 < levels.count(); ++level) {
    onLevel(levels, level, partNodes, [&](std::size_t i) {
      std::uint32_t next = number[i] + 1;
      for (std::uint32_t j = levels.firstChild[i]; j < levels.firstChild[i + 1]; ++j) {
        number[j] = next;
        next += sums.nodes[j];
      }
    });
  }
  std::vector<std::uint32_t>().swap(sums.nodes);
  inPartsOf(levels.node.size(), partNodes, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) graph[levels.node[i]] = vlm::node(number[i]);
  });
  return graph;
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

// Whether `settings` give rings that can be judged at all (see
// foldedRunRefusesAlike).
bool ringSettingsJudged(const LayoutSettings& settings) {
  const double width = ringWidthOf(settings);
  const double gap = ringGapOf(settings);
  return std::isfinite(width) && width > 0 && std::isfinite(gap) && gap >= 0;
}

// Whether the rings down to depth `deepest`, as the layout makes them, are
// all far from what the layout refuses. \pre ringSettingsJudged(settings).
bool ringsFarFromRefusal(std::size_t deepest, const LayoutSettings& settings) {
  const double width = ringWidthOf(settings);
  const double gap = ringGapOf(settings);
  halvane::Ring ring = halvane::firstRing(width);
  for (std::size_t d = 0;; ++d) {
    if (!(ring.radiusIncr > 0 && ring.radius + ring.radiusIncr <= SAFE_RADIUS)) return false;
    if (d == deepest) return true;
    ring = halvane::childRing(ring, !settings.equalWidth, width, gap);
  }
}

// The tree on which the layout checks `tree` (checkTreeOf), `total` its
// root's subtree weight. \pre tree.root < tree.size().
ShapedTree checkTreeWith(const ShapedTree& tree, double total) {
  ShapedTree check;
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

// The data's drawing of `tree` (dataDrawing) from its levels and sums.
Drawing dataFromLevels(ShapedTree&& tree, const LayoutSettings& settings, const Levels& levels,
                       SubtreeSums&& sums, std::size_t partNodes) {
  Drawing d;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  setRings(d, settings);
  d.root = tree.root;

  // Phase 1: each node's place in the graph's order, which the CSV rows are
  // made in, when the walks reach every node.
  if (levels.node.size() == n) d.graphNodes = graphNodesOf(levels, sums, n, partNodes);
  std::vector<std::uint32_t>().swap(sums.nodes);
  const std::vector<double>& weight = sums.weight;

  // Phase 2: each node's sector, as the layout shares the angles out, with
  // the depths and branches of its children: top-down a level at a time, in
  // parts on several threads. A node's children take their angles from its
  // sector alone, in their order, so the parts give the doubles of one walk.
  d.sectors.assign(n, halvane::NodeSector{0, 0, 0, 0});
  d.depth.assign(n, 0);
  d.branch.assign(n, Drawing::NO_PARENT);
  if (levels.count() > 0) {
    d.sectors[tree.root] = halvane::rootSector(d.ringWidth);
    d.branchCount = levels.count() > 1 ? static_cast<std::uint32_t>(levels.size(1)) : 0;
  }
  for (std::size_t level = 0; level + 1 < levels.count(); ++level) {
    const std::uint32_t depth = static_cast<std::uint32_t>(level + 1);
    onLevel(levels, level, partNodes, [&](std::size_t i) {
      const std::uint32_t p = levels.node[i];
      const std::uint32_t begin = levels.firstChild[i], count = levels.firstChild[i + 1] - begin;
      // The root's children number the branches in their order.
      const std::uint32_t branch = d.branch[p];
      halvane::shareSector(
          d.sectors[p], weight[i], count, d.equalSurface, d.ringWidth, d.ringGap,
          [&](std::size_t j) { return weight[begin + j]; },
          [&](std::size_t j, const halvane::NodeSector& s) {
            const std::uint32_t c = levels.node[begin + j];
            d.sectors[c] = s;
            d.depth[c] = depth;
            d.branch[c] = level == 0 ? static_cast<std::uint32_t>(j) : branch;
          });
    });
  }

  // Phase 3: the weights to report, and what the data carry of the tree.
  d.weight = weightsByNode(levels, sums, n, partNodes);
  std::vector<double>().swap(sums.weight);
  reportWeights(tree, d.weight);
  freeLinks(tree);
  d.parent = std::move(tree.parent);
  d.names = std::move(tree.names);
  d.folded = std::move(tree.folded);
  tree = ShapedTree{};
  return d;
}

// The page's drawing of `tree` (pageDrawing) from the places of its walk,
// summed by the folding; what the page does not carry of the tree goes to
// `spent`. \pre walk.summed, and the walk reaches every node.
Drawing pageOfWalk(ShapedTree&& tree, const LayoutSettings& settings, TreeWalk&& walk,
                   ShapedTree& spent, std::size_t partNodes) {
  Drawing d;
  const std::size_t n = tree.size();
  setRings(d, settings);
  d.root = tree.root;

  // Each node's number in the graph and its weight, the input's own sum
  // where there is one, written when its parent's place is walked: the
  // places' numbers, over their subtrees' node counts once their parents
  // have read them (see graphNodesOf), top-down a level at a time, in parts
  // on several threads. The leaves' weights are raised as the layout raises
  // them.
  d.graphNodes.resize(n);
  // The walk holds the tree's leaf weights: their room, already in memory,
  // takes the page's weights, each written below.
  d.weight = std::move(tree.leafWeight);
  d.weight.resize(n);
  std::uint32_t* const number = walk.nodes.get();
  const auto& weight = walk.weight;
  const std::vector<double>& reported = tree.reportedWeight;
  auto put = [&](std::size_t q, std::uint32_t graphNumber, bool leaf) {
    const std::uint32_t k = walk.order[q];
    d.graphNodes[k] = vlm::node(graphNumber);
    d.weight[k] = k < reported.size() && !std::isnan(reported[k]) ? reported[k]
                  : leaf                                          ? layoutLeafWeight(weight[q])
                                                                  : weight[q];
  };
  put(0, 0, walk.first[0] == walk.first[1]);
  number[0] = 0;
  for (std::size_t level = 0; level + 1 < walk.levels(); ++level) {
    // As many threads as the level's children are worth.
    const std::size_t begin = walk.levelStart[level], places = walk.levelStart[level + 1] - begin;
    const unsigned threads = std::min<unsigned>(
        threadsFor(walk.levelStart[level + 2] - walk.levelStart[level + 1], partNodes),
        static_cast<unsigned>(places));
    inParts(places, threads, [&](std::size_t from, std::size_t to, unsigned) {
      for (std::size_t i = begin + from; i < begin + to; ++i) {
        std::uint32_t next = number[i] + 1;
        for (std::uint32_t j = walk.first[i]; j < walk.first[i + 1]; ++j) {
          const std::uint32_t below = number[j];
          number[j] = next;
          put(j, next, below == 1);
          next += below;
        }
      }
    });
  }
  walk = TreeWalk{};
  // The rest of the tree is the caller's to free when it suits.
  spent.child = std::move(tree.child);
  spent.childBegin = std::move(tree.childBegin);
  spent.reportedWeight = std::move(tree.reportedWeight);
  spent.source = std::move(tree.source);
  spent.filler = std::move(tree.filler);

  // Phase 3: what the page carries besides, taken over from the tree.
  d.names = std::move(tree.names);
  d.parent = std::move(tree.parent);
  d.folded = std::move(tree.folded);
  tree = ShapedTree{};
  return d;
}

}  // namespace

std::optional<PageFromTree> pageFromTree(ShapedTree& tree, const LayoutSettings& settings,
                                         double pictureSize, std::size_t partNodes) {
  if (!ringSettingsJudged(settings) || tree.root >= tree.size()) return std::nullopt;
  TreeWalk walk = walkTree(tree);
  if (!ringsFarFromRefusal(walk.levels() - 1, settings)) return std::nullopt;
  PageFromTree out;
  out.firstView = foldForPicture(tree, settings, pictureSize, walk);
  if (!pageFromTreeSavesMemory(tree.size(), out.firstView.tree.size())) return std::nullopt;
  // The folding's walk of a rooted tree reaches every node.
  if (walk.summed && walk.order.size() == tree.size()) {
    out.page =
        pageOfWalk(std::move(tree), settings, std::move(walk), out.firstView.spent, partNodes);
  } else {
    walk = TreeWalk{};
    out.page = pageDrawing(std::move(tree), settings, partNodes);
  }
  return out;
}

Drawing pageDrawing(ShapedTree&& tree, const LayoutSettings& settings, std::size_t partNodes) {
  Drawing d;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  setRings(d, settings);
  d.root = tree.root;

  // Phase 1: the levels, and the subtree weights and sizes from them.
  Levels levels = levelsOf(tree, partNodes);
  SubtreeSums sums = subtreeSums(tree, levels, partNodes);

  // Phase 2: each node's number in the graph; nodes the walks missed (none
  // in a rooted tree) follow, as the graph adds them.
  d.graphNodes = graphNodesOf(levels, sums, n, partNodes);
  std::uint32_t next = static_cast<std::uint32_t>(levels.node.size());
  for (std::uint32_t k = 0; k < n; ++k) {
    if (!d.graphNodes[k].isValid()) d.graphNodes[k] = vlm::node(next++);
  }

  // Phase 3: the subtree weights, the input's own sums where they differ.
  d.weight = weightsByNode(levels, sums, n, partNodes);
  levels = Levels{};
  sums = SubtreeSums{};
  reportWeights(tree, d.weight);
  freeLinks(tree);

  // Phase 4: what the page carries besides, taken over from the tree.
  d.names = std::move(tree.names);
  d.parent = std::move(tree.parent);
  d.folded = std::move(tree.folded);
  tree = ShapedTree{};
  return d;
}

Drawing dataDrawing(ShapedTree&& tree, const LayoutSettings& settings, std::size_t partNodes) {
  const Levels levels = levelsOf(tree, partNodes);
  SubtreeSums sums = subtreeSums(tree, levels, partNodes);
  return dataFromLevels(std::move(tree), settings, levels, std::move(sums), partNodes);
}

std::optional<DataFromTree> dataFromTree(ShapedTree& tree, const LayoutSettings& settings,
                                         std::size_t partNodes) {
  if (!ringSettingsJudged(settings) || tree.root >= tree.size()) return std::nullopt;
  const Levels levels = levelsOf(tree, partNodes);
  if (!ringsFarFromRefusal(levels.count() - 1, settings)) return std::nullopt;
  SubtreeSums sums = subtreeSums(tree, levels, partNodes);
  DataFromTree data;
  data.check = checkTreeWith(tree, sums.weight[0]);
  data.drawing = dataFromLevels(std::move(tree), settings, levels, std::move(sums), partNodes);
  return data;
}

ShapedTree checkTreeOf(const ShapedTree& tree) {
  if (tree.root >= tree.size()) return ShapedTree{};
  const Levels levels = levelsOf(tree, LEVEL_PART_NODES);
  return checkTreeWith(tree, subtreeSums(tree, levels, LEVEL_PART_NODES).weight[0]);
}

bool pageFromTreeSavesMemory(std::size_t nodes, std::size_t laidOutNodes) {
  // About 150 bytes a node for the page's arrays and the folded copy against
  // 1700 for a node laid out (MemoryBudget.h), with room to spare.
  return laidOutNodes < nodes && nodes - laidOutNodes > nodes / PAGE_SAVINGS_SHARE;
}

bool foldedRunRefusesAlike(const ShapedTree& tree, const LayoutSettings& settings,
                           std::size_t partNodes) {
  if (!ringSettingsJudged(settings) || tree.root >= tree.size()) return false;
  return ringsFarFromRefusal(levelsOf(tree, partNodes).count() - 1, settings);
}

}  // namespace hv
