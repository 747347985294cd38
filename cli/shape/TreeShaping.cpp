#include "shape/TreeShaping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hv {

namespace {

constexpr std::uint32_t NONE = ShapedTree::NO_PARENT;

/// Children lists in the order of the input, as offsets into one array.
void listChildren(const std::vector<std::uint32_t>& parent, std::vector<std::uint32_t>& begin,
                  std::vector<std::uint32_t>& child) {
  const std::size_t n = parent.size();
  begin.assign(n + 1, 0);
  for (std::uint32_t p : parent) {
    if (p < n) ++begin[p + 1];
  }
  for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  child.assign(begin[n], 0);
  std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (parent[i] < n) child[next[parent[i]]++] = i;
  }
}

/// Sorts the children of every node, listed as offsets into one array
/// (`begin`, `child`), into their drawing order. They are listed in input
/// order, which is the order of their numbers: ties broken by number keep
/// it, without a stable sort's buffer. Fillers stay last: they are part of
/// the parent's own sector. `weight(i)` is node i's subtree weight as laid
/// out, `change(i)` its reported weight less the old one, `name(i)` its name.
template <typename IsFiller, typename Weight, typename Change, typename Name>
void sortSiblings(ChildOrder order, std::uint32_t nodes, const std::vector<std::uint32_t>& begin,
                  std::vector<std::uint32_t>& child, IsFiller isFiller, Weight weight,
                  Change change, Name name) {
  if (order == ChildOrder::Input) return;
  auto byWeight = [&](std::uint32_t a, std::uint32_t b) {
    return weight(a) > weight(b) || (weight(a) == weight(b) && a < b);
  };
  for (std::uint32_t p = 0; p < nodes; ++p) {
    auto first = child.begin() + begin[p], last = child.begin() + begin[p + 1];
    if (last - first < 2) continue;
    if (order == ChildOrder::Size) {
      std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
        if (isFiller(a) != isFiller(b)) return isFiller(b);
        return byWeight(a, b);
      });
    } else if (order == ChildOrder::Change) {
      // A change that is not a number (infinite weights) comes last.
      auto changeOf = [&](std::uint32_t i) {
        const double c = change(i);
        return std::isnan(c) ? -HUGE_VAL : c;
      };
      std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
        if (isFiller(a) != isFiller(b)) return isFiller(b);
        const double ca = changeOf(a), cb = changeOf(b);
        if (ca != cb) return ca > cb;
        return byWeight(a, b);
      });
    } else {
      std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
        if (isFiller(a) != isFiller(b)) return isFiller(b);
        int compared = name(a).compare(name(b));
        return compared < 0 || (compared == 0 && a < b);
      });
    }
  }
}

/// Whether every node's parent comes before it in the input, as in a table
/// written top-down: the input's order is then an order from the root down.
bool parentsComeFirst(const std::vector<std::uint32_t>& parent) {
  for (std::size_t i = 0; i < parent.size(); ++i)
    if (parent[i] != NONE && parent[i] >= i) return false;
  return true;
}

double rawWeight(const TreeData& tree, std::uint32_t i, bool equalWeights) {
  if (equalWeights) return 1;
  double w = i < tree.weights.size() ? tree.weights[i] : 0;
  return std::isnan(w) ? 0 : w;
}

}  // namespace

ShapedTree unshapedTree(const TreeData& tree, bool equalWeights) {
  ShapedTree out;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  out.names = tree.names;
  out.names.resize(n);
  out.parent = tree.parent;
  out.leafWeight.resize(n);
  out.source.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    out.leafWeight[i] = rawWeight(tree, i, equalWeights);
    out.source[i] = i;
  }
  listChildren(out.parent, out.childBegin, out.child);
  // Without a root there is nothing to start a walk from: every node then
  // reaches the graph with all its links, so that the cycle is seen there.
  auto root = std::find(out.parent.begin(), out.parent.end(), NONE);
  out.root = static_cast<std::uint32_t>(root - out.parent.begin());
  if (root == out.parent.end()) out.root = NONE;
  return out;
}

