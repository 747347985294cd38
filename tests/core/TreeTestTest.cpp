#include "velmora/TreeTest.h"

#include <gtest/gtest.h>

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
