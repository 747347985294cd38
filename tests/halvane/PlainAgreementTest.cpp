// A whole run against the plain geometry: every node's outline, label path and
// label heights as the point-by-point computation gives them for the sector
// that the layout rules hand the node (heights, label kinds and every
// coordinate bit for bit, also where the plain double lies next to a float
// rounding boundary), and every node's position and size exactly those of the
// bounding box of the polygon stored for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/FloatUlp.h"
#include "HalvaneHost.h"
#include "SectorGeometry.h"
#include "halvane.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"

namespace {

constexpr double PI = 3.141592653589793;

using testsupport::ulpDistance;

bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Agreement {
  std::uint64_t coordinates = 0;
  std::uint64_t identical = 0;
  // Identical also in the sign of a zero.
  std::uint64_t sameBits = 0;
  std::int64_t maxUlp = 0;

  void add(const std::vector<vlm::Coord>& stored, const std::vector<vlm::Coord>& plain) {
    for (size_t i = 0; i < stored.size() && i < plain.size(); ++i) {
      for (unsigned int c = 0; c < 3; ++c) {
        const std::int64_t d = ulpDistance(stored[i][c], plain[i][c]);
        ++coordinates;
        if (d == 0) ++identical;
        if (::sameBits(stored[i][c], plain[i][c])) ++sameBits;
        if (d > maxUlp) maxUlp = d;
      }
    }
  }
};

// What a run leaves, read back.
struct Stored {
  vlm::CoordVectorProperty* polygons;
  vlm::CoordVectorProperty* labelPaths;
  vlm::DoubleVectorProperty* labelHeights;
  vlm::LayoutProperty* layout;
  vlm::SizeProperty* size;
};

// Walks the tree as the layout rules divide it, comparing each node with the
// plain geometry of its sector. `weights` holds subtree weights (after a run).
void compareSubtree(vlm::Graph* g, vlm::node n, double alpha1, double alpha2, double radius,
                    double radiusIncr, bool equalSurface, vlm::DoubleProperty* weights,
                    const Stored& s, Agreement& agreement) {
  halvane::SectorShape plain;
  halvane::sectorShape(alpha1, alpha2, radius, radiusIncr, plain);
  const std::vector<vlm::Coord>& polygon = s.polygons->getNodeValue(n);
  const std::vector<vlm::Coord>& path = s.labelPaths->getNodeValue(n);
  const std::vector<double>& heights = s.labelHeights->getNodeValue(n);
  ASSERT_EQ(polygon.size(), plain.polygon.size()) << "node " << n.id;
  ASSERT_EQ(path.size(), plain.labelPath.size()) << "node " << n.id;
  ASSERT_EQ(heights, plain.labelHeights) << "node " << n.id;
  agreement.add(polygon, plain.polygon);
  agreement.add(path, plain.labelPath);

  std::unique_ptr<vlm::Iterator<vlm::node>> it(g->childNodes(n));
  const double deltaAlpha = (alpha2 - alpha1) / weights->getNodeValue(n);
  const double next = (radius + radiusIncr) + 1.0;
  double nextIncr = 10.0;
  if (equalSurface) {
    const double outer = radius + radiusIncr;
    const double area = outer * (outer * PI) - radius * (radius * PI);
    nextIncr = std::sqrt((area + next * (next * PI)) / PI) - next;
  }
  while (it->hasNext()) {
    const vlm::node child = it->next();
    const double w = weights->getNodeValue(child);
    compareSubtree(g, child, alpha1, alpha1 + deltaAlpha * w, next, nextIncr, equalSurface, weights,
                   s, agreement);
    alpha1 += deltaAlpha * w;
  }
}

// The position and size that the bounding box of n's stored polygon gives,
// component by component as a scan from the first point finds it.
void expectBoxOfPolygon(vlm::node n, const Stored& s) {
  const std::vector<vlm::Coord>& polygon = s.polygons->getNodeValue(n);
  ASSERT_FALSE(polygon.empty());
  vlm::Coord lo = polygon[0], hi = polygon[0];
  for (const vlm::Coord& p : polygon) {
    for (unsigned int c = 0; c < 3; ++c) {
      if (p[c] < lo[c]) lo[c] = p[c];
      if (p[c] > hi[c]) hi[c] = p[c];
    }
  }
  const vlm::Coord position = s.layout->getNodeValue(n);
  const vlm::Size size = s.size->getNodeValue(n);
  for (unsigned int c = 0; c < 3; ++c) {
    const float sum = hi[c] + lo[c];
    const float middle = sum / 2.0f;
    EXPECT_EQ(std::memcmp(&position[c], &middle, sizeof(float)), 0)
        << "node " << n.id << " position " << c << ": " << position[c] << " instead of " << middle;
    const float extent = c == 2 ? 1.0f : hi[c] - lo[c];
    EXPECT_EQ(std::memcmp(&size[c], &extent, sizeof(float)), 0)
        << "node " << n.id << " size " << c << ": " << size[c] << " instead of " << extent;
  }
}

// A tree to lay out. `buildTree` makes it in `root` (whose ids it may leave
// sparse) and returns the graph to run on, with its leaf weights.
struct TreeCase {
  const char* name;
  vlm::Graph* (*buildTree)(vlm::Graph* root, vlm::DoubleProperty*& weights);
  bool equalSurface;
};

void PrintTo(const TreeCase& c, std::ostream* os) {
  *os << c.name;
}

void randomWeights(vlm::Graph* g, vlm::DoubleProperty* weights, std::mt19937& rng) {
  std::uniform_real_distribution<double> weight(0.0, 10.0);
  std::unique_ptr<vlm::Iterator<vlm::node>> it(g->allNodes());
  // A few leaves weigh nothing and are clamped.
  while (it->hasNext()) {
    const vlm::node n = it->next();
    weights->setNodeValue(n, rng() % 50 == 0 ? 0.0 : weight(rng));
  }
}

vlm::Graph* randomTree(vlm::Graph* root, vlm::DoubleProperty*& weights) {
  std::mt19937 rng(2026);
  halvane_test::randomTree(root, 3000, rng);
  weights = root->getLocalProperty<vlm::DoubleProperty>("weights");
  randomWeights(root, weights, rng);
  return root;
}

// The root's children are leaves: one sector per leaf, of every width.
vlm::Graph* star(vlm::Graph* root, vlm::DoubleProperty*& weights) {
  std::mt19937 rng(7);
  const vlm::node centre = root->addNode();
  weights = root->getLocalProperty<vlm::DoubleProperty>("weights");
  std::uniform_real_distribution<double> exponent(-6.0, 2.0);
  for (int i = 0; i < 400; ++i) {
    const vlm::node leaf = root->addNode();
    root->addEdge(centre, leaf);
    weights->setNodeValue(leaf, std::pow(10.0, exponent(rng)));
  }
  return root;
}

// A tree in a subgraph whose node ids lie far beyond its size.
vlm::Graph* sparseSubgraph(vlm::Graph* root, vlm::DoubleProperty*& weights) {
  std::mt19937 rng(99);
  for (int i = 0; i < 5000; ++i) root->addNode();
  vlm::Graph* sub = root->addSubGraph("far ids");
  std::vector<vlm::node> nodes{vlm::node(4800)};
  sub->addNode(nodes[0]);
  for (unsigned int i = 1; i < 150; ++i) {
    const vlm::node n(4800 + i);
    const vlm::node parent = nodes[std::uniform_int_distribution<unsigned int>(0, i - 1)(rng)];
    sub->addNode(n);
    sub->addEdge(root->addEdge(parent, n));
    nodes.push_back(n);
  }
  weights = sub->getLocalProperty<vlm::DoubleProperty>("weights");
  randomWeights(sub, weights, rng);
  return sub;
}

const TreeCase TREE_CASES[] = {
    {"random_tree_equal_area", randomTree, true},
    {"random_tree_equal_width", randomTree, false},
    {"star", star, true},
    {"subgraph_with_far_ids", sparseSubgraph, true},
};

class PlainAgreement : public testing::TestWithParam<TreeCase> {};

TEST_P(PlainAgreement, EveryNodeAsThePlainGeometryGivesIt) {
  const TreeCase& c = GetParam();
  std::unique_ptr<vlm::Graph> root(vlm::newGraph());
  vlm::DoubleProperty* weights = nullptr;
  vlm::Graph* g = c.buildTree(root.get(), weights);
  vlm::DataSet dataSet;
  dataSet.set("leafsize", weights);
  dataSet.set("Real surface", c.equalSurface);
  ASSERT_TRUE(halvane_test::runHalvane(g, &dataSet).ok);

  const Stored s{g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords"),
                 g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths"),
                 g->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize"),
                 g->getLocalProperty<vlm::LayoutProperty>("viewLayout"),
                 g->getLocalProperty<vlm::SizeProperty>("viewSize")};
  Agreement agreement;
  compareSubtree(g, g->rootNode(), -1.5707963267948966, 4.71238898038469, 10.0, 10.0,
                 c.equalSurface, weights, s, agreement);
  EXPECT_LE(agreement.maxUlp, 1);
  EXPECT_GE(double(agreement.identical), 0.99999 * double(agreement.coordinates))
      << agreement.coordinates - agreement.identical << " of " << agreement.coordinates
      << " coordinates differ";
  EXPECT_EQ(agreement.sameBits, agreement.coordinates)
      << agreement.coordinates - agreement.sameBits << " coordinates differ in their bits";
  RecordProperty("coordinates", std::to_string(agreement.coordinates));
  RecordProperty("differing", std::to_string(agreement.coordinates - agreement.identical));
  RecordProperty("max_ulp", std::to_string(agreement.maxUlp));

  std::unique_ptr<vlm::Iterator<vlm::node>> it(g->allNodes());
  while (it->hasNext()) expectBoxOfPolygon(it->next(), s);
}

INSTANTIATE_TEST_SUITE_P(Trees, PlainAgreement, testing::ValuesIn(TREE_CASES),
                         [](const testing::TestParamInfo<TreeCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Coordinates whose plain double lies next to a float rounding boundary get
// the plain float, in a run and in a direct call of the layout function.

decltype(&halvaneLayout) moduleLayout() {
  return halvane_test::symbol<void(vlm::Graph*, vlm::node, double, double, double, double, bool,
                                   vlm::DoubleProperty*)>(
      "_Z13halvaneLayoutPN3vlm5GraphENS_4nodeEddddbPNS_14DoublePropertyE");
}

TEST(NearMidpoint, ThreeLeavesOfEqualAreaRings) {
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  const vlm::node root = g->addNode();
  auto* weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
  std::vector<vlm::node> leaves;
  for (const double w : {814459.0, 441383.0, 900056.0}) {
    leaves.push_back(g->addNode());
    g->addEdge(root, leaves.back());
    weights->setNodeValue(leaves.back(), w);
  }
  vlm::DataSet dataSet;
  dataSet.set("leafsize", weights);
  dataSet.set("Real surface", true);
  ASSERT_TRUE(halvane_test::runHalvane(g.get(), &dataSet).ok);
  const std::vector<vlm::Coord>& path =
      g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths")->getNodeValue(leaves[1]);
  ASSERT_EQ(path.size(), 48u);
  // The float of the plain double -6.103475332260131, not -6.1034756.
  const float expected = static_cast<float>(-6.103475332260131);
  EXPECT_EQ(expected, -6.103475f);
  EXPECT_TRUE(sameBits(path[38].x(), expected)) << path[38].x();
}

// A direct call of the layout function: a sector as the caller gives it.
struct DirectCall {
  const char* name;
  double alpha1, alpha2, radius, radiusIncr;
  // The y of this polygon point is the float `y`, bit for bit.
  unsigned int point;
  float y;
};

void PrintTo(const DirectCall& c, std::ostream* os) {
  *os << c.name;
}

const double TINY = std::numeric_limits<double>::denorm_min();

const DirectCall DIRECT_CALLS[] = {
    {"reported_outer_arc_point", 1.2199073510268228, 1.2222539267859542, 452.37569297217965,
     15.607328841139408, 95, static_cast<float>(439.49845886230463)},
    // The first angle, -0, has a sine of -0.
    {"from_minus_zero_no_span", -0.0, -0.0, 452.37569297217965, 15.607328841139408, 0, -0.0f},
    {"from_minus_zero_to_plus_zero", -0.0, 0.0, 30, 5, 0, -0.0f},
    {"from_minus_zero_subnormal_span", -0.0, TINY, 30, 5, 0, -0.0f},
    {"from_minus_zero_negative_subnormal_span", -0.0, -TINY, 30, 5, 0, -0.0f},
    {"from_minus_zero_span_of_a_subnormal_step", -0.0, 1e-310, 30, 5, 0, -0.0f},
};

class DirectLayoutCall : public testing::TestWithParam<DirectCall> {};

TEST_P(DirectLayoutCall, StoresThePlainFloats) {
  const DirectCall& c = GetParam();
  auto layoutFn = moduleLayout();
  ASSERT_NE(layoutFn, nullptr);
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  const vlm::node n = g->addNode();
  auto* weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
  weights->setNodeValue(n, 1);
  layoutFn(g.get(), n, c.alpha1, c.alpha2, c.radius, c.radiusIncr, true, weights);

  halvane::SectorShape plain;
  halvane::sectorShape(c.alpha1, c.alpha2, c.radius, c.radiusIncr, plain);
  const std::vector<vlm::Coord>& polygon =
      g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords")->getNodeValue(n);
  const std::vector<vlm::Coord>& path =
      g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths")->getNodeValue(n);
  ASSERT_EQ(polygon.size(), plain.polygon.size());
  ASSERT_EQ(path.size(), plain.labelPath.size());
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    for (unsigned int k = 0; k < 3; ++k) {
      EXPECT_TRUE(sameBits(polygon[i][k], plain.polygon[i][k]))
          << "polygon point " << i << " "
          << "xyz"[k] << ": " << polygon[i][k] << " instead of " << plain.polygon[i][k];
    }
  }
  for (std::size_t i = 0; i < path.size(); ++i) {
    for (unsigned int k = 0; k < 3; ++k) {
      EXPECT_TRUE(sameBits(path[i][k], plain.labelPath[i][k]))
          << "label point " << i << " "
          << "xyz"[k] << ": " << path[i][k] << " instead of " << plain.labelPath[i][k];
    }
  }
  EXPECT_TRUE(sameBits(polygon[c.point].y(), c.y)) << polygon[c.point].y() << " instead of " << c.y;
}

INSTANTIATE_TEST_SUITE_P(Sectors, DirectLayoutCall, testing::ValuesIn(DIRECT_CALLS),
                         [](const testing::TestParamInfo<DirectCall>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
