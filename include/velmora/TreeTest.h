#ifndef VELMORA_TREETEST_H
#define VELMORA_TREETEST_H

namespace vlm {

class Graph;

/// Whether a graph is a rooted tree.
class TreeTest {
 public:
  /// True exactly when graph is a non-empty directed rooted tree: one node
  /// without incoming edge, every other node with exactly one, and every node
  /// reachable from the first. Only the graph's own elements count, so a
  /// subgraph is tested as it stands. False for null.
  /// Time O(|V| + |E|) with the root's adjacency; memory O(|V|); no recursion.
  static bool isTree(const Graph* graph);
};

}  // namespace vlm

#endif  // VELMORA_TREETEST_H
