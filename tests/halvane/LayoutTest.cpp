// Layout runs end to end: weights, rings, sibling angles, the bounding-box
// pass, where the values go, and invariants on generated trees.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "HalvaneHost.h"
#include "halvane.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/Observable.h"
#include "velmora/PropertyInterface.h"
#include "velmora/SizeProperty.h"

namespace {

using halvane_test::at;
using halvane_test::RingSettings;
using halvane_test::runHalvane;
using halvane_test::sameFloats;
using halvane_test::symbol;

constexpr double PI = 3.141592653589793;
constexpr double TURN_START = -1.5707963267948966;
constexpr double TURN_END = 4.71238898038469;

// The module's own functions, reached the way a host reaches exported symbols.
decltype(&computeRadiusIncr) moduleRadiusIncr() {
  return symbol<double(double, double, double)>("_Z17computeRadiusIncrddd");
}
decltype(&circleArea) moduleCircleArea() {
  return symbol<double(double)>("_Z10circleAread");
}
decltype(&halvaneLayout) moduleLayout() {
  return symbol<void(vlm::Graph*, vlm::node, double, double, double, double, bool,
                     vlm::DoubleProperty*)>(
      "_Z13halvaneLayoutPN3vlm5GraphENS_4nodeEddddbPNS_14DoublePropertyE");
}

std::vector<vlm::node> childrenOf(const vlm::Graph* g, vlm::node n) {
  std::vector<vlm::node> out;
  std::unique_ptr<vlm::Iterator<vlm::node>> it(g->childNodes(n));
  while (it->hasNext()) out.push_back(it->next());
  return out;
}

double norm(const vlm::Coord& p) {
  return std::hypot(double(p.x()), double(p.y()));
}
double angleOf(const vlm::Coord& p) {
  return std::atan2(double(p.y()), double(p.x()));
}
// The difference of two angles, brought into (-pi, pi].
double angleGap(double a, double b) {
  return std::remainder(a - b, 2 * PI);
}

TEST(HalvaneLayout, OneNodeTree) {
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  const vlm::node n = g->addNode();
  const halvane_test::RunResult r = runHalvane(g.get(), nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.out, "");

  // Without parameters the weights come from a new "size" property, clamped.
  ASSERT_TRUE(g->hasLocalProperty("size"));
  EXPECT_EQ(g->getLocalProperty<vlm::DoubleProperty>("size")->getNodeValue(n), 1e-05);

  const vlm::Coord pos = g->getLocalProperty<vlm::LayoutProperty>("viewLayout")->getNodeValue(n);
  const vlm::Size size = g->getLocalProperty<vlm::SizeProperty>("viewSize")->getNodeValue(n);
  EXPECT_NEAR(pos.x(), 0.0, 1e-4);
  EXPECT_NEAR(pos.y(), -0.0205, 1e-4);
  EXPECT_EQ(pos.z(), 0.0f);
  EXPECT_NEAR(size.width(), 39.979, 1e-3);
  EXPECT_NEAR(size.height(), 39.959, 1e-3);
  EXPECT_EQ(size.depth(), 1.0f);
  EXPECT_EQ(g->getLocalProperty<vlm::IntegerProperty>("viewShape")->getNodeValue(n), 50);

  const std::vector<vlm::Coord>& polygon =
      g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords")->getNodeValue(n);
  ASSERT_EQ(polygon.size(), 100u);
  EXPECT_TRUE(sameFloats(polygon[0], at(10, TURN_START)));
  EXPECT_TRUE(sameFloats(polygon[50], at(20, TURN_END)));

  // The label: the upper part of the ring, 48 points at pi/4 + k pi/100.
  const std::vector<vlm::Coord>& path =
      g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths")->getNodeValue(n);
  const std::vector<double>& heights =
      g->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize")->getNodeValue(n);
  ASSERT_EQ(path.size(), 48u);
  ASSERT_EQ(heights.size(), 48u);
  double angle = (TURN_END + TURN_START) / 2 - 0.7853981633974483;
  for (unsigned int k = 1; k <= 48; ++k) {
    angle += 0.031415926535897934;
    EXPECT_TRUE(sameFloats(path[k - 1], at(15, angle))) << "point " << k;
    EXPECT_EQ(path[k - 1], at(15, PI / 4 + k * PI / 100)) << "point " << k;
    EXPECT_EQ(heights[k - 1], 5.0);
  }
}

// Leaves are clamped to at least 0.00001 (NaN included); inner nodes become
// the sums of their children, added in child order.
TEST(HalvaneLayout, SubtreeWeights) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double given, expected;
  } leaves[] = {{0.0, 1e-05},  {-3.0, 1e-05},  {1e-06, 1e-05}, {9.99999e-06, 1e-05}, {nan, 1e-05},
                {-inf, 1e-05}, {1e-05, 1e-05}, {2.5, 2.5},     {0.125, 0.125},       {7e10, 7e10}};
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  auto* weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
  const vlm::node root = g->addNode(), inner = g->addNode();
  weights->setNodeValue(root, 100.0);
  weights->setNodeValue(inner, -5.0);
  g->addEdge(root, inner);
  std::vector<vlm::node> leafNodes;
  for (unsigned int i = 0; i < sizeof(leaves) / sizeof(leaves[0]); ++i) {
    leafNodes.push_back(g->addNode());
    g->addEdge(i % 2 == 0 ? inner : root, leafNodes.back());
    weights->setNodeValue(leafNodes.back(), leaves[i].given);
  }
  vlm::DataSet dataSet;
  dataSet.set("leafsize", weights);
  ASSERT_TRUE(runHalvane(g.get(), &dataSet).ok);

  double innerSum = 0.0, rootSum = 0.0;
  for (unsigned int i = 0; i < leafNodes.size(); ++i) {
    EXPECT_EQ(weights->getNodeValue(leafNodes[i]), leaves[i].expected) << "leaf " << i;
    if (i % 2 == 0) innerSum += leaves[i].expected;
  }
  rootSum += innerSum;
  for (unsigned int i = 1; i < leafNodes.size(); i += 2) rootSum += leaves[i].expected;
  EXPECT_EQ(weights->getNodeValue(inner), innerSum);
  EXPECT_EQ(weights->getNodeValue(root), rootSum);
}