bool hasInnerValues(const TreeData& tree) {
  std::vector<std::uint8_t> inner(tree.size(), 0);
  for (std::uint32_t p : tree.parent)
    if (p < inner.size()) inner[p] = 1;
  for (std::size_t i = 0; i < tree.size() && i < tree.weights.size(); ++i)
    if (inner[i] && tree.weights[i] > 0) return true;
  return false;
}

std::vector<std::string> shapedIds(std::vector<std::string>&& ids, const ShapedTree& shaped) {
  std::vector<std::string> out;
  if (ids.empty()) return out;
  const std::size_t count = shaped.size();
  // Every node its own number, fillers after them: the ids as they are,
  // none for the fillers.
  bool same = count >= ids.size();
  for (std::size_t k = 0; same && k < count; ++k)
    same = shaped.source[k] == (k < ids.size() ? k : NONE);
  if (same) return std::move(ids);
  out.resize(count);
  // Each input node is the source of one shaped node at most.
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t i = shaped.source[k];
    if (i < ids.size()) out[k] = std::move(ids[i]);
  }
  ids = {};
  return out;
}

bool innerValuesAreTotals(const TreeData& tree) {
  const std::size_t n = tree.size();
  // Without a cycle every inner node is added up. With no value below 0,
  // one whose child has a value clearly above its own has children that add
  // up to more: the values are no totals, which a look at each node and its
  // parent tells.
  if (parentsComeFirst(tree.parent) &&
      std::none_of(tree.weights.begin(), tree.weights.end(), [](double w) { return w < 0; })) {
    for (std::size_t i = 0; i < n && i < tree.weights.size(); ++i) {
      const std::uint32_t p = tree.parent[i];
      if (p != NONE && p < tree.weights.size() && tree.weights[i] * (1 - 1e-6) > tree.weights[p])
        return false;
    }
  }
  std::vector<std::uint32_t> pending(n, 0);  // children not yet added up
  for (std::uint32_t p : tree.parent)
    if (p < n) ++pending[p];
  std::vector<std::uint8_t> inner(n, 0);
  std::vector<std::uint32_t> ready;
  for (std::uint32_t i = 0; i < n; ++i) {
    inner[i] = pending[i] > 0;
    if (!inner[i]) ready.push_back(i);
  }
  std::vector<double> sum(n, 0);
  bool anyTotal = false;
  // Leaves first, each node once all its children are added up.
  while (!ready.empty()) {
    const std::uint32_t i = ready.back();
    ready.pop_back();
    const double v = i < tree.weights.size() ? tree.weights[i] : NAN;
    if (!std::isnan(v) && inner[i]) {
      if (std::abs(v - sum[i]) > 1e-9 * std::max(std::abs(v), std::abs(sum[i]))) return false;
      anyTotal = true;
    }
    const std::uint32_t p = tree.parent[i];
    if (p >= n) continue;
    sum[p] += std::isnan(v) ? sum[i] : v;
    if (--pending[p] == 0) ready.push_back(p);
  }
  return anyTotal;
}

