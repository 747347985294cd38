#ifndef HALVANE_CLI_DRAWING_H
#define HALVANE_CLI_DRAWING_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rules/NodeSectors.h"
#include "shape/FoldedNodes.h"
#include "velmora/Node.h"

namespace vlm {
class Graph;
class CoordVectorProperty;
class DoubleVectorProperty;
class LayoutProperty;
class SizeProperty;
class IntegerProperty;
}  // namespace vlm

namespace hv {

/// The rows a picture's legend of the top-level branches holds: with more
/// branches than that, the last row sums the smallest.
constexpr std::size_t LEGEND_ROWS = 24;

/// What a picture's legend needs of the root's children that its folding
/// left out: how many children the whole tree's root has (own parts aside),
/// and the weight of all but the LEGEND_ROWS - 1 heaviest of them, summed
/// heaviest first as the legend sums its last row. `branches` is 0 when the
/// drawing has every child of the root.
struct LegendRest {
  std::uint32_t branches = 0;
  double weight = 0;
};

/// What a node of a drawing stands for.
enum NodeKind : std::uint8_t {
  NODE_OF_INPUT = 0,  // a node of the input
  GROUP_NODE = 1,     // a "(N more)" leaf standing for siblings merged into it
  OWN_VALUE_NODE = 2  // an inner node's own value, drawn unlabelled and uncoloured
};

/// A laid-out tree as every writer sees it: the graph and its six view
/// properties after a run, plus what the host knows about each node.
/// Per-node vectors are indexed by the host's node number k, and nodeOf(k) is
/// that node in the graph. Nothing here is owned except the vectors; the graph
/// and the properties outlive the drawing. The data's drawing made from the
/// tree (dataDrawing) has neither graph nor view properties: its writers make
/// each node's view values from `sectors` as the layout would have stored them.
struct Drawing {
  static constexpr std::uint32_t NO_PARENT = std::numeric_limits<std::uint32_t>::max();

  const vlm::Graph* graph = nullptr;
  const vlm::CoordVectorProperty* polygons = nullptr;     // "viewPolygonCoords"
  const vlm::CoordVectorProperty* labelPaths = nullptr;   // "viewLabelPaths"
  const vlm::DoubleVectorProperty* labelSizes = nullptr;  // "viewLabelPathsSize"
  const vlm::LayoutProperty* layout = nullptr;            // "viewLayout"
  const vlm::SizeProperty* size = nullptr;                // "viewSize"
  const vlm::IntegerProperty* shape = nullptr;            // "viewShape"

  std::vector<std::string> names;     // raw bytes as read; writers escape them
  std::vector<std::uint32_t> parent;  // NO_PARENT for the root
  std::vector<std::uint32_t> depth;   // 0 for the root
  std::vector<double> weight;         // subtree weight as the input gives it
  // The index of the root's child above the node; NO_PARENT for the root.
  std::vector<std::uint32_t> branch;
  std::uint32_t root = 0;
  std::uint32_t branchCount = 0;  // number of the root's children
  LegendRest legendRest;          // the root's children left out of a folded picture
  bool weightsAreBytes = false;   // a directory scan: show weights as KiB, MiB, ...
  // Hints for the pictures; each may be empty.
  // By branch index: the rank that picks the branch's hue, so that a branch
  // keeps its colour however its siblings are sorted or grouped.
  std::vector<std::uint32_t> branchHue;
  // By node: what the node stands for (NodeKind).
  std::vector<std::uint8_t> kind;
  // By node: a line that tooltips add (a group's largest members).
  std::vector<std::string> note;
  // By node: the value of the input's column that colours it (--color-by COLUMN).
  std::vector<std::string> colourValue;
  // By node: its id in the input as written ("" for a node the input has no
  // record of: a group, an own part, a made-up root); empty when the input
  // has no ids or the output does not show them.
  std::vector<std::string> inputIds;
  // By node: its subtree weight in the tree compared against (--compare), 0
  // for a node that tree lacks; empty without a comparison.
  std::vector<double> oldWeight;
  // By node: the input's leaves under it (1 for a leaf of the input); empty
  // unless they were counted.
  std::vector<std::uint32_t> items;
  // The rings the layout ran with, for a writer that lays a subtree out again
  // by the same rules: equal area (else equal width), the first ring's width
  // (the module's DEFAULT_RADIUS_INCR) and the gap between rings (raidusSpace).
  bool equalSurface = true;
  double ringWidth = halvane::MODULE_RING_WIDTH;
  double ringGap = halvane::MODULE_RING_GAP;
  // By node: its sector as angles and radii, the numbers the layout outlined
  // (see fillSectors); writers read a sector's angles and radii here.
  std::vector<halvane::NodeSector> sectors;
  // What the "(N more)" groups stand for, numbered on from the drawing's
  // nodes; the layout never saw these.
  FoldedNodes folded;
  // The graph's node of node k; empty when it is the graph's node k itself.
  std::vector<vlm::node> graphNodes;
  // The number node k has in the whole tree, which outputs show (a picture of
  // a folded tree names its nodes as the whole tree's picture does); empty
  // when it is k itself.
  std::vector<std::uint32_t> numbers;

  vlm::node nodeOf(std::uint32_t k) const {
    return k < graphNodes.size() ? graphNodes[k] : vlm::node(k);
  }
  std::uint32_t numberOf(std::uint32_t k) const { return k < numbers.size() ? numbers[k] : k; }
  /// Node k's id in the input; "" when it has none.
  const std::string& inputIdOf(std::uint32_t k) const {
    static const std::string NONE;
    return k < inputIds.size() ? inputIds[k] : NONE;
  }
  /// Node k's sector; all zero when the drawing has none for it.
  halvane::NodeSector sectorOf(std::uint32_t k) const {
    return k < sectors.size() ? sectors[k] : halvane::NodeSector{0, 0, 0, 0};
  }
};

}  // namespace hv

#endif  // HALVANE_CLI_DRAWING_H
