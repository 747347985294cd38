// The exported ring width and gap are the host's to set. Settings that cannot
// make a drawing (a width that is not a finite number above 0, a gap that is
// not a finite number of 0 or more, rings that outgrow single precision) are
// refused with a message naming them, and the run writes nothing; every other
// setting gives finite points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "HalvaneHost.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"

namespace {

using halvane_test::RingSettings;
using halvane_test::runHalvane;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

const std::string BAD_WIDTH = ", not a ring width: a finite number greater than 0";
const std::string BAD_GAP = ", not a gap between rings: a finite number, 0 or more";

struct SettingCase {
  const char* name;
  double width, gap;
  bool equalSurface;
  unsigned int depth;   // of the chain laid out
  std::string refusal;  // empty when the run lays the tree out
  bool checkRefuses;    // whether check() finds it too, before any walk of the tree
};

void PrintTo(const SettingCase& c, std::ostream* os) {
  *os << c.name;
}

std::set<std::string> localProperties(const vlm::Graph* g) {
  std::set<std::string> names;
  std::unique_ptr<vlm::Iterator<std::string>> it(g->getLocalProperties());
  while (it->hasNext()) names.insert(it->next());
  return names;
}

bool finite(const vlm::Coord& p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

class RingSettingsCase : public ::testing::TestWithParam<SettingCase> {};

TEST_P(RingSettingsCase, RefusedOrFinite) {
  const SettingCase& c = GetParam();
  RingSettings settings;
  ASSERT_NE(settings.width, nullptr);
  ASSERT_NE(settings.gap, nullptr);
  *settings.width = c.width;
  *settings.gap = c.gap;

  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  const std::vector<vlm::node> nodes = halvane_test::chain(g.get(), c.depth + 1);
  vlm::DataSet dataSet;
  dataSet.set("Real surface", c.equalSurface);

  vlm::AlgorithmContext context(g.get(), &dataSet);
  std::unique_ptr<vlm::Plugin> plugin(vlm::PluginLister::getPluginObject("HalVane", &context));
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  ASSERT_NE(algorithm, nullptr);
  std::string message;
  EXPECT_EQ(algorithm->check(message), !c.checkRefuses);
  EXPECT_EQ(message, c.checkRefuses ? c.refusal : "");

  const halvane_test::RunResult r = runHalvane(g.get(), &dataSet);
  if (!c.refusal.empty()) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, c.refusal + "\n");
    EXPECT_EQ(localProperties(g.get()), std::set<std::string>{}) << "nothing written";
    return;
  }
  ASSERT_TRUE(r.ok) << r.out;
  auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  auto* labels = g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths");
  auto* heights = g->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
  auto* layout = g->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  auto* size = g->getLocalProperty<vlm::SizeProperty>("viewSize");
  for (vlm::node n : nodes) {
    ASSERT_EQ(polygons->getNodeValue(n).size(), 100u);
    for (const vlm::Coord& p : polygons->getNodeValue(n)) EXPECT_TRUE(finite(p)) << n.id;
    for (const vlm::Coord& p : labels->getNodeValue(n)) EXPECT_TRUE(finite(p)) << n.id;
    for (double h : heights->getNodeValue(n)) EXPECT_TRUE(std::isfinite(h)) << n.id;
    EXPECT_TRUE(finite(layout->getNodeValue(n))) << n.id;
    EXPECT_TRUE(finite(size->getNodeValue(n))) << n.id;
  }
}

const std::string WIDTH = "The setting DEFAULT_RADIUS_INCR is ";
const std::string GAP = "The setting raidusSpace is ";

const SettingCase SETTING_CASES[] = {
    {"WidthNaN", NaN, 1, true, 2, WIDTH + "nan" + BAD_WIDTH, true},
    {"WidthInfinite", INF, 1, true, 2, WIDTH + "inf" + BAD_WIDTH, true},
    {"WidthMinusInfinite", -INF, 1, false, 2, WIDTH + "-inf" + BAD_WIDTH, true},
    // Rings without area.
    {"WidthZero", 0, 1, true, 2, WIDTH + "0" + BAD_WIDTH, true},
    // Rings inside out; in equal area the next width is the root of a negative area.
    {"WidthNegative", -1, 1, true, 2, WIDTH + "-1" + BAD_WIDTH, true},
    {"WidthSlightlyNegative", -0.5, 1, false, 2, WIDTH + "-0.5" + BAD_WIDTH, true},
    {"GapNaN", 10, NaN, true, 2, GAP + "nan" + BAD_GAP, true},
    {"GapInfinite", 10, INF, false, 2, GAP + "inf" + BAD_GAP, true},
    // Each ring would overlap the one inside it.
    {"GapNegative", 10, -0.5, true, 2, GAP + "-0.5" + BAD_GAP, true},
    // Rings that touch are a drawing like any other.
    {"GapZero", 10, 0, true, 3, "", false},
    {"SmallWidthNoGap", 1e-3, 0, false, 3, "", false},
    // Finite settings whose rings outgrow floats: the root ring alone, or the
    // second ring of a deeper tree.
    {"WidthBeyondFloats", 1e300, 1, true, 0,
     "The rings do not fit: with DEFAULT_RADIUS_INCR 1e+300 and raidusSpace 1, ring 0 would "
     "start at radius 10 and be 1e+300 wide",
     false},
    {"SecondRingBeyondFloats", 1e38, 1, false, 2,
     "The rings do not fit: with DEFAULT_RADIUS_INCR 1e+38 and raidusSpace 1, ring 1 would "
     "start at radius 1e+38 and be 1e+38 wide",
     false},
    {"GapBeyondFloats", 10, 1e39, false, 1,
     "The rings do not fit: with DEFAULT_RADIUS_INCR 10 and raidusSpace 1e+39, ring 1 would "
     "start at radius 1e+39 and be 10 wide",
     false},
    // The same width on a tree of one ring fits.
    {"LargeWidthOneRing", 1e38, 1, false, 0, "", false},
};

INSTANTIATE_TEST_SUITE_P(Settings, RingSettingsCase, ::testing::ValuesIn(SETTING_CASES),
                         [](const ::testing::TestParamInfo<SettingCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
