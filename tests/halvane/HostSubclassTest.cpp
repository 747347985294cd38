// A host may give the run properties of its own classes, derived from the
// framework's, that replace setNodeValue: every value the run stores goes
// through the replacement, and the values are those of a run on the
// framework's classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "HalvaneHost.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/Observable.h"
#include "velmora/SizeProperty.h"

namespace {

using halvane_test::runHalvane;

// A host class that keeps the nodes of the stores it sees, in their order.
template <typename Base>
class CountingProperty : public Base {
 public:
  using Base::Base;
  void setNodeValue(vlm::node n, const typename Base::NodeValue& v) override {
    stores.push_back(n);
    Base::setNodeValue(n, v);
  }
  std::vector<vlm::node> stores;
};

using Stores = std::function<std::vector<vlm::node>()>;

// Attaches a counting property of class P under `name` to g; the result reads
// the stores it saw.
template <typename P>
Stores attachCounting(vlm::Graph* g, const char* name, vlm::Observable* watcher) {
  auto* prop = new CountingProperty<P>(g, name);
  g->attachLocalProperty(name, prop);
  if (watcher != nullptr) prop->addObserver(watcher);
  return [prop] { return prop->stores; };
}

// The layout takes a flag besides the graph and the name.
template <>
Stores attachCounting<vlm::LayoutProperty>(vlm::Graph* g, const char* name,
                                           vlm::Observable* watcher) {
  auto* prop = new CountingProperty<vlm::LayoutProperty>(g, name, true);
  g->attachLocalProperty(name, prop);
  if (watcher != nullptr) prop->addObserver(watcher);
  return [prop] { return prop->stores; };
}

struct SubclassCase {
  const char* name;
  const char* property;
  Stores (*attach)(vlm::Graph*, const char*, vlm::Observable*);
  // Whether the run stores this property node by node as it lays the rings
  // out: depth first from the root, children in the host's order.
  bool depthFirst;
};

// The nodes of g from n down, depth first, children in the host's order.
void preorder(vlm::Graph* g, vlm::node n, std::vector<vlm::node>& out) {
  out.push_back(n);
  std::unique_ptr<vlm::Iterator<vlm::node>> children(g->childNodes(n));
  while (children->hasNext()) preorder(g, children->next(), out);
}

void PrintTo(const SubclassCase& c, std::ostream* os) {
  *os << c.name;
}

// Every float and double a run left in the six output properties, node by node.
std::vector<double> outputs(vlm::Graph* g, const std::vector<vlm::node>& nodes) {
  std::vector<double> out;
  auto* polygons = g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  auto* labels = g->getLocalProperty<vlm::CoordVectorProperty>("viewLabelPaths");
  auto* heights = g->getLocalProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
  auto* layout = g->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  auto* size = g->getLocalProperty<vlm::SizeProperty>("viewSize");
  auto* shape = g->getLocalProperty<vlm::IntegerProperty>("viewShape");
  auto points = [&out](const std::vector<vlm::Coord>& ps) {
    out.push_back(static_cast<double>(ps.size()));
    for (const vlm::Coord& p : ps) out.insert(out.end(), {p.x(), p.y(), p.z()});
  };
  for (vlm::node n : nodes) {
    points(polygons->getNodeValue(n));
    points(labels->getNodeValue(n));
    const std::vector<double>& h = heights->getNodeValue(n);
    out.insert(out.end(), h.begin(), h.end());
    points({layout->getNodeValue(n), size->getNodeValue(n)});
    out.push_back(shape->getNodeValue(n));
  }
  return out;
}

// Watched or not: the run stores the vector properties in two orders, by two
// paths, and both must reach the host's setter.
class HostSubclass : public ::testing::TestWithParam<std::tuple<SubclassCase, bool>> {};

TEST_P(HostSubclass, SeesEveryStoreOfTheRun) {
  const SubclassCase& c = std::get<0>(GetParam());
  const bool watched = std::get<1>(GetParam());
  std::vector<double> plain, derived;
  for (bool subclass : {false, true}) {
    std::mt19937 rng(7);
    std::unique_ptr<vlm::Graph> g(vlm::newGraph());
    const std::vector<vlm::node> nodes = halvane_test::randomTree(g.get(), 60, rng);
    vlm::Observable watcher;
    Stores stores;
    if (subclass) stores = c.attach(g.get(), c.property, watched ? &watcher : nullptr);
    if (watched && !subclass)
      g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords")->addObserver(&watcher);
    const halvane_test::RunResult r = runHalvane(g.get(), nullptr);
    ASSERT_TRUE(r.ok) << r.out;
    (subclass ? derived : plain) = outputs(g.get(), nodes);
    if (subclass) {
      EXPECT_EQ(stores().size(), nodes.size()) << "one store per node through the host's setter";
    }
    if (subclass && c.depthFirst) {
      std::vector<vlm::node> expected;
      preorder(g.get(), g->rootNode(), expected);
      ASSERT_FALSE(std::is_sorted(expected.begin(), expected.end())) << "ids in depth-first order";
      EXPECT_TRUE(stores() == expected) << "the stores in the layout's order";
    }
  }
  EXPECT_TRUE(derived == plain) << "the host's class changes no value";
}

const SubclassCase SUBCLASS_CASES[] = {
    {"Polygons", "viewPolygonCoords", attachCounting<vlm::CoordVectorProperty>, true},
    {"LabelPaths", "viewLabelPaths", attachCounting<vlm::CoordVectorProperty>, true},
    {"LabelHeights", "viewLabelPathsSize", attachCounting<vlm::DoubleVectorProperty>, true},
    {"Positions", "viewLayout", attachCounting<vlm::LayoutProperty>, false},
    {"Sizes", "viewSize", attachCounting<vlm::SizeProperty>, false},
    {"Shapes", "viewShape", attachCounting<vlm::IntegerProperty>, false},
};

INSTANTIATE_TEST_SUITE_P(Outputs, HostSubclass,
                         ::testing::Combine(::testing::ValuesIn(SUBCLASS_CASES), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<SubclassCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Watched" : "Unwatched");
                         });

}  // namespace
