#ifndef VELMORA_TREETEST_H
#define VELMORA_TREETEST_H

#include <vector>

#include "velmora/Node.h"

namespace vlm {

class Graph;

/// A rooted tree as the tree test walked it, breadth first: the nodes, the
/// root first, and for each node the place of its first child. The children of
/// the node at place i are at places firstChild[i] up to firstChild[i + 1]
/// (excluded), in the order the graph lists them, so the list alone answers
/// every question about the tree's shape without asking the graph again.
struct BreadthFirstTree {
  /// Every node once, in breadth-first order.
  std::vector<node> nodes;
  /// One more entry than `nodes`; the last is nodes.size().
  std::vector<unsigned int> firstChild;

  unsigned int childCount(unsigned int i) const { return firstChild[i + 1] - firstChild[i]; }
};

/// Whether a graph is a rooted tree.
class TreeTest {
 public:
  /// True exactly when graph is a non-empty directed rooted tree: one node
  /// without incoming edge, every other node with exactly one, and every node
  /// reachable from the first. Only the graph's own elements count, so a
  /// subgraph is tested as it stands. False for null.
  /// Time O(|V| + |E|) with the root's adjacency; memory O(|V|); no recursion.
  static bool isTree(const Graph* graph);
  /// The same test; when it is a tree, `walk` holds it as the test walked it
  /// (otherwise its contents are unspecified). Costs what the test costs: its
  /// queue becomes walk.nodes, and firstChild adds four bytes a node.
  static bool isTree(const Graph* graph, BreadthFirstTree& walk);
};

}  // namespace vlm

#endif  // VELMORA_TREETEST_H