// Without a usable "leafsize" the weights come from "size": a new one holds
// 0 everywhere, so each subtree's angle follows its number of leaves.
TEST(HalvaneLayout, WeightsFallBackToSize) {
  const std::vector<std::function<void(vlm::DataSet&)>> parameterSets = {
      [](vlm::DataSet&) {},
      [](vlm::DataSet& d) { d.set("leafsize", static_cast<vlm::DoubleProperty*>(nullptr)); },
      [](vlm::DataSet& d) { d.set("Real surface", true); },
  };
  for (unsigned int i = 0; i <= parameterSets.size(); ++i) {
    std::unique_ptr<vlm::Graph> g(vlm::newGraph());
    const vlm::node root = g->addNode(), a = g->addNode(), b = g->addNode();
    g->addEdge(root, a);
    g->addEdge(root, b);
    for (int k = 0; k < 3; ++k) g->addEdge(b, g->addNode());
    vlm::DataSet dataSet;
    if (i < parameterSets.size()) parameterSets[i](dataSet);
    ASSERT_TRUE(runHalvane(g.get(), i < parameterSets.size() ? &dataSet : nullptr).ok);
    auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
    // a: one leaf of four, the first quarter of the turn from -pi/2.
    EXPECT_NEAR(angleGap(angleOf(polygons->getNodeValue(a)[50]), 0.0), 0.0, 1e-6) << i;
    EXPECT_DOUBLE_EQ(g->getLocalProperty<vlm::DoubleProperty>("size")->getNodeValue(b), 3e-05) << i;
  }
}

// The ring of each depth on a chain, read from each node's outline at -pi/2
// (inner) and 3pi/2 (outer).
struct RingCase {
  const char* name;
  bool equalSurface;
  double width, gap;  // DEFAULT_RADIUS_INCR and raidusSpace for the run
};

void PrintTo(const RingCase& c, std::ostream* os) {
  *os << c.name;
}

class RingSchedule : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingSchedule, StartsAndEnds) {
  const RingCase& c = GetParam();
  RingSettings settings;
  ASSERT_NE(settings.width, nullptr);
  ASSERT_NE(settings.gap, nullptr);
  *settings.width = c.width;
  *settings.gap = c.gap;

  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  const std::vector<vlm::node> nodes = halvane_test::chain(g.get(), 5);
  vlm::DataSet dataSet;
  dataSet.set("Real surface", c.equalSurface);
  ASSERT_TRUE(runHalvane(g.get(), &dataSet).ok);
  auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");

