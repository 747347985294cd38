// What the pictures learn beside the shaped tree: the hue of each top-level
// branch (its rank among the root's children as the input lists them) and
// the kind of every node.

#include "layout/SceneHints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "shape/TreeShaping.h"

namespace hv {
namespace {

constexpr std::uint32_t NONE = TreeData::NO_PARENT;

/// r (own 2) > [a 1, b 5 > [x 4, y 1], c 3, d 0.1, e 0.1], listed in that order.
TreeData listedTree() {
  TreeData t;
  t.parent = {NONE, 0, 0, 2, 2, 0, 0, 0};
  t.names = {"r", "a", "b", "x", "y", "c", "d", "e"};
  t.weights = {2, 1, NAN, 4, 1, 3, 0.1, 0.1};
  t.lines = {1, 2, 3, 4, 5, 6, 7, 8};
  t.source = "listed";
  return t;
}

constexpr std::uint8_t N = NODE_OF_INPUT, G = GROUP_NODE, O = OWN_VALUE_NODE;

// Sorting, grouping, folding and fillers leave each branch its hue, and the
// kinds follow the nodes wherever the shaping numbers them.
TEST(SceneHints, BranchesKeepTheirRankAndNodesTheirKind) {
  struct Case {
    const char* what;
    ChildOrder order;
    BranchValues branch;
    double groupBelow;
    std::uint32_t maxDepth;
    std::vector<std::uint32_t> hue;  // by the shaped root's children in drawing order
    std::vector<std::uint8_t> kind;  // by shaped node
  };
  constexpr std::uint32_t ALL = std::numeric_limits<std::uint32_t>::max();
  const Case cases[] = {
      {"as listed",
       ChildOrder::Input,
       BranchValues::Ignore,
       0,
       ALL,
       {0, 1, 2, 3, 4},
       {N, N, N, N, N, N, N, N}},
      {"by size",
       ChildOrder::Size,
       BranchValues::Ignore,
       0,
       ALL,
       {1, 2, 0, 3, 4},
       {N, N, N, N, N, N, N, N}},
      // The root's own part comes last, beyond every rank.
      {"by size with the own part",
       ChildOrder::Size,
       BranchValues::Remainder,
       0,
       ALL,
       {1, 2, 0, 3, 4, 5},
       {N, N, N, N, N, N, N, N, O}},
      // d and e merge into a group, numbered after the kept nodes.
      {"grouped",
       ChildOrder::Size,
       BranchValues::Ignore,
       10,
       ALL,
       {1, 2, 0, 5},
       {N, N, N, N, N, N, G}},
      {"grouped with the own part",
       ChildOrder::Size,
       BranchValues::Remainder,
       10,
       ALL,
       {1, 2, 0, 5, 5},
       {N, N, N, N, N, N, O, G}},
      // x and y fold into b.
      {"folded", ChildOrder::Size, BranchValues::Ignore, 0, 1, {1, 2, 0, 3, 4}, {N, N, N, N, N, N}},
      {"by name",
       ChildOrder::Name,
       BranchValues::Ignore,
       0,
       ALL,
       {0, 1, 2, 3, 4},
       {N, N, N, N, N, N, N, N}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeOptions options;
    options.order = c.order;
    options.branchValues = c.branch;
    options.groupBelowDegrees = c.groupBelow;
    options.maxDepth = c.maxDepth;
    const TreeData input = listedTree();
    ShapedTree shaped;
    std::string error;
    ASSERT_TRUE(shapeTree(input, options, shaped, error)) << error;
    const SceneHints hints = sceneHintsOf(input, shaped, false, WeightUnit{});
    EXPECT_EQ(hints.branchHue, c.hue);
    EXPECT_EQ(hints.kind, c.kind);
  }
}

}  // namespace
}  // namespace hv
