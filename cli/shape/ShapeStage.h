#ifndef HALVANE_CLI_SHAPESTAGE_H
#define HALVANE_CLI_SHAPESTAGE_H

#include <optional>
#include <string>

#include "layout/SceneHints.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"
#include "text/NumberFormat.h"

namespace hv {

class Notes;

/// What the command line asks of shaping. What it leaves open follows the
/// tree (see shapeStage).
struct ShapeRequest {
  /// --max-depth, --group-below and --weight none; the order and the meaning
  /// of inner values are set by shapeStage from the two fields below.
  ShapeOptions given;
  std::optional<ChildOrder> order;           // --sort
  std::optional<BranchValues> branchValues;  // --branch-values
  bool countItems = false;                   // count the input's leaves under each node (--compare)
  bool colourByItems = false;                // --color-by items: the counts colour the nodes
  bool keepIds = true;  // the input's ids reach the hints; only the data show them
};

/// A tree ready for the layout, with what the pictures take from the input.
struct ShapedInput {
  ShapedTree tree;
  SceneHints hints;              // made for `tree`
  bool weightsAreBytes = false;  // the weights are sizes in bytes
};

/// The shape stage: sorts, folds and groups `tree` as `request` says. The
/// children are sorted as given, else by size for sizes in bytes (a folder),
/// else kept in input order; inner values mean what is given, else what the
/// input says (du's totals, Krona's own counts), else their own part, which
/// `notes` then says once. `unit` writes the weights of the groups' members
/// (its byte flag is the tree's). Consumes the tree: what the layout does not
/// need is freed before the stage returns. Throws RunError, naming `source`.
/// \pre `tree` is a rooted tree (diagnoseTree gives nothing). Time
/// O(n log n) for sorting, O(n) otherwise.
ShapedInput shapeStage(TreeData tree, const ShapeRequest& request, WeightUnit unit,
                       const std::string& source, const Notes& notes);

/// The compare stage: `now` with what only `before` has, and every node's
/// weight in `before` (compareTrees), inner values of each read as
/// shapeStage reads them; says in `notes` how the roots and siblings of one
/// name were matched. Refuses trees whose weights are in different units
/// (sizes in bytes against other numbers, values against leaf counts when
/// `nowCountsLeaves` or `before` has no value). Throws RunError.
/// Time O(n log n), memory O(n).
TreeData compareStage(TreeData now, const TreeData& before, const ShapeRequest& request,
                      bool nowCountsLeaves, const Notes& notes);

}  // namespace hv

#endif  // HALVANE_CLI_SHAPESTAGE_H
