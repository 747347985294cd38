// The sector and label geometry as pure functions of angles and radii. Expected
// points are made the way a stored point is defined: the angle and radius in
// double precision, each coordinate rounded to float once; floats are then
// compared exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "SectorGeometry.h"

namespace {

using halvane::ARC_LABEL_POINTS;
using halvane::RADIAL_LABEL_POINTS;
using halvane::SLICES;

constexpr double PI = 3.141592653589793;

vlm::Coord at(double radius, double angle) {
  return vlm::Coord(static_cast<float>(radius * std::cos(angle)),
                    static_cast<float>(radius * std::sin(angle)), 0.0f);
}

::testing::AssertionResult sameFloats(const vlm::Coord& actual, const vlm::Coord& expected) {
  if (actual.x() == expected.x() && actual.y() == expected.y() && actual.z() == expected.z())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") instead of ("
         << expected.x() << ", " << expected.y() << ", " << expected.z() << ")";
}

// The angles an arc reaches by adding `step` `count` times, starting at `first`.
std::vector<double> steppedAngles(double first, double step, unsigned int count) {
  std::vector<double> angles;
  double a = first;
  for (unsigned int i = 0; i < count; ++i) {
    angles.push_back(a);
    a += step;
  }
  return angles;
}

TEST(SectorPolygon, InnerArcForwardThenOuterArcBackFromTheExactEndAngle) {
  const double alpha1 = 0.3, alpha2 = 1.9, radius = 21.0, width = 6.2;
  std::vector<vlm::Coord> polygon(7, vlm::Coord(1, 1, 1));  // old content is replaced
  halvane::sectorPolygon(alpha1, alpha2, radius, width, polygon);
  ASSERT_EQ(polygon.size(), 2 * SLICES);

  const double dalpha = (alpha2 - alpha1) / 49;
  const std::vector<double> inner = steppedAngles(alpha1, dalpha, SLICES);
  const std::vector<double> outer = steppedAngles(alpha2, -dalpha, SLICES);
  for (unsigned int i = 0; i < SLICES; ++i) {
    EXPECT_TRUE(sameFloats(polygon[i], at(radius, inner[i]))) << "inner point " << i;
    EXPECT_TRUE(sameFloats(polygon[SLICES + i], at(radius + width, outer[i])))
        << "outer point " << i;
  }
  // The outer arc starts at alpha2 itself, not where the inner arc ended.
  EXPECT_TRUE(sameFloats(polygon[SLICES], at(radius + width, alpha2)));
}

TEST(SectorPolygon, RootRingStartsOnTheNegativeYAxisAndIsNotClosed) {
  std::vector<vlm::Coord> polygon;
  halvane::sectorPolygon(-PI / 2, 3 * PI / 2, 10.0, 10.0, polygon);
  ASSERT_EQ(polygon.size(), 2 * SLICES);
  EXPECT_EQ(polygon.front(), vlm::Coord(0, -10, 0));
  EXPECT_EQ(polygon[SLICES - 1], vlm::Coord(0, -10, 0));
  EXPECT_EQ(polygon[SLICES], vlm::Coord(0, -20, 0));
  EXPECT_EQ(polygon.back(), vlm::Coord(0, -20, 0));
  for (const vlm::Coord& p : polygon) EXPECT_EQ(p.z(), 0.0f);
}

// One constructed sector per way of labelling it.
struct LabelCase {
  const char* name;
  double alpha1, alpha2, radius, width;
  bool radial;
  // Arc labels: whether the step is pi/100 around the bisector (else the
  // outline's), and the height.
  bool wideStep;
  double height;
  // Radial labels: the radii of the two ends, outer or inner first.
  double r1, r2;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << c.name;
}

class SectorLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SectorLabel, PathAndHeights) {
  const LabelCase& c = GetParam();
  std::vector<vlm::Coord> path(3, vlm::Coord(5, 5, 5));  // old content is replaced
  std::vector<double> heights(9, -1.0);
  halvane::sectorLabel(c.alpha1, c.alpha2, c.radius, c.width, path, heights);

  if (!c.radial) {
    ASSERT_EQ(path.size(), ARC_LABEL_POINTS);
    ASSERT_EQ(heights.size(), ARC_LABEL_POINTS);
    const double outlineStep = (c.alpha2 - c.alpha1) / 49;
    const double step = c.wideStep ? 0.031415926535897934 : outlineStep;
    const double start = c.wideStep ? (c.alpha2 + c.alpha1) / 2 - 0.7853981633974483 : c.alpha1;
    const std::vector<double> angles = steppedAngles(start + step, step, ARC_LABEL_POINTS);
    for (unsigned int i = 0; i < ARC_LABEL_POINTS; ++i) {
      EXPECT_TRUE(sameFloats(path[i], at(c.radius + c.width / 2, angles[i]))) << "point " << i;
      EXPECT_EQ(heights[i], c.height) << "point " << i;
    }
    return;
  }

