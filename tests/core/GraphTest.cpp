#include "velmora/Graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "TestHelpers.h"
#include "velmora/DoubleProperty.h"
#include "velmora/IntegerProperty.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing_core::collect;
using testing_core::ids;
using testing_core::makeGraph;
using vlm::edge;
using vlm::Graph;
using vlm::node;

namespace {

TEST(NodeEdge, DefaultIsInvalidAllBitsSet) {
  EXPECT_EQ(node().id, 4294967295u);
  EXPECT_FALSE(node().isValid());
  EXPECT_FALSE(edge().isValid());
  EXPECT_TRUE(node(0).isValid());
  EXPECT_TRUE(node(1) < node(2));
  EXPECT_NE(std::hash<node>()(node(1)), std::hash<node>()(node(2)));
}

// A root 0 whose children are added out of id order, plus a grandchild:
//   e0: 0->3, e1: 0->1, e2: 0->2, e3: 1->4
class SmallGraph : public testing::Test {
 protected:
  std::unique_ptr<Graph> g = makeGraph(5, {{0, 3}, {0, 1}, {0, 2}, {1, 4}});
};

TEST_F(SmallGraph, ChildrenComeInEdgeOrder) {
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 1u, 2u));
  EXPECT_THAT(ids(g->getOutEdges(node(0))), ElementsAre(0u, 1u, 2u));
  EXPECT_THAT(ids(g->childNodes(node(4))), IsEmpty());
  EXPECT_EQ(g->childCount(node(0)), 3u);
  EXPECT_EQ(g->childCount(node(3)), 0u);
}

TEST_F(SmallGraph, EndsAndDegrees) {
  EXPECT_EQ(g->source(edge(3)), node(1));
  EXPECT_EQ(g->target(edge(3)), node(4));
  EXPECT_EQ(g->indeg(node(4)), 1u);
  EXPECT_EQ(g->outdeg(node(1)), 1u);
  EXPECT_EQ(g->indeg(node(0)), 0u);
  EXPECT_THAT(ids(g->getInNodes(node(4))), ElementsAre(1u));
  EXPECT_THAT(ids(g->getInEdges(node(2))), ElementsAre(2u));
  EXPECT_EQ(g->rootNode(), node(0));
  EXPECT_EQ(g->numberOfNodes(), 5u);
  EXPECT_EQ(g->numberOfEdges(), 4u);
}

TEST_F(SmallGraph, ForeignElements) {
  EXPECT_FALSE(g->containsNode(node(5)));
  EXPECT_FALSE(g->containsNode(node()));
  EXPECT_FALSE(g->containsEdge(edge(4)));
  EXPECT_FALSE(g->source(edge(99)).isValid());
  EXPECT_EQ(g->outdeg(node(1000)), 0u);
  EXPECT_THAT(ids(g->childNodes(node(1000))), IsEmpty());
  // An edge to a node the graph does not have is refused.
  EXPECT_FALSE(g->addEdge(node(0), node(77)).isValid());
  EXPECT_EQ(g->numberOfEdges(), 4u);
}

TEST_F(SmallGraph, DeletingANodeTakesItsEdges) {
  g->delNode(node(1));
  EXPECT_FALSE(g->containsNode(node(1)));
  EXPECT_FALSE(g->containsEdge(edge(1)));
  EXPECT_FALSE(g->containsEdge(edge(3)));
  EXPECT_EQ(g->indeg(node(4)), 0u);
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 2u));
  EXPECT_THAT(ids(g->allNodes()), UnorderedElementsAre(0u, 2u, 3u, 4u));
  EXPECT_THAT(ids(g->allEdges()), UnorderedElementsAre(0u, 2u));
  // Ids are not reused.
  EXPECT_EQ(g->addNode(), node(5));
  EXPECT_EQ(g->addEdge(node(0), node(5)), edge(4));
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 2u, 5u));
}

TEST_F(SmallGraph, SelfLoopDeletedOnce) {
  const edge loop = g->addEdge(node(2), node(2));
  EXPECT_EQ(g->indeg(node(2)), 2u);
  g->delNode(node(2));
  EXPECT_FALSE(g->containsEdge(loop));
  EXPECT_EQ(g->numberOfEdges(), 3u);
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 1u));
}

TEST_F(SmallGraph, DeletingTheMiddleOfAnAdjacencyList) {
  g->delEdge(edge(1));
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 2u));
  g->delEdge(edge(2));
  g->delEdge(edge(0));
  EXPECT_THAT(ids(g->childNodes(node(0))), IsEmpty());
  g->addEdge(node(0), node(4));
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(4u));
  EXPECT_EQ(g->indeg(node(4)), 2u);
}

