// A whole run against the plain geometry: every node's outline, label path and
// label heights as the point-by-point computation gives them for the sector
// that the layout rules hand the node (heights and label kinds exactly, all
// but a few coordinates in a million identical, none more than one unit in the
// last place away), and every node's position and size exactly those of the
// bounding box of the polygon stored for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/FloatUlp.h"
#include "HalvaneHost.h"
#include "SectorGeometry.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"

namespace {

constexpr double PI = 3.141592653589793;

using testsupport::ulpDistance;

struct Agreement {
  std::uint64_t coordinates = 0;
  std::uint64_t identical = 0;
  std::int64_t maxUlp = 0;

  void add(const std::vector<vlm::Coord>& stored, const std::vector<vlm::Coord>& plain) {
    for (size_t i = 0; i < stored.size() && i < plain.size(); ++i) {
      for (unsigned int c = 0; c < 3; ++c) {
        const std::int64_t d = ulpDistance(stored[i][c], plain[i][c]);
        ++coordinates;
        if (d == 0) ++identical;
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

}  // namespace