  ASSERT_EQ(path.size(), RADIAL_LABEL_POINTS);
  ASSERT_EQ(heights.size(), RADIAL_LABEL_POINTS);
  const double bisector = (c.alpha2 + c.alpha1) / 2;
  const vlm::Coord p1 = at(c.r1, bisector), p5 = at(c.r2, bisector);
  // Midpoints of the stored floats: each sum rounded to float, then halved.
  const vlm::Coord p3((p1.x() + p5.x()) / 2, (p1.y() + p5.y()) / 2, 0);
  const vlm::Coord p2((p1.x() + p3.x()) / 2, (p1.y() + p3.y()) / 2, 0);
  const vlm::Coord p4((p3.x() + p5.x()) / 2, (p3.y() + p5.y()) / 2, 0);
  EXPECT_TRUE(sameFloats(path[0], p1));
  EXPECT_TRUE(sameFloats(path[1], p2));
  EXPECT_TRUE(sameFloats(path[2], p4));
  EXPECT_TRUE(sameFloats(path[3], p5));

  const double span = c.alpha2 - c.alpha1;
  const double s1 = c.r1 * span / 2, s5 = c.r2 * span / 2, s3 = (s1 + s5) / 2;
  EXPECT_EQ(heights[0], s1);
  EXPECT_EQ(heights[1], (s1 + s3) / 2);
  EXPECT_EQ(heights[2], (s3 + s5) / 2);
  EXPECT_EQ(heights[3], s5);
}

// labelratio = span * (radius + width / 2) / (width / 2).
const LabelCase LABEL_CASES[] = {
    // The full turn: ratio 6 pi, 48 points from pi/4 + pi/100 at pi/100 steps.
    {"RootRing", -PI / 2, 3 * PI / 2, 10, 10, false, true, 5, 0, 0},
    // Exactly pi/2 wide: the outline's own step, from its second angle.
    {"QuarterUsesOutlineStep", 0, 1.5707963267948966, 10, 10, false, false, 5, 0, 0},
    // A little wider: pi/100 steps around the bisector.
    {"WiderThanQuarter", 1.0, 2.6, 10, 10, false, true, 5, 0, 0},
    // Ratio exactly 4 (span 1.25 at middle radius 16): the height stays half the width.
    {"RatioFourKeepsHalfWidth", 0, 1.25, 11, 10, false, false, 5, 0, 0},
    // Ratio 3: the height becomes a quarter of the middle arc, 15 / 4.
    {"ShortArcGetsReducedHeight", 0, 0.9375, 11, 10, false, false, 3.75, 0, 0},
    // Ratio exactly 1 still follows the arc, with height 5 / 4.
    {"RatioOneStillArc", 0, 0.3125, 11, 10, false, false, 1.25, 0, 0},
    // Ratio 0.6: along the bisector from the inner edge to the outer one.
    {"RadialEdgeToEdge", 0, 0.1875, 11, 10, true, false, 0, 11, 21},
    // Ratio 0.1 (middle arc 0.5): 2 in from the outer edge to 2 out from the inner one.
    {"RadialWithInsets", 0.5, 0.53125, 11, 10, true, false, 0, 19, 13},
    // No angle at all: no insets, heights 0.
    {"EmptySector", 0.7, 0.7, 11, 10, true, false, 0, 11, 21},
};

INSTANTIATE_TEST_SUITE_P(Modes, SectorLabel, ::testing::ValuesIn(LABEL_CASES),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SectorLabel, WideLabelRunsFrom24StepsBeforeTheBisectorTo23After) {
  std::vector<vlm::Coord> path;
  std::vector<double> heights;
  const double alpha1 = 0.25, alpha2 = 2.75;  // bisector 1.5
  halvane::sectorLabel(alpha1, alpha2, 10, 10, path, heights);
  ASSERT_EQ(path.size(), ARC_LABEL_POINTS);
  EXPECT_EQ(path.front(), at(15, 1.5 - 24 * PI / 100));
  EXPECT_EQ(path.back(), at(15, 1.5 + 23 * PI / 100));
}

TEST(SectorShape, FillsAllThreeAndReusesBuffers) {
  halvane::SectorShape shape;
  halvane::sectorShape(0, 0.1875, 11, 10, shape);  // radial
  EXPECT_EQ(shape.polygon.size(), 2 * SLICES);
  EXPECT_EQ(shape.labelPath.size(), RADIAL_LABEL_POINTS);
  EXPECT_EQ(shape.labelHeights.size(), RADIAL_LABEL_POINTS);
  halvane::sectorShape(0, 2, 11, 10, shape);  // arc
  EXPECT_EQ(shape.polygon.size(), 2 * SLICES);
  EXPECT_EQ(shape.labelPath.size(), ARC_LABEL_POINTS);
  EXPECT_EQ(shape.labelHeights.size(), ARC_LABEL_POINTS);
}

}  // namespace
