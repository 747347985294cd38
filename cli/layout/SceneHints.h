#ifndef HALVANE_CLI_SCENEHINTS_H
#define HALVANE_CLI_SCENEHINTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "layout/Drawing.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"
#include "text/NumberFormat.h"

namespace hv {

/// What the pictures learn from the input beyond the shaped tree: the hue of
/// each top-level branch, which nodes are "(N more)" groups, and the largest
/// members of each group for its tooltip.
struct SceneHints {
  std::vector<std::uint32_t> branchHue;  // by branch index (see Drawing::branchHue)
  std::vector<std::uint8_t> kind;        // by shaped node (NodeKind)
  std::vector<std::string> note;         // by shaped node; empty without groups
  std::vector<std::string> colourValue;  // by shaped node; empty without input.column
  std::vector<std::string>
      inputIds;  // by shaped node, may end before trailing fillers; empty without input.ids
  // By shaped node, then by node the groups stand for (numbered on from the tree's).
  std::vector<double> oldWeight;     // empty without input.oldTotals
  std::vector<std::uint32_t> items;  // the same; empty unless counted (itemsOf)
};

/// The largest members a group's tooltip names.
constexpr std::size_t GROUP_NOTE_MEMBERS = 3;

/// The hints for `shaped`, made from `input` by shapeTree. A branch's hue is
/// its rank among the root's children in the input's order, so that sorting
/// and grouping leave it alone. Each node gets the value of input.column,
/// when there is one, that colours it. `unit` writes the members' weights;
/// `equalWeights` counts every leaf as 1, as the layout then does.
/// Time and memory O(input nodes).
SceneHints sceneHintsOf(const TreeData& input, const ShapedTree& shaped, bool equalWeights,
                        const WeightUnit& unit);

/// The number of the input's leaves under each shaped node (1 for a leaf of
/// the input; a group counts its members', a filler none), leaves only the
/// tree compared against has not counted. O(input nodes).
std::vector<std::uint32_t> itemsOf(const TreeData& input, const ShapedTree& shaped);

/// Moves the hints into the drawing laid out from the shaped tree.
void applySceneHints(SceneHints&& hints, Drawing& drawing);

}  // namespace hv

#endif  // HALVANE_CLI_SCENEHINTS_H