  // Every ring has the root ring's area, or its width.
  double start = 10, end = 10 + c.width;
  const double area = end * end - start * start;
  for (unsigned int d = 0; d < nodes.size(); ++d) {
    const std::vector<vlm::Coord>& polygon = polygons->getNodeValue(nodes[d]);
    ASSERT_EQ(polygon.size(), 100u);
    EXPECT_NEAR(norm(polygon[0]), start, 2e-5) << "ring " << d;
    EXPECT_NEAR(norm(polygon[50]), end, 2e-5) << "ring " << d;
    start = end + c.gap;
    end = c.equalSurface ? std::sqrt(start * start + area) : start + c.width;
  }
}

const RingCase RING_CASES[] = {
    {"EqualArea", true, 10, 1},
    {"EqualWidth", false, 10, 1},
    {"EqualAreaChangedSettings", true, 4, 2.5},
    {"EqualWidthChangedSettings", false, 4, 2.5},
    {"EqualAreaRingsTouching", true, 10, 0},
    {"EqualWidthRingsTouching", false, 3, 0},
};

INSTANTIATE_TEST_SUITE_P(Modes, RingSchedule, ::testing::ValuesIn(RING_CASES),
                         [](const ::testing::TestParamInfo<RingCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RingSchedule, TableValues) {
  auto radiusIncr = moduleRadiusIncr();
  auto area = moduleCircleArea();
  ASSERT_NE(radiusIncr, nullptr);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area(3.0), 3.0 * (3.0 * PI));
  // Rings 1 to 3 of the equal-area schedule, from the root ring 10..20.
  const double ends[] = {27.2213, 33.1126, 38.2579};
  double start = 10, width = 10;
  for (double end : ends) {
    const double next = start + width + 1;
    width = radiusIncr(start, width, next);
    start = next;
    EXPECT_NEAR(start + width, end, 1e-4);
  }
  EXPECT_NEAR(radiusIncr(10, 10, 21), std::sqrt(741.0) - 21, 1e-12);
}

// Children share their parent's range in proportion to their weights, in the
// host's order, and neighbours share their boundary exactly.
TEST(HalvaneLayout, SiblingAngles) {
  auto layoutFn = moduleLayout();
  auto radiusIncr = moduleRadiusIncr();
  ASSERT_NE(layoutFn, nullptr);
  ASSERT_NE(radiusIncr, nullptr);
  for (bool lightFirst : {true, false}) {
    std::unique_ptr<vlm::Graph> g(vlm::newGraph());
    const vlm::node root = g->addNode(), light = g->addNode(), heavy = g->addNode();
    g->addEdge(root, lightFirst ? light : heavy);
    g->addEdge(root, lightFirst ? heavy : light);
    auto* sizes = g->getLocalProperty<vlm::DoubleProperty>("weights");
    sizes->setNodeValue(root, 4);
    sizes->setNodeValue(light, 1);
    sizes->setNodeValue(heavy, 3);
    layoutFn(g.get(), root, 0, PI, 10, 10, true, sizes);

    // The functions make their output properties when the graph lacks them.
    auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
    const double inner = 21, outer = 21 + radiusIncr(10, 10, 21);
    const double quarter = PI / 4;  // angle per unit of weight
    const vlm::node first = lightFirst ? light : heavy, second = lightFirst ? heavy : light;
    const double firstEnd = 0 + quarter * sizes->getNodeValue(first);
    const std::vector<vlm::Coord>& p1 = polygons->getNodeValue(first);
    const std::vector<vlm::Coord>& p2 = polygons->getNodeValue(second);
    EXPECT_TRUE(sameFloats(p1[0], at(inner, 0)));
    EXPECT_TRUE(sameFloats(p1[50], at(outer, firstEnd)));
    EXPECT_TRUE(sameFloats(p2[0], at(inner, firstEnd)));
    EXPECT_TRUE(sameFloats(p2[50], at(outer, firstEnd + quarter * sizes->getNodeValue(second))));
    EXPECT_NEAR(firstEnd, lightFirst ? PI / 4 : 3 * PI / 4, 1e-15);
    EXPECT_NEAR(angleOf(p2[50]), PI, 1e-6);
    EXPECT_EQ(sizes->getNodeValue(root), 4.0);  // the layout never writes weights
  }
}

