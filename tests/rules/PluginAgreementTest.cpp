// The rules' node sectors are the plugin's: on generated trees, the outline
// and label that the kernel makes from each node's sector as the rules give it
// are, bit for bit, those the plugin stored.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "HalvaneHost.h"
#include "halvane/SectorKernel.h"
#include "rules/LayoutRules.h"
#include "rules/NodeSectors.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DataSet.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/Graph.h"
#include "velmora/TreeTest.h"

namespace {

namespace kernel = halvane::kernel;

// Compares the bytes of three consecutive floats, so point must have three readable floats and the
// Coord must hold its components side by side. Unlike ==, this tells +0 from -0 and accepts a NaN
// with the same bits.
bool sameBits(const vlm::Coord& stored, const float* point) {
  return std::memcmp(&stored[0], point, 3 * sizeof(float)) == 0;
}

// One generated tree. The name becomes the suffix of the test's name, so it must be unique and
// made of characters gtest accepts there; nodes also seeds the random generator.
struct TreeCase {
  const char* name;
  unsigned int nodes;
  bool chain;
  bool equalSurface;
};

void PrintTo(const TreeCase& c, std::ostream* os) {
  *os << c.name;
}

class RulesAgreeWithPlugin : public ::testing::TestWithParam<TreeCase> {};

// Runs the layout, then recomputes each sector from the tree and the weights the run left in the
// graph, and compares the kernel's output with the stored properties node by node.
TEST_P(RulesAgreeWithPlugin, KernelOfRuleSectorsIsTheStoredOutline) {
  const TreeCase& c = GetParam();
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  // Seeding with the node count gives a case the same tree and weights on every run.
  std::mt19937 rng(c.nodes);
  const std::vector<vlm::node> nodes = c.chain ? halvane_test::chain(g.get(), c.nodes)
                                               : halvane_test::randomTree(g.get(), c.nodes, rng);
  auto* sizes = g->getLocalProperty<vlm::DoubleProperty>(halvane::WEIGHTS_PROPERTY);
  std::uniform_real_distribution<double> exponent(-7, 5);
  // Every node gets a value, inner nodes too, spread from 1e-7 to 1e5 so that sibling sectors
  // differ widely in width.
  for (vlm::node n : nodes) sizes->setNodeValue(n, std::pow(10.0, exponent(rng)));
  vlm::DataSet parameters;
  parameters.set<bool>("Real surface", c.equalSurface);
  ASSERT_TRUE(halvane_test::runHalvane(g.get(), &parameters).ok);

  // The tree as the plugin walks it, with the subtree weights it left.
  vlm::BreadthFirstTree walk;
  ASSERT_TRUE(vlm::TreeTest::isTree(g.get(), walk));
  // Indexed by place in the walk, not by node id, to match walk.firstChild; it must be read after
  // the run.
  std::vector<double> weight;
  for (vlm::node n : walk.nodes) weight.push_back(sizes->getNodeValue(n));
  const std::vector<halvane::NodeSector> sectors = halvane::placeSectors(
      walk.firstChild, weight, halvane::rootSector(halvane::MODULE_RING_WIDTH), c.equalSurface,
      halvane::MODULE_RING_WIDTH, halvane::MODULE_RING_GAP);

  auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>(halvane::POLYGONS_PROPERTY);
  auto* labels = g->getLocalProperty<vlm::CoordVectorProperty>(halvane::LABEL_PATHS_PROPERTY);
  auto* heights = g->getLocalProperty<vlm::DoubleVectorProperty>(halvane::LABEL_HEIGHTS_PROPERTY);
  // One buffer serves all nodes. The number of label points may change from node to node, so only
  // the first labelPoints entries belong to the current sector.
  kernel::SectorBuffers out;
  unsigned int differing = 0;
  for (std::size_t place = 0; place < walk.nodes.size(); ++place) {
    const vlm::node n = walk.nodes[place];
    const halvane::NodeSector& s = sectors[place];
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, out);
    const std::vector<vlm::Coord>& polygon = polygons->getNodeValue(n);
    const std::vector<vlm::Coord>& label = labels->getNodeValue(n);
    const std::vector<double>& height = heights->getNodeValue(n);
    // The sizes are compared first, since the loops below index the stored vectors by the kernel's
    // counts.
    bool same = polygon.size() == kernel::POLYGON_POINTS && label.size() == out.labelPoints &&
                height.size() == out.labelPoints;
    // Points lie flat as x, y, z, so point 2 starts at float 6. The loop ends at the first
    // mismatch.
    for (unsigned int i = 0; same && i < kernel::POLYGON_POINTS; ++i)
      same = sameBits(polygon[i], out.polygon + 3 * i);
    for (unsigned int i = 0; same && i < out.labelPoints; ++i)
      same = sameBits(label[i], out.labelPath + 3 * i) &&
             std::memcmp(&height[i], &out.labelHeights[i], sizeof(double)) == 0;
    // Counts every differing node but describes just the first five: with 12 differing nodes there
    // are five messages here, and the final check reports 12.
    if (!same && ++differing <= 5) ADD_FAILURE() << "node " << n.id << " at place " << place;
  }
  EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Trees, RulesAgreeWithPlugin,
                         ::testing::Values(TreeCase{"Random", 20000, false, true},
                                           TreeCase{"RandomEqualWidth", 5000, false, false},
                                           TreeCase{"Chain", 300, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
