#ifndef HALVANE_CLI_TREESHAPING_H
#define HALVANE_CLI_TREESHAPING_H

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TreeData.h"

namespace hv {

enum class ChildOrder { Input, Size, Name };

/// How the host reshapes a tree before the layout.
struct ShapeOptions {
  ChildOrder order = ChildOrder::Input;
  /// Nodes deeper than this fold into their ancestor at this depth, which
  /// keeps their weight as a leaf.
  std::uint32_t maxDepth = std::numeric_limits<std::uint32_t>::max();
  /// Siblings whose sectors would be narrower than this many degrees merge
  /// into one "(N more)" leaf, placed after the others. 0 merges nothing.
  double groupBelowDegrees = 0;
  /// Every leaf weighs 1, whatever the input says.
  bool equalWeights = false;
};

/// The smallest leaf weight the layout works with; lighter leaves are raised to it.
constexpr double MIN_LEAF_WEIGHT = 0.00001;

/// A tree ready for the layout: nodes numbered in the order they will be
/// added to the graph, children of each node listed in their drawing order.
struct ShapedTree {
  static constexpr std::uint32_t NO_PARENT = std::numeric_limits<std::uint32_t>::max();

  std::vector<std::string> names;
  std::vector<std::uint32_t> parent;      // NO_PARENT for the root
  std::vector<double> leafWeight;         // a leaf's weight (raw, may be below MIN_LEAF_WEIGHT)
  std::vector<std::uint32_t> childBegin;  // children of n: child[childBegin[n] .. childBegin[n+1])
  std::vector<std::uint32_t> child;
  std::vector<std::uint32_t> source;  // the node of the input, NO_PARENT for a "(N more)" leaf
  std::uint32_t root = 0;
  std::uint32_t foldedNodes = 0;  // nodes that went into an ancestor or a group
  double totalWeight = 0;         // the root's subtree weight, leaves raised to the minimum

  std::size_t size() const { return names.size(); }
};

/// Sorts, folds and groups `tree` as `options` say. \pre `tree` is a rooted
/// tree (diagnoseTree gives nothing). Kept nodes keep the relative order of
/// the input; "(N more)" leaves come after them. Children sorted by size
/// compare subtree weights with leaves raised to MIN_LEAF_WEIGHT, as the
/// layout will see them; ties keep the input order. A leaf without a weight
/// (NaN) weighs 0. Time O(n log n) for sorting, O(n) otherwise; no recursion.
ShapedTree shapeTree(const TreeData& tree, const ShapeOptions& options);

/// The same, taking the names over from `tree` instead of copying them; the
/// tree keeps everything else.
ShapedTree shapeTree(TreeData&& tree, const ShapeOptions& options);

/// The same tree with no change: node k is the input's k-th node, children in
/// input order. Also for inputs that are not trees (every parent link is
/// kept as an edge, a cycle too), so that the layout's own check can refuse
/// them. O(n).
ShapedTree unshapedTree(const TreeData& tree, bool equalWeights);

}  // namespace hv

#endif  // HALVANE_CLI_TREESHAPING_H