// The layout function on its own writes nothing when one of its three
// properties has another class.
TEST(HalvaneLayout, LayoutFunctionSkipsPropertiesOfOtherClass) {
  auto layoutFn = moduleLayout();
  ASSERT_NE(layoutFn, nullptr);
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  const vlm::node root = g->addNode();
  auto* sizes = g->getLocalProperty<vlm::DoubleProperty>("weights");
  sizes->setNodeValue(root, 1);
  auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  g->getLocalProperty<vlm::IntegerProperty>("viewLabelPaths");
  layoutFn(g.get(), root, 0, PI, 10, 10, true, sizes);
  EXPECT_TRUE(polygons->getNodeValue(root).empty());
}

// A second run with the same parameters gives the same values: leaves keep
// their clamped weights and inner sums are recomputed.
TEST(HalvaneLayout, SecondRunGivesTheSameLayout) {
  std::mt19937 rng(7);
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  const std::vector<vlm::node> nodes = halvane_test::randomTree(g.get(), 80, rng);
  auto* weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
  std::uniform_real_distribution<double> weight(-1.0, 5.0);
  for (vlm::node v : nodes) weights->setNodeValue(v, weight(rng));
  vlm::DataSet dataSet;
  dataSet.set("leafsize", weights);
  ASSERT_TRUE(runHalvane(g.get(), &dataSet).ok);
  auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  std::vector<std::vector<vlm::Coord>> first;
  std::vector<double> firstWeights;
  for (vlm::node v : nodes) {
    first.push_back(polygons->getNodeValue(v));
    firstWeights.push_back(weights->getNodeValue(v));
  }
  ASSERT_TRUE(runHalvane(g.get(), &dataSet).ok);
  for (unsigned int i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(weights->getNodeValue(nodes[i]), firstWeights[i]) << i;
    const std::vector<vlm::Coord>& again = polygons->getNodeValue(nodes[i]);
    ASSERT_EQ(again.size(), first[i].size());
    for (unsigned int k = 0; k < again.size(); ++k)
      EXPECT_TRUE(sameFloats(again[k], first[i][k])) << i << " " << k;
  }
}

// A graph's own output properties are reused and overwritten.
TEST(HalvaneLayout, ReusesLocalOutputProperties) {
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  const vlm::node root = g->addNode(), child = g->addNode();
  const vlm::edge e = g->addEdge(root, child);
  auto* layout = g->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  auto* size = g->getLocalProperty<vlm::SizeProperty>("viewSize");
  auto* shape = g->getLocalProperty<vlm::IntegerProperty>("viewShape");
  auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  layout->setAllNodeValue(vlm::Coord(500, 500, 500));
  layout->setEdgeValue(e, {vlm::Coord(1, 2, 3), vlm::Coord(4, 5, 6)});
  size->setAllNodeValue(vlm::Size(-1, -1, -1));
  shape->setAllNodeValue(7);
  polygons->setNodeValue(child, std::vector<vlm::Coord>(3, vlm::Coord(9, 9, 9)));

  ASSERT_TRUE(runHalvane(g.get(), nullptr).ok);
  EXPECT_EQ(g->getLocalProperty("viewLayout"), layout);
  EXPECT_EQ(g->getLocalProperty("viewSize"), size);
  EXPECT_EQ(g->getLocalProperty("viewShape"), shape);
  EXPECT_EQ(g->getLocalProperty("viewPolygonCoords"), polygons);
  EXPECT_TRUE(layout->getEdgeValue(e).empty());
  for (vlm::node n : {root, child}) {
    EXPECT_EQ(polygons->getNodeValue(n).size(), 100u);
    EXPECT_EQ(shape->getNodeValue(n), 50);
    EXPECT_EQ(size->getNodeValue(n).depth(), 1.0f);
    EXPECT_LT(norm(layout->getNodeValue(n)), 40.0);
  }
}

