#include "shape/ShapeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "command/RunError.h"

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

}  // namespace
}  // namespace hv
