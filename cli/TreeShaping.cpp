#include "TreeShaping.h"

#include <algorithm>
#include <cmath>

#include <velmora/Prefetch.h>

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
  auto root = std::find(out.parent.begin(), out.parent.end(), NONE);
  out.root = root == out.parent.end() ? 0 : static_cast<std::uint32_t>(root - out.parent.begin());
  return out;
}

namespace {

// The shaped tree when nothing is sorted, folded or grouped: node k is the
// input's k-th, children in input order. Without a walk of the tree, which
// for a big tree costs more than all the rest.
ShapedTree unchangedTree(const TreeData& tree, std::vector<std::string>* names, bool equalWeights) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  ShapedTree out;
  out.parent = tree.parent;
  listChildren(out.parent, out.childBegin, out.child);
  if (names != nullptr) {
    out.names = std::move(*names);
  } else {
    out.names = tree.names;
  }
  out.names.resize(n);
  out.leafWeight.assign(n, 0);
  out.source.resize(n);
  double total = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    out.source[i] = i;
    if (tree.parent[i] == NONE) out.root = i;
    if (out.childBegin[i] != out.childBegin[i + 1]) continue;
    out.leafWeight[i] = rawWeight(tree, i, equalWeights);
    total += std::max(out.leafWeight[i], MIN_LEAF_WEIGHT);
  }
  out.totalWeight = total;
  return out;
}