namespace {

std::string nodeName(const TreeData& tree, std::uint32_t i) {
  std::string shown = i < tree.names.size() ? tree.names[i].substr(0, 80) : std::string();
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "\"" + shown + "\"" +
         (i < tree.lines.size() && tree.lines[i] ? " (line " + std::to_string(tree.lines[i]) + ")"
                                                 : std::string());
}

/// The filler leaves of the inner values: their parents and weights. Total
/// values are resolved bottom-up (a child's share is its own total, if it
/// has one); children above their parent's total are an error.
bool makeFillers(const TreeData& tree, BranchValues mode, const std::vector<std::uint32_t>& begin,
                 const std::vector<std::uint32_t>& child, const std::vector<std::uint32_t>& topDown,
                 std::vector<std::uint32_t>& fillerParent, std::vector<double>& fillerWeight,
                 std::vector<double>& givenTotal, std::string& error) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  if (mode == BranchValues::Ignore) return true;
  auto value = [&](std::uint32_t i) { return i < tree.weights.size() ? tree.weights[i] : NAN; };
  if (mode == BranchValues::Remainder) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const double v = value(i);
      if (begin[i] != begin[i + 1] && !std::isnan(v) && v > 0) {
        fillerParent.push_back(i);
        fillerWeight.push_back(v);
      }
    }
    return true;
  }
  std::vector<double> share(n, 0);
  givenTotal.assign(n, NAN);
  for (auto it = topDown.rbegin(); it != topDown.rend(); ++it) {
    const std::uint32_t i = *it;
    const double v = value(i);
    double sum = 0;
    for (std::uint32_t j = begin[i]; j < begin[i + 1]; ++j) sum += share[child[j]];
    if (begin[i] == begin[i + 1] || std::isnan(v)) {
      share[i] = begin[i] == begin[i + 1] ? (std::isnan(v) ? 0 : v) : sum;
      continue;
    }
    // Sums of decimal fractions may round a little above the total.
    if (sum > v * (1 + 1e-12) + 1e-300) {
      char text[160];
      std::snprintf(text, sizeof text, "its children add up to %.17g, more than its total %.17g",
                    sum, v);
      error = "node " + nodeName(tree, i) + ": " + text;
      return false;
    }
    share[i] = v;
    givenTotal[i] = v;
    if (v - sum > 0) {
      fillerParent.push_back(i);
      fillerWeight.push_back(v - sum);
    }
  }
  return true;
}

// The shaped tree when nothing is sorted, folded, grouped or filled in: node k
// is the input's k-th, children in input order. Without a walk of the tree,
// which for a big tree costs more than all the rest. False, and `out` to be
// thrown away, when a leaf is raised to the minimum: its reported weights
// then differ, and only the walk finds them.
bool unchangedTree(const TreeData& tree, std::vector<std::string>* names, bool equalWeights,
                   ShapedTree& out) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  out.parent = tree.parent;
  listChildren(out.parent, out.childBegin, out.child);
  out.leafWeight.assign(n, 0);
  double total = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (tree.parent[i] == NONE) out.root = i;
    if (out.childBegin[i] != out.childBegin[i + 1]) continue;
    out.leafWeight[i] = rawWeight(tree, i, equalWeights);
    if (out.leafWeight[i] < MIN_LEAF_WEIGHT) return false;
    total += out.leafWeight[i];
  }
  if (names != nullptr) {
    out.names = std::move(*names);
  } else {
    out.names = tree.names;
  }
  out.names.resize(n);
  out.source.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) out.source[i] = i;
  out.filler.assign(n, 0);
  out.reportedWeight.assign(n, NAN);
  out.totalWeight = total;
  return true;
}