// Output properties seen only from an ancestor stay as they are; the graph
// gets its own. An inherited "size" is the one whose weights are used.
TEST(HalvaneLayout, LeavesAncestorsPropertiesAlone) {
  std::unique_ptr<vlm::Graph> top(vlm::newGraph());
  const vlm::node root = top->addNode(), a = top->addNode(), b = top->addNode();
  top->addEdge(root, a);
  top->addEdge(root, b);
  const vlm::node stray = top->addNode();  // makes the top graph a forest
  (void)stray;
  vlm::Graph* sub = top->addSubGraph("tree");
  {
    std::unique_ptr<vlm::Iterator<vlm::edge>> it(top->allEdges());
    while (it->hasNext()) sub->addEdge(it->next());
  }
  auto* weights = top->getLocalProperty<vlm::DoubleProperty>("size");
  weights->setNodeValue(a, 1);
  weights->setNodeValue(b, 3);
  const char* names[] = {"viewPolygonCoords", "viewLabelPaths", "viewLabelPathsSize",
                         "viewLayout",        "viewSize",       "viewShape"};
  auto* topLayout = top->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  topLayout->setAllNodeValue(vlm::Coord(7, 7, 7));
  top->getLocalProperty<vlm::SizeProperty>("viewSize")->setAllNodeValue(vlm::Size(3, 3, 3));
  top->getLocalProperty<vlm::IntegerProperty>("viewShape")->setAllNodeValue(4);
  auto* topPolygons = top->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  top->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths");
  top->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");

  ASSERT_TRUE(runHalvane(sub, nullptr).ok);
  for (const char* name : names) {
    EXPECT_TRUE(sub->hasLocalProperty(name)) << name;
    EXPECT_NE(sub->getProperty(name), top->getLocalProperty(name)) << name;
  }
  EXPECT_FALSE(sub->hasLocalProperty("size"));
  EXPECT_EQ(weights->getNodeValue(root), 4.0);
  for (vlm::node n : {root, a, b}) {
    EXPECT_EQ(topLayout->getNodeValue(n), vlm::Coord(7, 7, 7));
    EXPECT_TRUE(topPolygons->getNodeValue(n).empty());
    EXPECT_EQ(top->getLocalProperty<vlm::IntegerProperty>("viewShape")->getNodeValue(n), 4);
    EXPECT_EQ(sub->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords")
                  ->getNodeValue(n)
                  .size(),
              100u);
  }
}

// The nodes whose value a property was told to set, in order.
class SetOrder : public vlm::Observable {
 public:
  void treatEvent(const vlm::Event& event) override {
    const auto* e = dynamic_cast<const vlm::PropertyEvent*>(&event);
    if (e != nullptr && e->getType() == vlm::PropertyEvent::AFTER_SET_NODE_VALUE)
      nodes.push_back(e->getNode());
  }
  std::vector<vlm::node> nodes;
};

// The nodes whose weight the recursive weight rule writes, in order: clamped
// leaves when reached, inner nodes after their subtrees.
void referenceWeightWrites(const vlm::Graph* g, vlm::node n, const std::vector<double>& given,
                           std::vector<vlm::node>& out) {
  const std::vector<vlm::node> children = childrenOf(g, n);
  if (children.empty()) {
    if (!(given[n.id] >= 1e-05)) out.push_back(n);
    return;
  }
  for (vlm::node c : children) referenceWeightWrites(g, c, given, out);
  out.push_back(n);
}

// The sector each node gets by the recursive rule, for comparison.
struct Sector {
  double alpha1, alpha2, radius, width;
  unsigned int depth;
};

void referenceSectors(const vlm::Graph* g, vlm::node n, const Sector& s, bool equalSurface,
                      const vlm::DoubleProperty* sizes, std::vector<Sector>& out,
                      std::vector<vlm::node>& order) {
  out[n.id] = s;
  order.push_back(n);
  const double deltaAlpha = (s.alpha2 - s.alpha1) / sizes->getNodeValue(n);
  const double next = (s.radius + s.width) + 1.0;
  const double width = equalSurface ? moduleRadiusIncr()(s.radius, s.width, next) : 10.0;
  double a1 = s.alpha1;
  for (vlm::node c : childrenOf(g, n)) {
    const double w = sizes->getNodeValue(c);
    referenceSectors(g, c, Sector{a1, a1 + deltaAlpha * w, next, width, s.depth + 1}, equalSurface,
                     sizes, out, order);
    a1 += deltaAlpha * w;
  }
}

