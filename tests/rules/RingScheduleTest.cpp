// The ring schedule: rings of equal area keep the root ring's area and thin
// outwards, rings of equal width keep the width; every ring starts one gap
// beyond the last.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rules/LayoutRules.h"
#include "rules/RingSchedule.h"

namespace {

using halvane::Ring;

struct ScheduleCase {
  const char* name;
  bool equalSurface;
  double width, gap;
};

class RingScheduleCase : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(RingScheduleCase, EachRingFollowsTheLastByTheRule) {
  const ScheduleCase& c = GetParam();
  const std::vector<Ring> rings = halvane::ringSchedule(40, c.equalSurface, c.width, c.gap);
  ASSERT_EQ(rings.size(), 40u);
  EXPECT_EQ(rings[0].radius, halvane::FIRST_RING_RADIUS);
  EXPECT_EQ(rings[0].radiusIncr, c.width);
  const double rootArea = halvane::circleArea(rings[0].radius + rings[0].radiusIncr) -
                          halvane::circleArea(rings[0].radius);
  for (std::size_t d = 1; d < rings.size(); ++d) {
    const Ring& in = rings[d - 1];
    const Ring& out = rings[d];
    SCOPED_TRACE(d);
    // The schedule is the step repeated, bit for bit.
    const Ring step = halvane::childRing(in, c.equalSurface, c.width, c.gap);
    EXPECT_EQ(out.radius, step.radius);
    EXPECT_EQ(out.radiusIncr, step.radiusIncr);
    EXPECT_EQ(out.radius, (in.radius + in.radiusIncr) + c.gap);
    if (c.equalSurface) {
      const double area =
          halvane::circleArea(out.radius + out.radiusIncr) - halvane::circleArea(out.radius);
      EXPECT_NEAR(area, rootArea, 1e-9 * rootArea);
      EXPECT_LT(out.radiusIncr, in.radiusIncr);
      EXPECT_GT(out.radiusIncr, 0);
    } else {
      EXPECT_EQ(out.radiusIncr, c.width);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rings, RingScheduleCase,
    ::testing::Values(ScheduleCase{"EqualAreaModule", true, halvane::MODULE_RING_WIDTH,
                                   halvane::MODULE_RING_GAP},
                      ScheduleCase{"EqualAreaTouching", true, 3.5, 0},
                      ScheduleCase{"EqualAreaWide", true, 250, 40},
                      ScheduleCase{"EqualWidthModule", false, halvane::MODULE_RING_WIDTH,
                                   halvane::MODULE_RING_GAP},
                      ScheduleCase{"EqualWidthThin", false, 0.25, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RingSchedule, ModuleRingsAreTheKnownTable) {
  // The module's settings, equal area: worked by hand from the rule.
  const std::vector<Ring> rings = halvane::ringSchedule(3, true, 10, 1);
  EXPECT_EQ(rings[1].radius, 21.0);
  EXPECT_DOUBLE_EQ(rings[1].radiusIncr, std::sqrt(300.0 + 441.0) - 21.0);
  EXPECT_DOUBLE_EQ(rings[2].radius, std::sqrt(741.0) + 1.0);
  // The area of a disc, with the layout's order of products.
  EXPECT_EQ(halvane::circleArea(3.0), 3.0 * (3.0 * halvane::PI));
}

}  // namespace
