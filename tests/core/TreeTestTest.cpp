#include "velmora/TreeTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestHelpers.h"
#include "velmora/Graph.h"

using testing_core::makeGraph;
using vlm::edge;
using vlm::node;
using vlm::TreeTest;

namespace {

struct Shape {
  const char* name;
  unsigned int nodes;
  std::vector<std::pair<int, int>> edges;
  bool isTree;
};

class TreeShapes : public testing::TestWithParam<Shape> {};

TEST_P(TreeShapes, IsTreeExactlyForRootedTrees) {
  const Shape& s = GetParam();
  auto g = makeGraph(s.nodes, s.edges);
  EXPECT_EQ(TreeTest::isTree(g.get()), s.isTree);
  vlm::BreadthFirstTree walk;
  EXPECT_EQ(TreeTest::isTree(g.get(), walk), s.isTree);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TreeShapes,
    testing::Values(Shape{"empty", 0, {}, false},                      //
                    Shape{"single", 1, {}, true},                      //
                    Shape{"star", 4, {{0, 1}, {0, 2}, {0, 3}}, true},  //
                    Shape{"rootLast", 3, {{2, 0}, {2, 1}}, true},      //
                    Shape{"deep", 4, {{0, 1}, {1, 2}, {2, 3}}, true},  //
                    Shape{"twoRoots", 3, {{0, 2}, {1, 2}}, false},     //
                    Shape{"twoParents", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, false},
                    Shape{"twoComponents", 4, {{0, 1}, {2, 3}}, false},  //
                    Shape{"isolatedNode", 3, {{0, 1}}, false},           //
                    Shape{"cycle", 3, {{0, 1}, {1, 2}, {2, 0}}, false},  //
                    // n - 1 edges, one parent each, yet a detached cycle: only the walk from
                    // the root can tell.
                    Shape{"rootPlusCycle", 4, {{0, 1}, {2, 3}, {3, 2}}, false},
                    Shape{"selfLoop", 2, {{0, 1}, {1, 1}}, false},      //
                    Shape{"selfLoopAlone", 1, {{0, 0}}, false},         //
                    Shape{"antiParallel", 2, {{0, 1}, {1, 0}}, false},  //
                    Shape{"parallel", 2, {{0, 1}, {0, 1}}, false},      //
                    Shape{"reversedEdge", 3, {{0, 1}, {2, 0}, {1, 2}}, false}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(TreeTest, NullGraphIsNoTree) {
  EXPECT_FALSE(TreeTest::isTree(nullptr));
  vlm::BreadthFirstTree walk;
  EXPECT_FALSE(TreeTest::isTree(nullptr, walk));
}

// The walk as the graph's own child lists give it, breadth first.
vlm::BreadthFirstTree referenceWalk(const vlm::Graph* g) {
  vlm::BreadthFirstTree walk;
  walk.nodes.push_back(g->rootNode());
  for (size_t i = 0; i < walk.nodes.size(); ++i) {
    walk.firstChild.push_back(static_cast<unsigned int>(walk.nodes.size()));
    std::unique_ptr<vlm::Iterator<node>> it(g->childNodes(walk.nodes[i]));
    while (it->hasNext()) walk.nodes.push_back(it->next());
  }
  walk.firstChild.push_back(static_cast<unsigned int>(walk.nodes.size()));
  return walk;
}

void expectWalk(const vlm::Graph* g) {
  vlm::BreadthFirstTree walk;
  ASSERT_TRUE(TreeTest::isTree(g, walk));
  const vlm::BreadthFirstTree expected = referenceWalk(g);
  EXPECT_EQ(walk.nodes, expected.nodes);
  EXPECT_EQ(walk.firstChild, expected.firstChild);
}

// The walk lists every node once, the root first, each node's children
// together and in the graph's order, of the graph itself or of a subgraph.
TEST(TreeTest, WalkFollowsTheChildLists) {
  // Root 4; children added out of id order; the subgraph lacks 4 -> 2's subtree.
  auto g = makeGraph(7, {{4, 3}, {4, 0}, {0, 6}, {4, 2}, {0, 1}, {2, 5}});
  expectWalk(g.get());
  vlm::BreadthFirstTree walk;
  ASSERT_TRUE(TreeTest::isTree(g.get(), walk));
  EXPECT_EQ(walk.nodes,
            (std::vector<node>{node(4), node(3), node(0), node(2), node(6), node(1), node(5)}));
  EXPECT_EQ(walk.childCount(0), 3u);
  EXPECT_EQ(walk.childCount(2), 2u);

  vlm::Graph* sub = g->addSubGraph();
  for (unsigned int e : {0u, 1u, 2u, 4u}) sub->addEdge(edge(e));
  expectWalk(sub);

  // A walk object reused for a graph that is no tree, then for a tree again.
  g->addEdge(node(5), node(3));
  EXPECT_FALSE(TreeTest::isTree(g.get(), walk));
  expectWalk(sub);
}

// Deep enough that a recursive walk would overflow the stack.
TEST(TreeTest, LongChainIsTree) {
  const unsigned int n = 1000000;
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  g->reserve(n, n - 1);
  node prev = g->addNode();
  for (unsigned int i = 1; i < n; ++i) {
    const node cur = g->addNode();
    g->addEdge(prev, cur);
    prev = cur;
  }
  EXPECT_TRUE(TreeTest::isTree(g.get()));
  // Closing the chain into a cycle with one extra node in front.
  g->addEdge(prev, node(0));
  EXPECT_FALSE(TreeTest::isTree(g.get()));
}

// Only the subgraph's own elements count.
TEST(TreeTest, SubgraphIsTestedAsItStands) {
  // 0 -> 1 -> 2, 0 -> 3, 3 -> 2: not a tree (2 has two parents).
  auto g = makeGraph(4, {{0, 1}, {1, 2}, {0, 3}, {3, 2}});
  ASSERT_FALSE(TreeTest::isTree(g.get()));

  vlm::Graph* sub = g->addSubGraph();
  sub->addEdge(edge(0));
  sub->addEdge(edge(1));
  sub->addEdge(edge(2));
  EXPECT_TRUE(TreeTest::isTree(sub));

  sub->addEdge(edge(3));
  EXPECT_FALSE(TreeTest::isTree(sub));
  sub->delEdge(edge(1));
  EXPECT_TRUE(TreeTest::isTree(sub));

  // Nodes without their edges: a forest.
  vlm::Graph* nodesOnly = g->addSubGraph();
  nodesOnly->addNode(node(0));
  nodesOnly->addNode(node(1));
  EXPECT_FALSE(TreeTest::isTree(nodesOnly));
}

TEST(TreeTest, DeletionsInTheRootCount) {
  auto g = makeGraph(4, {{0, 1}, {1, 2}, {0, 3}, {3, 2}});
  g->delEdge(edge(3));
  EXPECT_TRUE(TreeTest::isTree(g.get()));
  g->delNode(node(1));  // takes 0->1 and 1->2 along: 2 is cut off
  EXPECT_FALSE(TreeTest::isTree(g.get()));
  g->delNode(node(2));
  EXPECT_TRUE(TreeTest::isTree(g.get()));
}

}  // namespace