// The shaped tree when nothing is folded or grouped and parents come before
// their children: every node stays with its number, fillers of own values
// (BranchValues::Remainder) after them in the order of their parents. The
// input's order then serves for the walks, backwards for the sums: the
// children of a node are added up in the order the walk from the root would
// add them, so that every sum is the same to the last bit, without the walk's
// jumps through memory.
void shapeInOrder(const TreeData& tree, std::vector<std::string>* names,
                  const ShapeOptions& options, ShapedTree& out) {
  const std::uint32_t inputNodes = static_cast<std::uint32_t>(tree.size());
  auto value = [&](std::uint32_t i) { return i < tree.weights.size() ? tree.weights[i] : NAN; };
  // Children of each node, counted where the list of its children will end.
  std::vector<std::uint32_t>& begin = out.childBegin;
  begin.assign(std::size_t{inputNodes} + 2, 0);
  // The parents are in no order: each loop over them asks the memory for
  // what it will touch a few nodes ahead.
  constexpr std::uint32_t AHEAD = 16;
  for (std::uint32_t i = 0; i < inputNodes; ++i) {
    if (i + AHEAD < inputNodes && tree.parent[i + AHEAD] != NONE)
      __builtin_prefetch(&begin[std::size_t{tree.parent[i + AHEAD]} + 2], 1);
    const std::uint32_t p = tree.parent[i];
    if (p != NONE) ++begin[std::size_t{p} + 2];
  }
  const bool ownParts = !options.equalWeights && options.branchValues == BranchValues::Remainder;
  auto hasFiller = [&](std::uint32_t i) {
    const double v = value(i);
    return ownParts && begin[std::size_t{i} + 2] > 0 && !std::isnan(v) && v > 0;
  };
  std::uint32_t fillers = 0;
  for (std::uint32_t i = 0; i < inputNodes; ++i) fillers += hasFiller(i);
  const std::uint32_t n = inputNodes + fillers;

  // The names first, so that the input's list is gone before the rest is made.
  if (names != nullptr) {
    out.names = std::move(*names);
  } else {
    out.names = tree.names;
  }
  out.names.resize(inputNodes);
  out.names.reserve(n);
  out.names.resize(n, std::string(OWN_PART_NAME));
  out.parent.reserve(n);
  out.parent.assign(tree.parent.begin(), tree.parent.end());
  // A leaf's weight as the input gives it, for every node until the inner
  // ones are known.
  std::vector<double>& raw = out.leafWeight;
  raw.reserve(n);
  for (std::uint32_t i = 0; i < inputNodes; ++i) {
    const double v = value(i);
    raw.push_back(options.equalWeights ? 1 : std::isnan(v) ? 0 : v);
  }
  for (std::uint32_t i = 0; fillers > 0 && i < inputNodes; ++i) {
    if (hasFiller(i)) {
      out.parent.push_back(i);
      raw.push_back(value(i));
      ++begin[std::size_t{i} + 2];
    }
  }

  // Children in input order, fillers last, as offsets into one array: each
  // child placed at its parent's cursor begin[p + 1], which ends where the
  // list of p + 1 begins.
  begin.resize(std::size_t{n} + 2, 0);
  for (std::size_t i = 2; i < begin.size(); ++i) begin[i] += begin[i - 1];
  out.child.resize(begin[n + 1]);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i + 2 * AHEAD < n && out.parent[i + 2 * AHEAD] != NONE)
      __builtin_prefetch(&begin[std::size_t{out.parent[i + 2 * AHEAD]} + 1], 1);
    if (i + AHEAD < n && out.parent[i + AHEAD] != NONE)
      __builtin_prefetch(&out.child[begin[std::size_t{out.parent[i + AHEAD]} + 1]], 1);
    const std::uint32_t p = out.parent[i];
    if (p != NONE) out.child[begin[std::size_t{p} + 1]++] = i;
  }
  begin.pop_back();
  auto isLeaf = [&](std::uint32_t i) { return begin[i] == begin[i + 1]; };

  // Subtree weights as the layout will see them (leaves raised to the
  // minimum), and as the input gives them where those differ: side by side,
  // so that adding a node to its parent touches one place.
  struct Sums {
    double weight;
    double reported;
  };
  std::vector<Sums> sums(n, Sums{0, 0});
  std::vector<std::uint8_t>& differs = out.filler;  // until the fillers are marked
  differs.assign(n, 0);
  for (std::uint32_t i = n; i-- > 0;) {
    if (i >= AHEAD && out.parent[i - AHEAD] != NONE)
      __builtin_prefetch(&sums[out.parent[i - AHEAD]], 1);
    Sums& own = sums[i];
    if (isLeaf(i)) {
      own.weight = std::max(raw[i], MIN_LEAF_WEIGHT);
      own.reported = raw[i];
      differs[i] = differs[i] || raw[i] < MIN_LEAF_WEIGHT;
    }
    const std::uint32_t p = out.parent[i];
    if (p != NONE) {
      Sums& above = sums[p];
      above.weight += own.weight;
      above.reported += own.reported;
      differs[p] = differs[p] || differs[i];
    } else {
      out.root = i;
    }
  }
  out.totalWeight = sums[out.root].weight;

  const std::vector<double>& oldTotals = tree.oldTotals;
  sortSiblings(
      options.order, n, begin, out.child, [&](std::uint32_t i) { return i >= inputNodes; },
      [&](std::uint32_t i) { return sums[i].weight; },
      [&](std::uint32_t i) {
        return sums[i].reported - (i < oldTotals.size() ? oldTotals[i] : 0.0);
      },
      [&](std::uint32_t i) -> const std::string& { return out.names[i]; });

  out.reportedWeight.reserve(n);
  out.source.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    out.reportedWeight.push_back(differs[i] ? sums[i].reported : NAN);
    if (!isLeaf(i)) out.leafWeight[i] = 0;
    out.source.push_back(i < inputNodes ? i : NONE);
    out.filler[i] = i >= inputNodes;
  }
}