// Random trees: what must hold whatever the shape and the weights.
TEST(HalvaneLayout, InvariantsOnRandomTrees) {
  std::mt19937 rng(20110107);
  for (unsigned int n : {1u, 2u, 7u, 60u, 400u}) {
    for (bool equalSurface : {true, false}) {
      SCOPED_TRACE(std::to_string(n) +
                   (equalSurface ? " nodes, equal area" : " nodes, equal width"));
      std::unique_ptr<vlm::Graph> g(vlm::newGraph());
      const std::vector<vlm::node> nodes = halvane_test::randomTree(g.get(), n, rng);
      auto* weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
      std::uniform_real_distribution<double> weight(-1.0, 20.0);
      std::vector<double> given;
      for (vlm::node v : nodes) {
        given.push_back(weight(rng));
        weights->setNodeValue(v, given.back());
      }
      // Both passes visit the nodes in the order the recursion would.
      SetOrder weightWrites, polygonWrites;
      weights->addObserver(&weightWrites);
      g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords")
          ->addObserver(&polygonWrites);
      vlm::DataSet dataSet;
      dataSet.set("leafsize", weights);
      dataSet.set("Real surface", equalSurface);
      ASSERT_TRUE(runHalvane(g.get(), &dataSet).ok);

      auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
      auto* paths = g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths");
      auto* heights = g->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
      auto* shape = g->getLocalProperty<vlm::IntegerProperty>("viewShape");
      std::vector<Sector> sectors(n);
      std::vector<vlm::node> preorder, weightOrder;
      referenceSectors(g.get(), nodes[0], Sector{TURN_START, TURN_END, 10, 10, 0}, equalSurface,
                       weights, sectors, preorder);
      referenceWeightWrites(g.get(), nodes[0], given, weightOrder);
      EXPECT_EQ(polygonWrites.nodes, preorder);
      EXPECT_EQ(weightWrites.nodes, weightOrder);
      std::vector<double> innerOfDepth, outerOfDepth;

      for (vlm::node v : nodes) {
        const std::vector<vlm::Coord>& poly = polygons->getNodeValue(v);
        ASSERT_EQ(poly.size(), 100u);
        const size_t labelPoints = paths->getNodeValue(v).size();
        EXPECT_TRUE(labelPoints == 48 || labelPoints == 4) << labelPoints;
        EXPECT_EQ(heights->getNodeValue(v).size(), labelPoints);
        EXPECT_EQ(shape->getNodeValue(v), 50);
        // The same values as the recursive rule gives.
        const Sector& s = sectors[v.id];
        EXPECT_TRUE(sameFloats(poly[0], at(s.radius, s.alpha1)));
        EXPECT_TRUE(sameFloats(poly[50], at(s.radius + s.width, s.alpha2)));
        // One ring per depth.
        if (s.depth >= innerOfDepth.size()) {
          innerOfDepth.push_back(norm(poly[0]));
          outerOfDepth.push_back(norm(poly[50]));
        }
        EXPECT_NEAR(norm(poly[0]), innerOfDepth[s.depth], 1e-5 * innerOfDepth[s.depth]);
        EXPECT_NEAR(norm(poly[50]), outerOfDepth[s.depth], 1e-5 * outerOfDepth[s.depth]);

        // Children tile the parent's range in order, on the next ring.
        const std::vector<vlm::node> children = childrenOf(g.get(), v);
        if (children.empty()) {
          EXPECT_GE(weights->getNodeValue(v), 1e-05);
          continue;
        }
        double sum = 0;
        double boundary = angleOf(poly[0]);
        for (vlm::node c : children) {
          sum += weights->getNodeValue(c);
          const std::vector<vlm::Coord>& cp = polygons->getNodeValue(c);
          ASSERT_EQ(cp.size(), 100u);
          EXPECT_NEAR(angleGap(angleOf(cp[0]), boundary), 0.0, 1e-5);
          boundary = angleOf(cp[50]);
          EXPECT_NEAR(norm(cp[0]), norm(poly[50]) + 1.0, 1e-4);
        }
        EXPECT_NEAR(angleGap(boundary, angleOf(poly[50])), 0.0, 1e-5);
        EXPECT_EQ(weights->getNodeValue(v), sum);
      }
    }
  }
}

