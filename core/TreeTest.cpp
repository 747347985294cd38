#include "velmora/TreeTest.h"

#include <vector>

#include "GraphData.h"
#include "velmora/Graph.h"

namespace vlm {

bool TreeTest::isTree(const Graph* graph) {
  if (graph == nullptr) return false;
  const GraphData& d = *graph->data;
  const unsigned int n = d.nodes.size();
  if (n == 0 || d.edges.size() != n - 1) return false;

  // With n - 1 edges and at most one incoming edge per node there is exactly
  // one node without one; the graph is a tree when all n are reached from it.
  unsigned int root = UINT_MAX;
  for (unsigned int v : d.nodes.list) {
    const unsigned int in = d.inDeg[v];
    if (in > 1) return false;
    if (in == 0) root = v;
  }
  if (root == UINT_MAX) return false;

  // Breadth first with an explicit queue. Every node has one parent at most,
  // so nobody is queued twice; a node on a cycle is never reached.
  const GraphStorage& s = *d.storage;
  const bool filtered = d.super != nullptr;
  std::vector<unsigned int> queue;
  queue.reserve(n);
  queue.push_back(root);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    for (unsigned int e = s.lists[queue[head]].firstOut; e != GraphStorage::NONE;
         e = s.edges[e].nextOut) {
      if (filtered && !d.edges.contains(e)) continue;
      if (queue.size() == n) return false;  // cannot happen with the counts above
      queue.push_back(s.edges[e].target);
    }
  }
  return queue.size() == n;
}

}  // namespace vlm