// shapeTree, taking the names over from `names` (the tree's own) when given.
bool shapeTree(const TreeData& input, std::vector<std::string>* names, const ShapeOptions& options,
               ShapedTree& out, std::string& error) {
  out = ShapedTree();
  std::uint32_t n = static_cast<std::uint32_t>(input.size());
  if (n == 0) return true;
  if (options.order == ChildOrder::Input &&
      options.maxDepth == std::numeric_limits<std::uint32_t>::max() &&
      !(options.groupBelowDegrees > 0) &&
      (options.equalWeights || options.branchValues == BranchValues::Ignore ||
       !hasInnerValues(input))) {
    if (unchangedTree(input, names, options.equalWeights, out)) return true;
    out = ShapedTree();
  }
  if (options.maxDepth == std::numeric_limits<std::uint32_t>::max() &&
      !(options.groupBelowDegrees > 0) &&
      (options.equalWeights || options.branchValues != BranchValues::Total) &&
      parentsComeFirst(input.parent)) {
    shapeInOrder(input, names, options, out);
    return true;
  }

  // Children in input order, then the nodes top-down with their depths.
  std::vector<std::uint32_t> begin, child;
  listChildren(input.parent, begin, child);
  std::uint32_t root = static_cast<std::uint32_t>(
      std::find(input.parent.begin(), input.parent.end(), NONE) - input.parent.begin());
  std::vector<std::uint32_t> topDown;
  topDown.reserve(n);
  topDown.push_back(root);
  for (std::size_t k = 0; k < topDown.size(); ++k) {
    std::uint32_t p = topDown[k];
    for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) topDown.push_back(child[j]);
  }

  // Inner values become filler leaves, numbered after the input's nodes.
  std::vector<std::uint32_t> fillerParent;
  std::vector<double> fillerWeight, givenTotal;
  if (!options.equalWeights && !makeFillers(input, options.branchValues, begin, child, topDown,
                                            fillerParent, fillerWeight, givenTotal, error))
    return false;
  const std::uint32_t inputNodes = n;
  TreeData extended;
  const bool withFillers = !fillerParent.empty();
  if (withFillers) {
    extended.parent = input.parent;
    extended.parent.insert(extended.parent.end(), fillerParent.begin(), fillerParent.end());
    extended.weights.assign(input.weights.begin(), input.weights.end());
    extended.weights.resize(n, NAN);
    extended.weights.insert(extended.weights.end(), fillerWeight.begin(), fillerWeight.end());
    n = static_cast<std::uint32_t>(extended.parent.size());
    listChildren(extended.parent, begin, child);
  }
  const TreeData& tree = withFillers ? extended : input;
  auto isFiller = [&](std::uint32_t i) { return i >= inputNodes; };
  auto nameOf = [&](std::uint32_t i) -> const std::string& {
    static const std::string NO_NAME;
    return i < inputNodes ? input.names[i] : NO_NAME;
  };
  auto takeName = [&](std::uint32_t i) {
    if (i >= inputNodes) return std::string(OWN_PART_NAME);
    if (names != nullptr) return std::move((*names)[i]);
    return input.names[i];
  };
  topDown.clear();
  topDown.reserve(n);
  std::vector<std::uint32_t> depth(n, 0);
  topDown.push_back(root);
  for (std::size_t k = 0; k < topDown.size(); ++k) {
    std::uint32_t p = topDown[k];
    for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) {
      depth[child[j]] = depth[p] + 1;
      topDown.push_back(child[j]);
    }
  }

  // Subtree weights as the layout will see them: leaves raised to the minimum.
  std::vector<double> weight(n, 0);
  for (auto it = topDown.rbegin(); it != topDown.rend(); ++it) {
    std::uint32_t i = *it;
    if (begin[i] == begin[i + 1]) {
      weight[i] = std::max(rawWeight(tree, i, options.equalWeights), MIN_LEAF_WEIGHT);
    }
    if (tree.parent[i] != NONE) weight[tree.parent[i]] += weight[i];
  }
  // Subtree weights as the input gives them, where they differ from those:
  // below a raised leaf or at a given total.
  std::vector<double> reported(n, 0);
  std::vector<std::uint8_t> differs(n, 0);
  for (auto it = topDown.rbegin(); it != topDown.rend(); ++it) {
    std::uint32_t i = *it;
    if (begin[i] == begin[i + 1]) {
      reported[i] = rawWeight(tree, i, options.equalWeights);
      differs[i] = differs[i] || reported[i] < MIN_LEAF_WEIGHT;
    }
    if (i < givenTotal.size() && !std::isnan(givenTotal[i])) {
      reported[i] = givenTotal[i];
      differs[i] = 1;
    }
    if (tree.parent[i] != NONE) {
      reported[tree.parent[i]] += reported[i];
      differs[tree.parent[i]] = differs[tree.parent[i]] || differs[i];
    }
  }

  // Drawing order of the children.
  sortSiblings(
      options.order, n, begin, child, isFiller, [&](std::uint32_t i) { return weight[i]; },
      [&](std::uint32_t i) {
        return reported[i] - (i < input.oldTotals.size() ? input.oldTotals[i] : 0.0);
      },
      nameOf);

  // Which nodes stay, which fold into a leaf, which siblings form a group.
  enum : unsigned char { DROPPED, KEPT, FOLDED_LEAF };
  std::vector<unsigned char> state(n, DROPPED);
  struct Group {
    std::uint32_t parent;  // input node
    std::uint32_t members;
    double weight;
    double reported;
    bool differs;
  };
  std::vector<Group> groups;
  std::vector<std::uint32_t> groupOf(n, NONE);  // input node -> its group of children
  const double total = weight[root];
  const double narrow = options.groupBelowDegrees / 360.0 * total;
  state[root] = KEPT;
  for (std::uint32_t p : topDown) {
    if (state[p] == DROPPED) continue;
    if (depth[p] >= options.maxDepth && begin[p] != begin[p + 1]) {
      state[p] = FOLDED_LEAF;
      continue;
    }
    std::uint32_t narrowCount = 0;
    double narrowWeight = 0, narrowReported = 0;
    bool narrowDiffers = false;
    if (options.groupBelowDegrees > 0) {
      for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) {
        if (weight[child[j]] < narrow && !isFiller(child[j])) {
          ++narrowCount;
          narrowWeight += weight[child[j]];
          narrowReported += reported[child[j]];
          narrowDiffers = narrowDiffers || differs[child[j]];
        }
      }
    }
    bool grouping = narrowCount >= 2;
    for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) {
      if (!grouping || !(weight[child[j]] < narrow) || isFiller(child[j])) state[child[j]] = KEPT;
    }
    if (grouping) {
      groupOf[p] = static_cast<std::uint32_t>(groups.size());
      groups.push_back(Group{p, narrowCount, narrowWeight, narrowReported, narrowDiffers});
    }
  }

  // New numbers: kept nodes in input order, then the groups.
  std::vector<std::uint32_t> renumber(n, NONE);
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (state[i] != DROPPED) renumber[i] = kept++;
  }
  const std::uint32_t count = kept + static_cast<std::uint32_t>(groups.size());
  out.names.resize(count);
  out.parent.assign(count, NONE);
  out.leafWeight.assign(count, 0);
  out.source.assign(count, NONE);
  out.filler.assign(count, 0);
  out.reportedWeight.assign(count, NAN);
  out.childBegin.assign(count + 1, 0);
  out.root = renumber[root];
  out.foldedNodes = n - kept;
  out.totalWeight = total;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t k = renumber[i];
    if (k == NONE) continue;
    out.names[k] = takeName(i);
    out.source[k] = isFiller(i) ? NONE : i;
    out.filler[k] = isFiller(i);
    if (differs[i]) out.reportedWeight[k] = reported[i];
    out.parent[k] = tree.parent[i] == NONE ? NONE : renumber[tree.parent[i]];
    bool leaf = state[i] == FOLDED_LEAF || begin[i] == begin[i + 1];
    out.leafWeight[k] = state[i] == FOLDED_LEAF ? weight[i]
                        : leaf                  ? rawWeight(tree, i, options.equalWeights)
                                                : 0;
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::uint32_t k = kept + static_cast<std::uint32_t>(g);
    out.names[k] = "(" + std::to_string(groups[g].members) + " more)";
    out.parent[k] = renumber[groups[g].parent];
    out.leafWeight[k] = groups[g].weight;
    if (groups[g].differs) out.reportedWeight[k] = groups[g].reported;
  }

  // What each group stands for: its members and everything below them,
  // each node before its children, in drawing order.
  struct Pending {
    std::uint32_t input;
    std::uint32_t above;  // the number of its parent, the group's or a folded node's
  };
  std::vector<Pending> pending;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::uint32_t p = groups[g].parent;
    for (std::uint32_t j = begin[p + 1]; j > begin[p];) {
      const std::uint32_t c = child[--j];
      if (state[c] == DROPPED) pending.push_back(Pending{c, kept + static_cast<std::uint32_t>(g)});
    }
    while (!pending.empty()) {
      const Pending next = pending.back();
      pending.pop_back();
      const auto number = static_cast<std::uint32_t>(count + out.folded.size());
      out.folded.names.push_back(nameOf(next.input));
      out.folded.parent.push_back(next.above);
      out.folded.weight.push_back(weight[next.input]);
      out.folded.source.push_back(next.input);
      for (std::uint32_t j = begin[next.input + 1]; j > begin[next.input];) {
        pending.push_back(Pending{child[--j], number});
      }
    }
  }

  // Children of every new node in drawing order, a node's group last but
  // before its filler.
  out.child.reserve(count > 0 ? count - 1 : 0);
  for (std::uint32_t k = 0; k < count; ++k) {
    out.childBegin[k] = static_cast<std::uint32_t>(out.child.size());
    std::uint32_t i = out.source[k];
    if (i == NONE || state[i] != KEPT) continue;
    bool grouped = groupOf[i] == NONE;
    for (std::uint32_t j = begin[i]; j < begin[i + 1]; ++j) {
      if (!grouped && isFiller(child[j])) {
        out.child.push_back(kept + groupOf[i]);
        grouped = true;
      }
      if (state[child[j]] != DROPPED) out.child.push_back(renumber[child[j]]);
    }
    if (!grouped) out.child.push_back(kept + groupOf[i]);
  }
  out.childBegin[count] = static_cast<std::uint32_t>(out.child.size());
  return true;
}

}  // namespace

ShapedTree shapeTree(const TreeData& tree, const ShapeOptions& options) {
  ShapedTree out;
  std::string error;
  shapeTree(tree, nullptr, options, out, error);
  return out;
}

bool shapeTree(const TreeData& tree, const ShapeOptions& options, ShapedTree& out,
               std::string& error) {
  return shapeTree(tree, nullptr, options, out, error);
}

bool shapeTreeTakingNames(TreeData& tree, const ShapeOptions& options, ShapedTree& out,
                          std::string& error) {
  const bool shaped = shapeTree(tree, &tree.names, options, out, error);
  tree.names = {};
  return shaped;
}

}  // namespace hv