// Subgraphs hold a subset of their parent; what a subgraph lacks is skipped.
TEST_F(SmallGraph, SubgraphHoldsASubset) {
  Graph* sub = g->addSubGraph("sub");
  EXPECT_EQ(sub->getSuperGraph(), g.get());
  EXPECT_EQ(sub->getRoot(), g.get());
  EXPECT_EQ(sub->getName(), "sub");
  EXPECT_EQ(sub->numberOfNodes(), 0u);

  sub->addEdge(edge(2));  // brings its ends along
  sub->addEdge(edge(0));
  EXPECT_THAT(ids(sub->allNodes()), UnorderedElementsAre(0u, 2u, 3u));
  EXPECT_THAT(ids(sub->childNodes(node(0))), ElementsAre(3u, 2u));
  EXPECT_EQ(sub->childCount(node(0)), 2u);
  EXPECT_FALSE(sub->containsEdge(edge(1)));
  EXPECT_FALSE(sub->source(edge(1)).isValid());

  // Elements unknown to the root are ignored.
  sub->addNode(node(42));
  sub->addEdge(edge(42));
  EXPECT_EQ(sub->numberOfNodes(), 3u);

  // A new node made in a subgraph lands in every ancestor.
  Graph* subsub = sub->addSubGraph();
  const node n = subsub->addNode();
  const edge e = subsub->addEdge(node(2), n);
  for (const Graph* h : {static_cast<const Graph*>(g.get()), static_cast<const Graph*>(sub),
                         static_cast<const Graph*>(subsub)}) {
    EXPECT_TRUE(h->containsNode(n));
    EXPECT_TRUE(h->containsEdge(e));
    EXPECT_TRUE(h->containsNode(node(2)));
  }
  EXPECT_EQ(subsub->numberOfNodes(), 2u);

  // Adding to a grandchild what its parent lacks adds it to the parent too.
  subsub->addNode(node(4));
  EXPECT_TRUE(sub->containsNode(node(4)));
}

TEST_F(SmallGraph, DeletionInASubgraphReachesDescendantsOnly) {
  Graph* sub = g->addSubGraph();
  Graph* subsub = sub->addSubGraph();
  Graph* sibling = g->addSubGraph();
  for (unsigned int i = 0; i < 4; ++i) {
    subsub->addEdge(edge(i));
    sibling->addEdge(edge(i));
  }

  sub->delNode(node(1));
  for (const Graph* h : {sub, subsub}) {
    EXPECT_FALSE(h->containsNode(node(1)));
    EXPECT_FALSE(h->containsEdge(edge(1)));
    EXPECT_FALSE(h->containsEdge(edge(3)));
    EXPECT_EQ(h->indeg(node(4)), 0u);
    EXPECT_THAT(ids(h->childNodes(node(0))), ElementsAre(3u, 2u));
  }
  EXPECT_TRUE(g->containsNode(node(1)));
  EXPECT_TRUE(sibling->containsEdge(edge(3)));
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 1u, 2u));

  // In the root the node is gone everywhere.
  g->delEdge(edge(2));
  EXPECT_FALSE(sibling->containsEdge(edge(2)));
  EXPECT_FALSE(subsub->containsEdge(edge(2)));
  g->delNode(node(0));
  EXPECT_FALSE(sibling->containsNode(node(0)));
  EXPECT_EQ(sibling->numberOfEdges(), 1u);
  EXPECT_EQ(subsub->numberOfEdges(), 0u);
}

TEST_F(SmallGraph, DeletedSubgraphLeavesItsParent) {
  Graph* a = g->addSubGraph("a");
  Graph* b = g->addSubGraph("b");
  a->addSubGraph("a1")->addNode(node(0));
  a->getLocalProperty<vlm::DoubleProperty>("w");
  EXPECT_THAT(collect(g->getSubGraphs()), ElementsAre(a, b));
  delete a;  // with its subgraph and property; ASan tells a leak
  EXPECT_THAT(collect(g->getSubGraphs()), ElementsAre(b));
  EXPECT_TRUE(g->containsNode(node(0)));
}

TEST_F(SmallGraph, PropertiesAreSeenFromDescendants) {
  Graph* sub = g->addSubGraph();
  Graph* subsub = sub->addSubGraph();
  auto* rootWeight = new vlm::DoubleProperty(g.get(), "w");
  g->attachLocalProperty("w", rootWeight);
  auto* subWeight = new vlm::DoubleProperty(sub, "w");
  sub->attachLocalProperty("w", subWeight);

  EXPECT_EQ(subsub->getProperty("w"), subWeight);  // the nearest one
  EXPECT_TRUE(subsub->hasProperty("w"));
  EXPECT_FALSE(subsub->hasLocalProperty("w"));
  EXPECT_EQ(subsub->getLocalProperty("w"), nullptr);
  EXPECT_EQ(g->getProperty("w"), rootWeight);
  EXPECT_FALSE(g->hasProperty("nothing"));
  EXPECT_EQ(g->getProperty("nothing"), nullptr);

  sub->delLocalProperty("w");
  EXPECT_EQ(subsub->getProperty("w"), rootWeight);

  // Attaching under a taken name replaces (and deletes) the old property and
  // names the new one so.
  auto* other = new vlm::IntegerProperty(g.get(), "");
  g->attachLocalProperty("w", other);
  EXPECT_EQ(g->getProperty("w"), other);
  EXPECT_EQ(other->getName(), "w");
  g->attachLocalProperty("w", other);  // the same one again: kept
  EXPECT_EQ(g->getProperty("w"), other);
  g->attachLocalProperty("v", new vlm::DoubleProperty(g.get(), "v"));
  EXPECT_THAT(collect(g->getLocalProperties()), ElementsAre("v", "w"));
}

}  // namespace
