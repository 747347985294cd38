#include "shape/ShapeStage.h"

#include <cmath>

#include "command/RunError.h"
#include "shape/TreeComparison.h"

namespace hv {

namespace {

/// The meaning of inner values: as given, else as the input says (du's
/// totals), else totals when each is the sum of its children's, else their
/// own part; said once in a note when there are any.
BranchValues branchValuesFor(const TreeData& tree, const ShapeRequest& request,
                             const Notes& notes) {
  if (request.branchValues) return *request.branchValues;
  if (tree.innerValues == TreeData::InnerValues::Totals) return BranchValues::Total;
  if (tree.innerValues == TreeData::InnerValues::Own) return BranchValues::Remainder;
  if (innerValuesAreTotals(tree)) {
    notes(tree.source +
          ": values on inner nodes are read as subtree totals, as each is the sum of its "
          "children's (--branch-values remainder reads them as their own part)");
    return BranchValues::Total;
  }
  if (hasInnerValues(tree)) {
    notes(tree.source +
          ": values on inner nodes are read as their own part beside their children's "
          "(--branch-values total reads them as subtree totals)");
  }
  return BranchValues::Remainder;
}

bool hasAnyValue(const TreeData& tree) {
  for (double w : tree.weights)
    if (!std::isnan(w)) return true;
  return false;
}

/// What the weights of `tree` are, in words, for the units' refusal.
const char* unitWords(const TreeData& tree, bool countsLeaves) {
  if (countsLeaves) return "leaf counts";
  return tree.weightsAreBytes ? "sizes in bytes" : "numbers that are not sizes in bytes";
}

}  // namespace

TreeData compareStage(TreeData now, const TreeData& before, const ShapeRequest& request,
                      bool nowCountsLeaves, const Notes& notes) {
  // A root without a value is an empty tree, whatever its unit: it weighs 0.
  const bool beforeEmpty = before.size() <= 1 && !hasAnyValue(before);
  const bool beforeCountsLeaves = request.given.equalWeights || !hasAnyValue(before);
  const bool nowBytes = now.weightsAreBytes && !nowCountsLeaves;
  const bool beforeBytes = before.weightsAreBytes && !beforeCountsLeaves;
  if (!beforeEmpty && (nowCountsLeaves != beforeCountsLeaves || nowBytes != beforeBytes)) {
    throw RunError::failed("cannot compare " + now.source + " (" + unitWords(now, nowCountsLeaves) +
                           ") with " + before.source + " (" +
                           unitWords(before, beforeCountsLeaves) + ")");
  }
  const std::vector<double> totals = reportedTotals(before, branchValuesFor(before, request, notes),
                                                    beforeCountsLeaves && !beforeEmpty);
  ComparedTrees compared = compareTrees(std::move(now), before, totals);
  for (const std::string& line : compared.notes) notes(line);
  return std::move(compared.tree);
}

ShapedInput shapeStage(TreeData tree, const ShapeRequest& request, WeightUnit unit,
                       const std::string& source, const Notes& notes) {
  ShapeOptions shape = request.given;
  shape.order = request.order.value_or(tree.weightsAreBytes ? ChildOrder::Size : ChildOrder::Input);
  shape.branchValues = branchValuesFor(tree, request, notes);
  ShapedInput out;
  out.weightsAreBytes = tree.weightsAreBytes && !shape.equalWeights;
  if (!request.keepIds) tree.ids = {};
  // The names move over to the shaped tree unless the groups' notes still
  // need them; the ids follow once it is made.
  std::string error;
  const bool grouping = shape.groupBelowDegrees > 0;
  // Without groups, colours of a column, old totals or counts of items, the
  // hints read nothing of the tree but its ids: the shaped tree may take
  // over its parents, values and lines as well.
  const bool whole = !grouping && tree.column.empty() && tree.oldTotals.empty() &&
                     !request.countItems && !request.colourByItems;
  const bool shaped = grouping ? shapeTree(tree, shape, out.tree, error)
                      : whole  ? shapeTreeTakingOver(tree, shape, out.tree, error)
                               : shapeTreeTakingNames(tree, shape, out.tree, error);
  if (!shaped) {
    throw RunError::failed(source + ": " + error);
  }
  // What the hints below do not read goes at once: only the groups' notes
  // weigh their members again.
  tree.lines = {};
  if (!grouping) tree.weights = {};
  // Weights beyond what a double holds would leave every angle undefined.
  if (!std::isfinite(out.tree.totalWeight)) {
    throw RunError::failed(source + ": the weights add up to more than can be laid out (" +
                           std::to_string(out.tree.totalWeight) + ")");
  }
  unit.bytes = out.weightsAreBytes;
  out.hints = sceneHintsOf(tree, out.tree, shape.equalWeights, unit);
  tree.column = {};
  tree.oldTotals = {};
  tree.names = {};
  tree.weights = {};
  out.hints.inputIds = shapedIds(std::move(tree.ids), out.tree);
  if (request.countItems || request.colourByItems) out.hints.items = itemsOf(tree, out.tree);
  if (request.colourByItems) {
    out.hints.colourValue.assign(out.tree.size(), std::string());
    for (std::uint32_t k = 0; k < out.tree.size(); ++k)
      if (out.hints.kind[k] != OWN_VALUE_NODE)
        out.hints.colourValue[k] = std::to_string(out.hints.items[k]);
  }
  return out;
}

}  // namespace hv
