#ifndef HALVANE_CLI_TREECOMPARISON_H
#define HALVANE_CLI_TREECOMPARISON_H

#include <string>
#include <vector>

#include "read/TreeData.h"
#include "shape/TreeShaping.h"

namespace hv {

/// A tree and the tree it is compared against, as one: the new tree's nodes
/// keep their numbers, and what only the old tree has follows them, each
/// under the node its parent matched, without a value of its own.
struct ComparedTrees {
  TreeData tree;
  /// What the user should know of the matching, one line each: roots of
  /// different names, the first two siblings of one name.
  std::vector<std::string> notes;
};

/// Every node's subtree weight as the report gives it: a total where the
/// node's value is one (`values` Total, on an inner node with a value), else
/// its own value beside its children's; a node without a value weighs 0, a
/// leaf 1 when `equalWeights`. Not raised to MIN_LEAF_WEIGHT. O(n), no
/// recursion. \pre `tree` is a rooted tree.
std::vector<double> reportedTotals(const TreeData& tree, BranchValues values, bool equalWeights);

/// Matches `now` against `before` by the path of names from the root (the
/// roots match whatever their names), and returns `now` with the nodes only
/// `before` has appended, and with `oldTotals` set: each node's subtree
/// weight in `before` (0 where it has no match), from `beforeTotals`
/// (reportedTotals of `before`). Siblings of one name match in their order:
/// the second of a name in one tree matches the second in the other. Time
/// O(n log n) for the names of siblings, memory O(n); the matched pairs of a
/// level are shared among the usable cores, `pairsPerThread` at least each.
/// \pre both are rooted trees.
ComparedTrees compareTrees(TreeData now, const TreeData& before,
                           const std::vector<double>& beforeTotals,
                           std::size_t pairsPerThread = 4096);

}  // namespace hv

#endif  // HALVANE_CLI_TREECOMPARISON_H
