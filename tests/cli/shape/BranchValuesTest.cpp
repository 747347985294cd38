// Values on inner nodes: their own part beside the children's (remainder) or
// the total of the subtree (total), drawn through filler leaves; and the
// weights reported beside the layout's.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layout/SceneHints.h"
#include "shape/TreeShaping.h"

namespace hv {
namespace {

constexpr std::uint32_t NONE = TreeData::NO_PARENT;

/// r (10) > [a (6) > [x 1, y 2], b 3]: with totals a holds 3 empty, r 1.
TreeData valuedTree() {
  TreeData t;
  t.parent = {NONE, 0, 1, 1, 0};
  t.names = {"r", "a", "x", "y", "b"};
  t.weights = {10, 6, 1, 2, 3};
  t.lines = {1, 2, 3, 4, 5};
  t.source = "valued";
  return t;
}

struct Sector {
  std::string name;  // "" for a filler
  bool filler;
  double leafWeight;
};

/// The children of the node named `name`, in drawing order.
std::vector<Sector> childrenOf(const ShapedTree& t, const std::string& name) {
  std::vector<Sector> out;
  for (std::uint32_t k = 0; k < t.size(); ++k) {
    if (t.names[k] != name || t.filler[k]) continue;
    for (std::uint32_t j = t.childBegin[k]; j < t.childBegin[k + 1]; ++j) {
      const std::uint32_t c = t.child[j];
      out.push_back({t.names[c], t.filler[c] != 0, t.leafWeight[c]});
    }
  }
  return out;
}

bool operator==(const Sector& a, const Sector& b) {
  return a.name == b.name && a.filler == b.filler && a.leafWeight == b.leafWeight;
}

void PrintTo(const Sector& s, std::ostream* os) {
  *os << (s.filler ? "filler " : "") << '"' << s.name << "\" " << s.leafWeight;
}

struct BranchCase {
  const char* label;
  BranchValues mode;
  ChildOrder order;
  std::vector<Sector> rootChildren;
  std::vector<Sector> aChildren;
  double total;  // the layout's total weight
};

class BranchValue : public testing::TestWithParam<BranchCase> {};

TEST_P(BranchValue, BecomesAFillerAfterTheChildren) {
  const BranchCase& c = GetParam();
  ShapeOptions options;
  options.branchValues = c.mode;
  options.order = c.order;
  ShapedTree t;
  std::string error;
  ASSERT_TRUE(shapeTree(valuedTree(), options, t, error)) << error;
  EXPECT_EQ(c.rootChildren, childrenOf(t, "r"));
  EXPECT_EQ(c.aChildren, childrenOf(t, "a"));
  EXPECT_DOUBLE_EQ(c.total, t.totalWeight);
  for (std::uint32_t k = 0; k < t.size(); ++k) {
    if (!t.filler[k]) continue;
    EXPECT_EQ(ShapedTree::NO_PARENT, t.source[k]) << "a filler is no node of the input";
    EXPECT_EQ(t.childBegin[k], t.childBegin[k + 1]) << "a filler is a leaf";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BranchValue,
    testing::Values(BranchCase{"ignore",
                               BranchValues::Ignore,
                               ChildOrder::Input,
                               {{"a", false, 0}, {"b", false, 3}},
                               {{"x", false, 1}, {"y", false, 2}},
                               6},
                    BranchCase{"remainder",
                               BranchValues::Remainder,
                               ChildOrder::Input,
                               {{"a", false, 0}, {"b", false, 3}, {"(own part)", true, 10}},
                               {{"x", false, 1}, {"y", false, 2}, {"(own part)", true, 6}},
                               22},
                    BranchCase{"total",
                               BranchValues::Total,
                               ChildOrder::Input,
                               {{"a", false, 0}, {"b", false, 3}, {"(own part)", true, 1}},
                               {{"x", false, 1}, {"y", false, 2}, {"(own part)", true, 3}},
                               10},
                    // Sorted by size, the filler still comes last, though it is the largest.
                    BranchCase{"remainder sorted",
                               BranchValues::Remainder,
                               ChildOrder::Size,
                               {{"a", false, 0}, {"b", false, 3}, {"(own part)", true, 10}},
                               {{"y", false, 2}, {"x", false, 1}, {"(own part)", true, 6}},
                               22},
                    BranchCase{"total sorted by name",
                               BranchValues::Total,
                               ChildOrder::Name,
                               {{"a", false, 0}, {"b", false, 3}, {"(own part)", true, 1}},
                               {{"x", false, 1}, {"y", false, 2}, {"(own part)", true, 3}},
                               10}),
    [](const testing::TestParamInfo<BranchCase>& info) {
      std::string name = info.param.label;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(BranchValue, ChildrenAboveTheirParentsTotalAreAnError) {
  TreeData t = valuedTree();
  t.weights[1] = 2.5;  // a's children add up to 3
  ShapeOptions options;
  options.branchValues = BranchValues::Total;
  ShapedTree shaped;
  std::string error;
  EXPECT_FALSE(shapeTree(t, options, shaped, error));
  EXPECT_EQ("node \"a\" (line 2): its children add up to 3, more than its total 2.5", error);
  // The sum of decimal fractions may round above an equal total.
  t.weights = {NAN, 0.3, 0.1, 0.2, NAN};
  t.weights[4] = 1;
  EXPECT_TRUE(shapeTree(t, options, shaped, error)) << error;
}

TEST(BranchValue, FillersAreNeverGroupedNorFolded) {
  // r > [a 1, b 1, c 100] with an own value of 1e6: a and b are narrow and
  // grouped, the filler is as narrow as the group at a tiny size, yet stays.
  TreeData t;
  t.parent = {NONE, 0, 0, 0};
  t.names = {"r", "a", "b", "c"};
  t.weights = {0.5, 1, 1, 100};
  t.lines.assign(4, 0);
  ShapeOptions options;
  options.branchValues = BranchValues::Remainder;
  options.groupBelowDegrees = 10;
  ShapedTree shaped;
  std::string error;
  ASSERT_TRUE(shapeTree(t, options, shaped, error)) << error;
  EXPECT_EQ(
      (std::vector<Sector>{{"c", false, 100}, {"(2 more)", false, 2}, {"(own part)", true, 0.5}}),
      childrenOf(shaped, "r"));

  // Folded at depth 0, the root keeps its own value in its weight.
  options.groupBelowDegrees = 0;
  options.maxDepth = 0;
  ASSERT_TRUE(shapeTree(t, options, shaped, error)) << error;
  ASSERT_EQ(1u, shaped.size());
  EXPECT_DOUBLE_EQ(102.5, shaped.leafWeight[0]);
}

// Reported weights are the input's sums: a leaf below the layout's minimum
// shows as it is, and a given total as given.
TEST(ReportedWeight, IsTheInputsSum) {
  TreeData t;
  t.parent = {NONE, 0, 0, 1};
  t.names = {"r", "a", "z", "a1"};
  t.weights = {NAN, NAN, 0, 2};
  t.lines.assign(4, 0);
  ShapedTree shaped = shapeTree(t, ShapeOptions{});
  // The layout sees z at the minimum weight; its sum and the root's differ.
  ASSERT_EQ(4u, shaped.size());
  EXPECT_EQ(0, shaped.reportedWeight[2]);
  EXPECT_EQ(2, shaped.reportedWeight[0]);
  EXPECT_TRUE(std::isnan(shaped.reportedWeight[1])) << "a's sum is the layout's";
  EXPECT_TRUE(std::isnan(shaped.reportedWeight[3]));

  ShapeOptions totals;
  totals.branchValues = BranchValues::Total;
  t.weights = {0.3, NAN, 0.1, 0.1};
  std::string error;
  ASSERT_TRUE(shapeTree(t, totals, shaped, error)) << error;
  EXPECT_EQ(0.3, shaped.reportedWeight[0]) << "the total as given, not a sum of parts";
}

// The pictures draw a filler as part of its parent, not as a "(N more)" group.
TEST(BranchValue, AFillerIsAnOwnValueNodeToTheScene) {
  ShapeOptions options;
  options.branchValues = BranchValues::Remainder;
  options.groupBelowDegrees = 100;  // x and y merge into a group under a
  ShapedTree t;
  std::string error;
  ASSERT_TRUE(shapeTree(valuedTree(), options, t, error)) << error;
  const SceneHints hints = sceneHintsOf(valuedTree(), t, false, WeightUnit{});
  std::size_t fillers = 0, groups = 0;
  for (std::uint32_t k = 0; k < t.size(); ++k) {
    if (t.filler[k]) {
      ++fillers;
      EXPECT_EQ(OWN_VALUE_NODE, hints.kind[k]) << k;
    } else if (t.source[k] == ShapedTree::NO_PARENT) {
      ++groups;
      EXPECT_EQ(GROUP_NODE, hints.kind[k]) << k;
    }
  }
  EXPECT_EQ(2u, fillers);
  EXPECT_EQ(1u, groups);
}

TEST(InnerValues, AreFoundOnInnerNodesOnly) {
  TreeData t = valuedTree();
  EXPECT_TRUE(hasInnerValues(t));
  t.weights = {NAN, NAN, 1, 2, 3};
  EXPECT_FALSE(hasInnerValues(t));
}

}  // namespace
}  // namespace hv
