// A host may give the run properties of its own classes, derived from the
// framework's, that replace setNodeValue: every value the run stores goes
// through the replacement, and the values are those of a run on the
// framework's classes.
#include <gtest/gtest.h>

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

// A host class that counts the stores it sees and keeps them.
template <typename Base>
class CountingProperty : public Base {
 public:
  using Base::Base;
  void setNodeValue(vlm::node n, const typename Base::NodeValue& v) override {
    ++stores;
    Base::setNodeValue(n, v);
  }
  unsigned int stores = 0;
};

// Attaches a counting property of class P under `name` to g; the result reads
// its count.
template <typename P>
std::function<unsigned int()> attachCounting(vlm::Graph* g, const char* name,
                                             vlm::Observable* watcher) {
  auto* prop = new CountingProperty<P>(g, name);
  g->attachLocalProperty(name, prop);
  if (watcher != nullptr) prop->addObserver(watcher);
  return [prop] { return prop->stores; };
}

// The layout takes a flag besides the graph and the name.
template <>
std::function<unsigned int()> attachCounting<vlm::LayoutProperty>(vlm::Graph* g, const char* name,
                                                                  vlm::Observable* watcher) {
  auto* prop = new CountingProperty<vlm::LayoutProperty>(g, name, true);
  g->attachLocalProperty(name, prop);
  if (watcher != nullptr) prop->addObserver(watcher);
  return [prop] { return prop->stores; };
}

struct SubclassCase {
  const char* name;
  const char* property;
  std::function<unsigned int()> (*attach)(vlm::Graph*, const char*, vlm::Observable*);
};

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
    std::function<unsigned int()> stores;
    if (subclass) stores = c.attach(g.get(), c.property, watched ? &watcher : nullptr);
    if (watched && !subclass)
      g->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords")->addObserver(&watcher);
    const halvane_test::RunResult r = runHalvane(g.get(), nullptr);
    ASSERT_TRUE(r.ok) << r.out;
    (subclass ? derived : plain) = outputs(g.get(), nodes);
    if (subclass) {
      EXPECT_EQ(stores(), nodes.size()) << "one store per node through the host's setter";
    }
  }
  EXPECT_TRUE(derived == plain) << "the host's class changes no value";
}

const SubclassCase SUBCLASS_CASES[] = {
    {"Polygons", "viewPolygonCoords", attachCounting<vlm::CoordVectorProperty>},
    {"LabelPaths", "viewLabelPaths", attachCounting<vlm::CoordVectorProperty>},
    {"LabelHeights", "viewLabelPathsSize", attachCounting<vlm::DoubleVectorProperty>},
    {"Positions", "viewLayout", attachCounting<vlm::LayoutProperty>},
    {"Sizes", "viewSize", attachCounting<vlm::SizeProperty>},
    {"Shapes", "viewShape", attachCounting<vlm::IntegerProperty>},
};

INSTANTIATE_TEST_SUITE_P(Outputs, HostSubclass,
                         ::testing::Combine(::testing::ValuesIn(SUBCLASS_CASES), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<SubclassCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Watched" : "Unwatched");
                         });

}  // namespace