// shapeTree, taking the names over from `names` (the tree's own) when given.
ShapedTree shapeTree(const TreeData& tree, std::vector<std::string>* names,
                     const ShapeOptions& options) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  ShapedTree out;
  if (n == 0) return out;
  if (options.order == ChildOrder::Input &&
      options.maxDepth == std::numeric_limits<std::uint32_t>::max() &&
      !(options.groupBelowDegrees > 0)) {
    return unchangedTree(tree, names, options.equalWeights);
  }

  // Children in input order, then the nodes top-down with their depths.
  std::vector<std::uint32_t> begin, child;
  listChildren(tree.parent, begin, child);
  std::uint32_t root = static_cast<std::uint32_t>(
      std::find(tree.parent.begin(), tree.parent.end(), NONE) - tree.parent.begin());
  std::vector<std::uint32_t> topDown;
  topDown.reserve(n);
  std::vector<std::uint32_t> depth(n, 0);
  topDown.push_back(root);
  // The nodes of a big tree lie all over memory: what a walk reads of a node
  // a few places on is asked for now.
  constexpr std::size_t AHEAD = 16;
  for (std::size_t k = 0; k < topDown.size(); ++k) {
    if (k + AHEAD < topDown.size()) vlm::detail::prefetchLine(&begin[topDown[k + AHEAD]]);
    std::uint32_t p = topDown[k];
    for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) {
      depth[child[j]] = depth[p] + 1;
      topDown.push_back(child[j]);
    }
  }

  // Subtree weights as the layout will see them: leaves raised to the minimum.
  std::vector<double> weight(n, 0);
  for (auto it = topDown.rbegin(); it != topDown.rend(); ++it) {
    if (topDown.rend() - it > static_cast<std::ptrdiff_t>(AHEAD)) {
      const std::uint32_t later = *(it + AHEAD);
      vlm::detail::prefetchLine(&begin[later]);
      vlm::detail::prefetchLine(&tree.parent[later]);
      vlm::detail::prefetchLine(&weight[later]);
      if (later < tree.weights.size()) vlm::detail::prefetchLine(&tree.weights[later]);
    }
    if (topDown.rend() - it > static_cast<std::ptrdiff_t>(AHEAD / 2)) {
      const std::uint32_t p = tree.parent[*(it + AHEAD / 2)];
      if (p != NONE) vlm::detail::prefetchLine(&weight[p]);
    }
    std::uint32_t i = *it;
    if (begin[i] == begin[i + 1]) {
      weight[i] = std::max(rawWeight(tree, i, options.equalWeights), MIN_LEAF_WEIGHT);
    }
    if (tree.parent[i] != NONE) weight[tree.parent[i]] += weight[i];
  }

  // Drawing order of the children.
  if (options.order != ChildOrder::Input) {
    for (std::uint32_t p = 0; p < n; ++p) {
      auto first = child.begin() + begin[p], last = child.begin() + begin[p + 1];
      if (last - first < 2) continue;
      // Children are listed in input order, which is the order of their
      // numbers: ties broken by number keep it, without a stable sort's buffer.
      if (options.order == ChildOrder::Size) {
        std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
          return weight[a] > weight[b] || (weight[a] == weight[b] && a < b);
        });
      } else {
        std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
          int order = tree.names[a].compare(tree.names[b]);
          return order < 0 || (order == 0 && a < b);
        });
      }
    }
  }

  // Which nodes stay, which fold into a leaf, which siblings form a group.
  enum : unsigned char { DROPPED, KEPT, FOLDED_LEAF };
  std::vector<unsigned char> state(n, DROPPED);
  struct Group {
    std::uint32_t parent;  // input node
    std::uint32_t members;
    double weight;
  };
  std::vector<Group> groups;
  std::vector<std::uint32_t> groupOf(n, NONE);  // input node -> its group of children
  const double total = weight[root];
  const double narrow = options.groupBelowDegrees / 360.0 * total;
  state[root] = KEPT;
  for (std::size_t q = 0; q < topDown.size(); ++q) {
    if (q + AHEAD < topDown.size()) {
      const std::uint32_t later = topDown[q + AHEAD];
      vlm::detail::prefetchLine(&state[later]);
      vlm::detail::prefetchLine(&begin[later]);
      vlm::detail::prefetchLine(&depth[later]);
    }
    if (q + AHEAD / 2 < topDown.size()) {
      const std::uint32_t soon = topDown[q + AHEAD / 2];
      if (begin[soon] != begin[soon + 1]) vlm::detail::prefetchLine(&state[child[begin[soon]]]);
    }
    const std::uint32_t p = topDown[q];
    if (state[p] == DROPPED) continue;
    if (depth[p] >= options.maxDepth && begin[p] != begin[p + 1]) {
      state[p] = FOLDED_LEAF;
      continue;
    }
    std::uint32_t narrowCount = 0;
    double narrowWeight = 0;
    if (options.groupBelowDegrees > 0) {
      for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) {
        if (weight[child[j]] < narrow) {
          ++narrowCount;
          narrowWeight += weight[child[j]];
        }
      }
    }
    bool grouping = narrowCount >= 2;
    for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) {
      if (!grouping || !(weight[child[j]] < narrow)) state[child[j]] = KEPT;
    }
    if (grouping) {
      groupOf[p] = static_cast<std::uint32_t>(groups.size());
      groups.push_back(Group{p, narrowCount, narrowWeight});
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
  out.childBegin.assign(count + 1, 0);
  out.root = renumber[root];
  out.foldedNodes = n - kept;
  out.totalWeight = total;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i + AHEAD < n && tree.parent[i + AHEAD] != NONE) {
      vlm::detail::prefetchLine(&renumber[tree.parent[i + AHEAD]]);
    }
    std::uint32_t k = renumber[i];
    if (k == NONE) continue;
    out.names[k] = names != nullptr ? std::move((*names)[i]) : tree.names[i];
    out.source[k] = i;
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
  }

  // Children of every new node in drawing order, a node's group last.
  out.child.reserve(count > 0 ? count - 1 : 0);
  for (std::uint32_t k = 0; k < count; ++k) {
    if (k + AHEAD < count && out.source[k + AHEAD] != NONE) {
      const std::uint32_t later = out.source[k + AHEAD];
      if (begin[later] != begin[later + 1]) {
        vlm::detail::prefetchLine(&state[child[begin[later]]]);
        vlm::detail::prefetchLine(&renumber[child[begin[later]]]);
      }
    }
    out.childBegin[k] = static_cast<std::uint32_t>(out.child.size());
    std::uint32_t i = out.source[k];
    if (i == NONE || state[i] != KEPT) continue;
    for (std::uint32_t j = begin[i]; j < begin[i + 1]; ++j) {
      if (state[child[j]] != DROPPED) out.child.push_back(renumber[child[j]]);
    }
    if (groupOf[i] != NONE) out.child.push_back(kept + groupOf[i]);
  }
  out.childBegin[count] = static_cast<std::uint32_t>(out.child.size());
  return out;
}

}  // namespace

ShapedTree shapeTree(const TreeData& tree, const ShapeOptions& options) {
  return shapeTree(tree, nullptr, options);
}

ShapedTree shapeTree(TreeData&& tree, const ShapeOptions& options) {
  ShapedTree out = shapeTree(tree, &tree.names, options);
  tree.names = {};
  return out;
}

}  // namespace hv
