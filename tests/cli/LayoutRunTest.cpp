// The host's layout run through the plugin registry, as a library user calls it.
#include <gtest/gtest.h>

#include <string>

#include "LayoutRun.h"
#include "TreeData.h"
#include "TreeShaping.h"
#include "velmora/Node.h"
#include "velmora/SizeProperty.h"

namespace hv {
namespace {

const std::string& modulePath() {
  static const std::string path = [] {
    std::string error;
    std::string p = loadLayoutPlugin({VELMORA_PLUGIN_DIR}, error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }();
  return path;
}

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
  EXPECT_TRUE(runLayout(unshapedTree(one, false), settings, modulePath(), out, refusal, error))
      << refusal << error;
  if (out.drawing.size == nullptr) return 0;
  return out.drawing.size->getNodeValue(vlm::node(0)).width();
}

TEST(LayoutRun, RingSettingsLastForOneRunOnly) {
  double plain = rootBoxWidth(LayoutSettings{});
  EXPECT_NEAR(plain, 40, 0.1);

  LayoutSettings wide;
  wide.setRingWidth = true;
  wide.ringWidth = 20;
  EXPECT_NEAR(rootBoxWidth(wide), 60, 0.1);

  // The next run without the option is laid out with the module's own width again.
  EXPECT_EQ(rootBoxWidth(LayoutSettings{}), plain);
}

}  // namespace
}  // namespace hv