// Every value a run leaves on the graph `g` for `nodes`, as bits.
std::vector<std::vector<unsigned char>> outputBits(vlm::Graph* g,
                                                   const std::vector<vlm::node>& nodes) {
  auto bitsOf = [](const void* p, size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::vector<unsigned char>(b, b + bytes);
  };
  auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  auto* paths = g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths");
  auto* heights = g->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
  auto* layout = g->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  auto* size = g->getLocalProperty<vlm::SizeProperty>("viewSize");
  auto* shape = g->getLocalProperty<vlm::IntegerProperty>("viewShape");
  std::vector<std::vector<unsigned char>> out;
  for (vlm::node v : nodes) {
    const std::vector<vlm::Coord>& poly = polygons->getNodeValue(v);
    const std::vector<vlm::Coord>& path = paths->getNodeValue(v);
    const std::vector<double>& h = heights->getNodeValue(v);
    out.push_back(bitsOf(poly.data(), poly.size() * sizeof(vlm::Coord)));
    out.push_back(bitsOf(path.data(), path.size() * sizeof(vlm::Coord)));
    out.push_back(bitsOf(h.data(), h.size() * sizeof(double)));
    const vlm::Coord position = layout->getNodeValue(v);
    const vlm::Size extent = size->getNodeValue(v);
    const int s = shape->getNodeValue(v);
    out.push_back(bitsOf(&position, sizeof position));
    out.push_back(bitsOf(&extent, sizeof extent));
    out.push_back(bitsOf(&s, sizeof s));
  }
  return out;
}

// Whether one of the three vector properties is watched changes the order of
// their stores that a watcher sees (the layout's, depth first), never a value:
// on a tree whose ids the depth-first walk visits out of order, on a tree
// with ids far sparser than its size (a small subgraph of a big graph), and
// laid out a second time over the values of the first.
TEST(HalvaneLayout, WatchedOrNotTheValuesAreTheSame) {
  struct Case {
    const char* name;
    unsigned int strayNodes;  // nodes of the graph before the tree's, not in the tree
    int runs;
  };
  const Case cases[] = {
      {"ids out of order", 0, 1},
      {"sparse ids", 2000, 1},
      {"laid out twice", 0, 2},
  };
  const char* watched[] = {nullptr, "viewPolygonCoords", "viewLabelPaths", "viewLabelPathsSize"};
  for (const Case& c : cases) {
    std::vector<std::vector<unsigned char>> unwatched;
    for (const char* name : watched) {
      SCOPED_TRACE(std::string(c.name) + ", watching " + (name != nullptr ? name : "nothing"));
      std::mt19937 rng(31);
      std::unique_ptr<vlm::Graph> top(vlm::newGraph());
      for (unsigned int i = 0; i < c.strayNodes; ++i) top->addNode();
      vlm::Graph* g = top.get();
      const std::vector<vlm::node> nodes = halvane_test::randomTree(top.get(), 300, rng);
      if (c.strayNodes > 0) {
        g = top->addSubGraph("tree");
        for (vlm::node v : nodes) g->addNode(v);
        std::unique_ptr<vlm::Iterator<vlm::edge>> it(top->allEdges());
        while (it->hasNext()) g->addEdge(it->next());
      }
      auto* weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
      std::uniform_real_distribution<double> weight(0.0, 10.0);
      for (vlm::node v : nodes) weights->setNodeValue(v, weight(rng));
      g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
      g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths");
      g->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
      SetOrder writes;
      if (name != nullptr) g->getLocalProperty(name)->addObserver(&writes);
      vlm::DataSet dataSet;
      dataSet.set("leafsize", weights);
      for (int run = 0; run < c.runs; ++run) ASSERT_TRUE(runHalvane(g, &dataSet).ok);

      if (name != nullptr) {
        std::vector<Sector> sectors(top->numberOfNodes());
        std::vector<vlm::node> preorder, expected;
        referenceSectors(g, nodes[0], Sector{TURN_START, TURN_END, 10, 10, 0}, true, weights,
                         sectors, preorder);
        for (int run = 0; run < c.runs; ++run)
          expected.insert(expected.end(), preorder.begin(), preorder.end());
        EXPECT_EQ(writes.nodes, expected);
      }
      const std::vector<std::vector<unsigned char>> bits = outputBits(g, nodes);
      if (name == nullptr)
        unwatched = bits;
      else
        EXPECT_TRUE(bits == unwatched);
    }
  }
}

// What a watcher of a position, size or shape property can tell about the
// last pass: the nodes stored, in order, whether every polygon was there at
// each store, and whether the edge bends were cleared before the first one.
class BoxWatcher : public vlm::Observable {
 public:
  BoxWatcher(vlm::Graph* g, std::vector<vlm::node> tree) : g(g), tree(std::move(tree)) {}

