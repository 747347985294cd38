// The host's layout run through the plugin registry, as a library user calls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/LayoutPlugin.h"
#include "layout/LayoutRun.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/Node.h"
#include "velmora/SizeProperty.h"

namespace hv {
namespace {

// The width of the root's ring as the run left it: the root's box spans the
// outer circle, 2 * (10 + ring width) across, less a little for the sampling.
double rootBoxWidth(const LayoutSettings& settings) {
  TreeData one;
  one.parent = {TreeData::NO_PARENT};
  one.names = {"root"};
  one.weights = {1};
  one.lines = {0};
  one.ids = {""};
  LaidOutTree out;
  std::string refusal, error;
  EXPECT_TRUE(
      runLayout(unshapedTree(one, false), settings, test::layoutPlugin(), out, refusal, error))
      << refusal << error;
  if (out.drawing.size == nullptr) return 0;
  return out.drawing.size->getNodeValue(vlm::node(0)).width();
}

TEST(LayoutRun, RingSettingsLastForOneRunOnly) {
  double plain = rootBoxWidth(LayoutSettings{});
  EXPECT_NEAR(plain, 40, 0.1);

  LayoutSettings wide;
  wide.ringWidth = 20;
  EXPECT_NEAR(rootBoxWidth(wide), 60, 0.1);

  // The next run without the option is laid out with the module's own width again.
  EXPECT_EQ(rootBoxWidth(LayoutSettings{}), plain);
}

double radiusOf(const vlm::Coord& p) {
  return std::hypot(p.x(), p.y());
}

// The graph may number the nodes otherwise than the host does (it numbers
// them in the layout's order); every value reached through nodeOf(k) is still
// node k's: its weight, and a sector on the ring after its parent's taking its
// share of the parent's angle.
TEST(LayoutRun, EveryNodeGetsItsOwnValues) {
  // Input order 0..5 is not the depth-first order 0 1 3 5 2 4.
  TreeData t;
  t.parent = {TreeData::NO_PARENT, 0, 0, 1, 2, 1};
  t.names = {"root", "a", "b", "c", "d", "e"};
  t.weights = {NAN, NAN, NAN, 1, 3, 2};
  t.lines = {0, 0, 0, 0, 0, 0};
  t.ids = {"", "", "", "", "", ""};
  const std::vector<double> subtreeWeight = {6, 3, 3, 1, 3, 2};
  for (ChildOrder order : {ChildOrder::Input, ChildOrder::Name, ChildOrder::Size}) {
    ShapeOptions options;
    options.order = order;
    const ShapedTree shaped = shapeTree(t, options);
    LaidOutTree out;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(shaped, LayoutSettings{}, test::layoutPlugin(), out, refusal, error))
        << refusal << error;
    const Drawing& d = out.drawing;
    ASSERT_EQ(d.names.size(), 6u);
    for (std::uint32_t k = 0; k < 6; ++k) {
      SCOPED_TRACE(d.names[k]);
      const std::size_t input =
          std::find(t.names.begin(), t.names.end(), d.names[k]) - t.names.begin();
      ASSERT_LT(input, t.names.size());
      EXPECT_EQ(d.weight[k], subtreeWeight[input]);
      const std::vector<vlm::Coord>& poly = d.polygons->getNodeValue(d.nodeOf(k));
      ASSERT_EQ(poly.size(), 100u);
      const std::uint32_t p = d.parent[k];
      if (p == Drawing::NO_PARENT) continue;
      const std::vector<vlm::Coord>& parentPoly = d.polygons->getNodeValue(d.nodeOf(p));
      ASSERT_EQ(parentPoly.size(), 100u);
      EXPECT_NEAR(radiusOf(poly[0]), radiusOf(parentPoly[50]) + 1.0, 1e-3);
      auto span = [](const std::vector<vlm::Coord>& q) {
        double a = std::atan2(q[49].y(), q[49].x()) - std::atan2(q[0].y(), q[0].x());
        return a <= 0 ? a + 2 * M_PI : a;
      };
      const double parentSpan = p == d.root ? 2 * M_PI : span(parentPoly);
      EXPECT_NEAR(span(poly) / parentSpan, d.weight[k] / d.weight[p], 1e-5);
    }
  }
}

}  // namespace
}  // namespace hv
