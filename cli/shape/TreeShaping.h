#ifndef HALVANE_CLI_TREESHAPING_H
#define HALVANE_CLI_TREESHAPING_H

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "read/TreeData.h"
#include "shape/FoldedNodes.h"

namespace hv {

/// Change: by subtree weight less its weight in the tree compared against
/// (TreeData::oldTotals; 0 where there is none), the largest growth first,
/// ties as Size orders them.
enum class ChildOrder { Input, Size, Name, Change };

/// What a value on an inner node means. Ignore: nothing (only leaves weigh).
/// Remainder: the node's own part beside its children's, drawn as a filler
/// leaf after them. Total: the weight of its whole subtree; its children share
/// it and the rest, if any, is a filler leaf after them.
enum class BranchValues { Ignore, Remainder, Total };

/// The name of the leaf that stands for an inner node's own part beside its
/// children: its own value, or the rest of its total that they leave.
constexpr const char* OWN_PART_NAME = "(own part)";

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
  BranchValues branchValues = BranchValues::Ignore;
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
  std::vector<std::uint32_t>
      source;  // the node of the input, NO_PARENT for a "(N more)" leaf or a filler
  /// 1 for a filler: a leaf made for its parent's own value or the unfilled
  /// rest of its total. It has no name and is part of its parent's sector:
  /// the drawing marks it OWN_VALUE_NODE, which writers neither label nor colour.
  std::vector<std::uint8_t> filler;
  /// The subtree weight to report (tooltips, JSON, TSV): the input's sum, or
  /// a node's given total. NaN where it equals the layout's subtree weight;
  /// it differs where leaves below were raised to MIN_LEAF_WEIGHT.
  std::vector<double> reportedWeight;
  std::uint32_t root = 0;
  std::uint32_t foldedNodes = 0;  // nodes that went into an ancestor or a group
  double totalWeight = 0;         // the root's subtree weight, leaves raised to the minimum
  FoldedNodes folded;             // what the "(N more)" leaves stand for; base: size()

  std::size_t size() const { return names.size(); }
};

/// The nodes a thread shapes at least: smaller trees are shaped on one thread.
constexpr std::size_t SHAPE_NODES_PER_THREAD = 65536;

/// Sorts, folds and groups `tree` as `options` say. \pre `tree` is a rooted
/// tree (diagnoseTree gives nothing). Kept nodes keep the relative order of
/// the input; "(N more)" leaves come after them. Children sorted by size
/// compare subtree weights with leaves raised to MIN_LEAF_WEIGHT, as the
/// layout will see them; ties keep the input order. A leaf without a weight
/// (NaN) weighs 0. Time O(n log n) for sorting, O(n) otherwise; no recursion.
/// Shared among the usable cores, `nodesPerThread` nodes at least each, with
/// the one-thread result to the last bit.
ShapedTree shapeTree(const TreeData& tree, const ShapeOptions& options,
                     std::size_t nodesPerThread = SHAPE_NODES_PER_THREAD);

/// The same, failing with one line in `error` when, with BranchValues::Total,
/// the children of a node add up to more than its total (naming the node).
/// Fillers come after their siblings in any order and are never grouped.
bool shapeTree(const TreeData& tree, const ShapeOptions& options, ShapedTree& out,
               std::string& error, std::size_t nodesPerThread = SHAPE_NODES_PER_THREAD);

/// Whether a node with children has a value above 0 of its own in `tree`.
bool hasInnerValues(const TreeData& tree);

/// The same, taking the names over from `tree` instead of copying them: its
/// names are left empty, and it keeps everything else.
bool shapeTreeTakingNames(TreeData& tree, const ShapeOptions& options, ShapedTree& out,
                          std::string& error, std::size_t nodesPerThread = SHAPE_NODES_PER_THREAD);

/// The same, taking over what more of `tree` the shaped tree can use: where
/// every node keeps its number and the values on inner nodes are totals,
/// the parents, the values and the lines as well (the tree then has no
/// nodes left, its ids, column and old totals as they were).
bool shapeTreeTakingOver(TreeData& tree, const ShapeOptions& options, ShapedTree& out,
                         std::string& error, std::size_t nodesPerThread = SHAPE_NODES_PER_THREAD);

/// The input's ids (TreeData::ids) by node of `shaped`, made from that input:
/// a node's id is its source's, "" for a group or a filler; the list ends
/// before the last nodes where those are all groups or fillers (readers of it
/// take a node beyond its end for ""). Takes the ids over; empty when `ids`
/// is. O(n).
std::vector<std::string> shapedIds(std::vector<std::string>&& ids, const ShapedTree& shaped);

/// Whether the values on inner nodes read as subtree totals: at least one
/// inner node has a value, and each that has one equals the sum of its
/// children's totals (a child's total is its value, else the sum of its
/// children's; a leaf without a value counts 0) within a relative 1e-9, as
/// sums of decimal fractions round. Nodes on a cycle are not looked at. O(n),
/// no recursion.
bool innerValuesAreTotals(const TreeData& tree);

/// The same tree with no change: node k is the input's k-th node, children in
/// input order. Also for inputs that are not trees (every parent link is
/// kept as an edge, a cycle too), so that the layout's own check can refuse
/// them; without a node lacking a parent, `root` is NO_PARENT. O(n).
ShapedTree unshapedTree(const TreeData& tree, bool equalWeights);

}  // namespace hv

#endif  // HALVANE_CLI_TREESHAPING_H