  void treatEvent(const vlm::Event& event) override {
    const auto* e = dynamic_cast<const vlm::PropertyEvent*>(&event);
    if (e == nullptr) return;
    if (e->getType() == vlm::PropertyEvent::AFTER_SET_ALL_EDGE_VALUE && nodes.empty())
      bendsClearedFirst = true;
    if (e->getType() != vlm::PropertyEvent::AFTER_SET_NODE_VALUE) return;
    nodes.push_back(e->getNode());
    auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
    for (vlm::node v : tree)
      if (polygons->getNodeValue(v).size() != 100) polygonsMissing = true;
  }

  vlm::Graph* g;
  std::vector<vlm::node> tree;
  std::vector<vlm::node> nodes;
  bool bendsClearedFirst = false;
  bool polygonsMissing = false;
};

// Unwatched, a run may store each node's position, size and shape as soon as
// its polygon is made. Watched, the last pass is as the run describes it:
// every polygon first, then the edge bends cleared, then the boxes node by
// node in the graph's order; and the values are the same either way.
TEST(HalvaneLayout, WatchedBoxesComeAfterEveryPolygon) {
  const char* watched[] = {nullptr, "viewLayout", "viewSize", "viewShape"};
  std::vector<std::vector<unsigned char>> unwatched;
  for (const char* name : watched) {
    SCOPED_TRACE(std::string("watching ") + (name != nullptr ? name : "nothing"));
    std::mt19937 rng(47);
    std::unique_ptr<vlm::Graph> g(vlm::newGraph());
    const std::vector<vlm::node> nodes = halvane_test::randomTree(g.get(), 300, rng);
    auto* weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
    std::uniform_real_distribution<double> weight(0.0, 10.0);
    for (vlm::node v : nodes) weights->setNodeValue(v, weight(rng));
    BoxWatcher watcher(g.get(), nodes);
    if (name != nullptr) {
      g->getLocalProperty<vlm::LayoutProperty>("viewLayout");
      g->getLocalProperty<vlm::SizeProperty>("viewSize");
      g->getLocalProperty<vlm::IntegerProperty>("viewShape");
      g->getLocalProperty(name)->addObserver(&watcher);
    }
    vlm::DataSet dataSet;
    dataSet.set("leafsize", weights);
    ASSERT_TRUE(runHalvane(g.get(), &dataSet).ok);

    if (name != nullptr) {
      std::vector<vlm::node> graphOrder;
      std::unique_ptr<vlm::Iterator<vlm::node>> it(g->allNodes());
      while (it->hasNext()) graphOrder.push_back(it->next());
      EXPECT_EQ(watcher.nodes, graphOrder);
      EXPECT_FALSE(watcher.polygonsMissing);
      if (std::string(name) == "viewLayout") {
        EXPECT_TRUE(watcher.bendsClearedFirst);
      }
    }
    const std::vector<std::vector<unsigned char>> bits = outputBits(g.get(), nodes);
    if (name == nullptr)
      unwatched = bits;
    else
      EXPECT_TRUE(bits == unwatched);
  }
}

// A chain far deeper than any call stack would take.
TEST(HalvaneLayout, MillionNodeChain) {
  constexpr unsigned int N = 1000000;
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  g->reserve(N, N - 1);
  const std::vector<vlm::node> nodes = halvane_test::chain(g.get(), N);
  ASSERT_TRUE(runHalvane(g.get(), nullptr).ok);

  auto* sizes = g->getLocalProperty<vlm::DoubleProperty>("size");
  EXPECT_EQ(sizes->getNodeValue(nodes.front()), 1e-05);
  EXPECT_EQ(sizes->getNodeValue(nodes.back()), 1e-05);

  auto radiusIncr = moduleRadiusIncr();
  ASSERT_NE(radiusIncr, nullptr);
  double radius = 10, width = 10;
  for (unsigned int d = 1; d < N; ++d) {
    const double next = radius + width + 1;
    width = radiusIncr(radius, width, next);
    radius = next;
  }
  const std::vector<vlm::Coord>& last =
      g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords")
          ->getNodeValue(nodes.back());
  ASSERT_EQ(last.size(), 100u);
  EXPECT_TRUE(sameFloats(last[0], at(radius, TURN_START)));
  EXPECT_TRUE(sameFloats(last[50], at(radius + width, TURN_END)));
}

}  // namespace
