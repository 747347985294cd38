#include "draw/TextOnPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hv {
namespace {

constexpr double PI = 3.141592653589793;

std::vector<PathPoint> arc(double cx, double cy, double r, double from, double to, int points) {
  std::vector<PathPoint> path;
  for (int i = 0; i < points; ++i) {
    double a = from + (to - from) * i / (points - 1);
    path.push_back(PathPoint{cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return path;
}

TEST(PolylineTest, LengthAndPointsFollowTheSegments) {
  std::vector<PathPoint> path{{0, 0}, {3, 4}, {3, 4}, {3, 10}};
  EXPECT_DOUBLE_EQ(polylineLength(path), 11);
  double angle = 0;
  PathPoint p = pointAtLength(path, 2.5, angle);
  EXPECT_NEAR(p.x, 1.5, 1e-12);
  EXPECT_NEAR(p.y, 2, 1e-12);
  EXPECT_NEAR(angle, std::atan2(4, 3), 1e-12);
  // Past the repeated point the path runs straight down (y grows).
  p = pointAtLength(path, 8, angle);
  EXPECT_NEAR(p.x, 3, 1e-12);
  EXPECT_NEAR(p.y, 7, 1e-12);
  EXPECT_NEAR(angle, PI / 2, 1e-12);
  // Beyond the ends the point stays at the ends.
  p = pointAtLength(path, 50, angle);
  EXPECT_NEAR(p.y, 10, 1e-12);
  p = pointAtLength(path, -1, angle);
  EXPECT_NEAR(p.x, 0, 1e-12);
}

TEST(PolylineTest, DegeneratePathsGiveNoLength) {
  EXPECT_EQ(polylineLength({}), 0);
  EXPECT_EQ(polylineLength({{5, 5}}), 0);
  double angle = 1;
  PathPoint p = pointAtLength({{5, 6}}, 3, angle);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
  EXPECT_EQ(angle, 0);
}

struct UprightCase {
  const char* name;
  std::vector<PathPoint> path;
  bool upsideDown;
};

class UprightTest : public testing::TestWithParam<UprightCase> {};

TEST_P(UprightTest, ReversesExactlyThePathsThatReadBackwards) {
  const UprightCase& c = GetParam();
  EXPECT_EQ(readsUpsideDown(c.path), c.upsideDown);
  std::vector<PathPoint> upright = uprightPath(c.path);
  ASSERT_EQ(upright.size(), c.path.size());
  EXPECT_FALSE(readsUpsideDown(upright));
  const PathPoint& first = c.upsideDown ? c.path.back() : c.path.front();
  EXPECT_EQ(upright.front().x, first.x);
  EXPECT_EQ(upright.front().y, first.y);
}

// Picture axes: x to the right, y downwards. Arcs over the top of a circle
// (angles between π and 2π) read left to right when drawn with growing angle.
INSTANTIATE_TEST_SUITE_P(
    Paths, UprightTest,
    testing::Values(UprightCase{"rightwards", {{0, 0}, {10, 1}}, false},
                    UprightCase{"leftwards", {{10, 0}, {0, 1}}, true},
                    UprightCase{"down", {{0, 0}, {0, 10}}, false},
                    UprightCase{"up", {{0, 10}, {0, 0}}, true},
                    UprightCase{"topArcClockwise", arc(0, 0, 10, 1.2 * PI, 1.8 * PI, 9), false},
                    UprightCase{"topArcBackwards", arc(0, 0, 10, 1.8 * PI, 1.2 * PI, 9), true},
                    UprightCase{"bottomArcBackwards", arc(0, 0, 10, 0.8 * PI, 0.2 * PI, 9), false},
                    UprightCase{"bottomArcForwards", arc(0, 0, 10, 0.2 * PI, 0.8 * PI, 9), true},
                    UprightCase{"single", {{3, 3}}, false}),
    [](const testing::TestParamInfo<UprightCase>& info) { return info.param.name; });

TEST(PlaceAlongPathTest, CentresTheGlyphsOnAStraightPath) {
  std::vector<PathPoint> path{{0, 0}, {100, 0}};
  std::vector<GlyphPlacement> placed;
  ASSERT_TRUE(placeAlongPath(path, {10, 20, 10}, 0, 0, placed));
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_NEAR(placed[0].x, 30, 1e-9);
  EXPECT_NEAR(placed[1].x, 40, 1e-9);
  EXPECT_NEAR(placed[2].x, 60, 1e-9);
  for (const GlyphPlacement& g : placed) {
    EXPECT_NEAR(g.y, 0, 1e-9);
    EXPECT_NEAR(g.angle, 0, 1e-12);
  }
}

TEST(PlaceAlongPathTest, ShiftsTheBaselineTowardsTheGlyphBottoms) {
  // Going down the page, a glyph's bottom faces the negative x side.
  std::vector<PathPoint> path{{0, 0}, {0, 100}};
  std::vector<GlyphPlacement> placed;
  ASSERT_TRUE(placeAlongPath(path, {10}, 3, 0, placed));
  EXPECT_NEAR(placed[0].x, -3, 1e-9);
  EXPECT_NEAR(placed[0].y, 45, 1e-9);
  EXPECT_NEAR(placed[0].angle, PI / 2, 1e-12);
}

TEST(PlaceAlongPathTest, GlyphsOnAnArcStayOnTheArcAndTurnWithIt) {
  const double r = 100;
  std::vector<PathPoint> path = arc(0, 0, r, 1.25 * PI, 1.75 * PI, 48);
  std::vector<double> advances(12, 6.0);
  std::vector<GlyphPlacement> placed;
  ASSERT_TRUE(placeAlongPath(path, advances, 0, 2, placed));
  ASSERT_EQ(placed.size(), advances.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // The middle of each glyph lies on the circle (a chord of the polyline),
    // and the baseline is tangent there.
    double mx = placed[i].x + std::cos(placed[i].angle) * 3;
    double my = placed[i].y + std::sin(placed[i].angle) * 3;
    EXPECT_NEAR(std::hypot(mx, my), r, 0.1) << i;
    double tangent = std::atan2(my, mx) + PI / 2;
    EXPECT_NEAR(std::remainder(placed[i].angle - tangent, 2 * PI), 0, 0.04) << i;
    if (i > 0) {
      EXPECT_GT(placed[i].angle, placed[i - 1].angle);
    }
  }
  // Centred: the middle glyph boundary sits at the top of the circle.
  EXPECT_NEAR(placed[6].x, 0, 0.05);
  EXPECT_NEAR(placed[6].y, -r, 0.05);
}

TEST(PlaceAlongPathTest, RefusesWhatDoesNotFit) {
  std::vector<PathPoint> path{{0, 0}, {50, 0}};
  std::vector<GlyphPlacement> placed{{1, 1, 1}};
  EXPECT_TRUE(placeAlongPath(path, {25, 25}, 0, 0, placed));
  EXPECT_FALSE(placeAlongPath(path, {25, 25}, 0, 0.5, placed));  // no room for the margin
  EXPECT_TRUE(placed.empty());
  EXPECT_FALSE(placeAlongPath(path, {30, 30}, 0, 0, placed));
  EXPECT_FALSE(placeAlongPath({{0, 0}}, {1}, 0, 0, placed));
  EXPECT_FALSE(placeAlongPath({{0, 0}, {0, 0}}, {1}, 0, 0, placed));
  EXPECT_FALSE(placeAlongPath(path, {}, 0, 0, placed));
  EXPECT_FALSE(placeAlongPath(path, {NAN}, 0, 0, placed));
}

}  // namespace
}  // namespace hv
