#include "shape/ShapeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "command/RunError.h"
#include "fixtures/SameTrees.h"

namespace hv {
namespace {

constexpr std::uint32_t NONE = TreeData::NO_PARENT;

/// root (id r) with leaves a (id 1) and b (id 2), and a value of its own.
TreeData idTree() {
  TreeData t;
  t.parent = {NONE, 0, 0};
  t.names = {"root", "a", "b"};
  t.weights = {4, 1, 2};
  t.lines = {2, 3, 4};
  t.ids = {"r", "1", "2"};
  t.source = "ids.csv";
  return t;
}

// The ids reach the hints only for an output that shows them; the shaped tree
// is the same either way.
TEST(ShapeStage, CarriesTheIdsOnlyWhenAsked) {
  std::ostringstream err;
  const Notes notes(true, err);
  struct Case {
    bool keepIds;
    bool groups;
    std::vector<std::string> ids;
  } cases[] = {
      {true, false, {"r", "1", "2"}},
      {false, false, {}},
      {true, true, {"r", "1", "2"}},
      {false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keepIds ? "kept" : "dropped") + (c.groups ? ", grouping" : ""));
    ShapeRequest request;
    request.keepIds = c.keepIds;
    request.branchValues = BranchValues::Remainder;
    if (c.groups) request.given.groupBelowDegrees = 1;
    const ShapedInput shaped = shapeStage(idTree(), request, WeightUnit{}, "ids.csv", notes);
    EXPECT_EQ(shaped.hints.inputIds, c.ids);
    ASSERT_EQ(shaped.tree.size(), 4u);  // the root's own part is a filler
    EXPECT_EQ(shaped.tree.names[1], "a");
    EXPECT_EQ(shaped.tree.names[3], OWN_PART_NAME);
  }
}

/// A du listing's tree of `n` nodes, numbered as the paths are first met:
/// files of random sizes, folders with their totals, some beyond what their
/// files hold.
TreeData listingTree(std::uint32_t n) {
  std::mt19937 random(5);
  TreeData t;
  t.parent.assign(n, NONE);
  std::vector<std::uint32_t> path = {0};
  for (std::uint32_t i = 1; i < n; ++i) {
    path.resize(std::min<std::size_t>(
        8, path.size() - std::min<std::size_t>(path.size() - 1, random() % 3)));
    t.parent[i] = path.back();
    path.push_back(i);
  }
  std::vector<std::uint8_t> inner(n, 0);
  for (std::uint32_t p : t.parent)
    if (p != NONE) inner[p] = 1;
  t.weights.assign(n, 0);
  for (std::uint32_t i = n; i-- > 0;) {
    if (!inner[i]) t.weights[i] = static_cast<double>(random() % 100000);
    if (inner[i] && random() % 2 == 0) t.weights[i] += 4096;
    if (t.parent[i] != NONE) t.weights[t.parent[i]] += t.weights[i];
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    t.names.push_back("f" + std::to_string(random() % 1000));
    t.lines.push_back(i + 1);
  }
  t.source = "files.du";
  t.weightsAreBytes = true;
  t.innerValues = TreeData::InnerValues::Totals;
  return t;
}

// A listing's folder totals, sorted by size: the stage gives the tree and the
// hints that shaping and the hints give alone, whatever more it is asked for
// and so whether it takes the tree over or not.
TEST(ShapeStage, ShapesAListingAsShapingAndTheHintsDo) {
  std::ostringstream err;
  const Notes notes(true, err);
  struct Case {
    const char* what;
    bool countItems;
    bool colourByItems;
    bool column;
  } cases[] = {
      {"plain", false, false, false},
      {"items counted", true, false, false},
      {"coloured by items", false, true, false},
      {"coloured by a column", false, false, true},
  };
  const TreeData tree = listingTree(300000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeData input = tree;
    if (c.column) {
      for (std::uint32_t i = 0; i < input.size(); ++i)
        input.column.push_back(std::to_string(i % 7));
    }
    ShapeRequest request;
    request.countItems = c.countItems;
    request.colourByItems = c.colourByItems;
    const ShapedInput shaped = shapeStage(input, request, WeightUnit{}, "files.du", notes);

    ShapeOptions options;
    options.order = ChildOrder::Size;
    options.branchValues = BranchValues::Total;
    const ShapedTree expected = shapeTree(input, options);
    ASSERT_GT(expected.size(), input.size());  // some folders have fillers
    expectSameShapedTree(expected, shaped.tree);
    const SceneHints hints = sceneHintsOf(input, expected, false, WeightUnit{});
    EXPECT_EQ(shaped.hints.branchHue, hints.branchHue);
    EXPECT_EQ(shaped.hints.kind, hints.kind);
    if (c.column) {
      EXPECT_EQ(shaped.hints.colourValue, hints.colourValue);
    }
    if (c.countItems || c.colourByItems) {
      EXPECT_EQ(shaped.hints.items, itemsOf(input, expected));
    }
    EXPECT_TRUE(shaped.weightsAreBytes);
  }
}

}  // namespace
}  // namespace hv
