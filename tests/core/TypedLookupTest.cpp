/*
 * Checks typed property lookup on a two-level hierarchy: a root graph and one subgraph, built
 * afresh for each test. Comparing returned pointers tells a property that was found from one newly
 * made, while the untyped lookups and hasLocalProperty show which level really holds it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TestHelpers.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/Graph.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"

using testing_core::collect;
using vlm::Graph;

namespace {

class TypedLookup : public testing::Test {
 protected:
  std::unique_ptr<Graph> root{vlm::newGraph()};
  // Needs root already built, so it must stay declared after it.
  Graph* sub = root->addSubGraph();
};

TEST_F(TypedLookup, GetPropertyFindsAnAncestorsWithoutCreating) {
  auto* size = root->getLocalProperty<vlm::DoubleProperty>("size");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(sub->getProperty<vlm::DoubleProperty>("size"), size);
  EXPECT_FALSE(sub->hasLocalProperty("size"));
}

TEST_F(TypedLookup, GetLocalPropertyIgnoresAncestorsAndCreatesOnce) {
  auto* inherited = root->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  // The root's property of this name is visible from sub by now, so a lookup that climbed would
  // return it instead of making a new one.
  auto* local = sub->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  ASSERT_NE(local, nullptr);
  EXPECT_NE(local, inherited);
  EXPECT_EQ(local->getGraph(), sub);
  EXPECT_EQ(local->getName(), "viewPolygonCoords");
  EXPECT_EQ(sub->getLocalProperty<vlm::CoordVectorProperty>("viewPolygonCoords"), local);
  // With the name on both levels, the nearer property hides the root's.
  EXPECT_EQ(sub->getProperty<vlm::CoordVectorProperty>("viewPolygonCoords"), local);
  EXPECT_EQ(sub->getLocalProperty("viewPolygonCoords"), local);
}

TEST_F(TypedLookup, GetPropertyCreatesLocallyWhenNoneIsVisible) {
  auto* p = sub->getProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(sub->hasLocalProperty("viewLabelPathsSize"));
  EXPECT_FALSE(root->hasProperty("viewLabelPathsSize"));
}

// A name taken by another class gives null; nothing is created or replaced.
TEST_F(TypedLookup, AnotherClassGivesNull) {
  auto* shape = root->getLocalProperty<vlm::IntegerProperty>("viewShape");
  EXPECT_EQ(root->getLocalProperty<vlm::DoubleProperty>("viewShape"), nullptr);
  EXPECT_EQ(root->getProperty<vlm::SizeProperty>("viewShape"), nullptr);
  // The root's integer property is visible from here, so its name blocks creation in sub too.
  EXPECT_EQ(sub->getProperty<vlm::LayoutProperty>("viewShape"), nullptr);
  EXPECT_EQ(root->getLocalProperty("viewShape"), shape);
  EXPECT_FALSE(sub->hasLocalProperty("viewShape"));
  // Still just viewShape after three refused requests.
  EXPECT_EQ(collect(root->getLocalProperties()).size(), 1u);
}

TEST_F(TypedLookup, LayoutIsMadeWithTheFlagSet) {
  auto* layout = root->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(layout->computesMetaValues());
  // No graph holds this name, so getProperty has to create it and must set the flag as well.
  auto* viaGetProperty = sub->getProperty<vlm::LayoutProperty>("other");
  EXPECT_TRUE(viaGetProperty->computesMetaValues());
  // Shows that the flag can be false, so the checks above are not trivially met.
  EXPECT_FALSE(vlm::LayoutProperty(nullptr, "", false).computesMetaValues());
}

}  // namespace
