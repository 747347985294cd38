#include "velmora/TreeTest.h"

#include <vector>

#include "GraphData.h"
#include "velmora/Graph.h"
#include "velmora/Prefetch.h"

namespace vlm {

namespace {

// The test, walking into `queue` (the nodes breadth first) and, when
// `firstChild` is given, recording where each node's children start.
bool walkTree(const GraphData& d, std::vector<node>& queue, std::vector<unsigned int>* firstChild) {
  queue.clear();
  if (firstChild != nullptr) firstChild->clear();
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
  // so nobody is queued twice; a node on a cycle is never reached. The nodes
  // a few places ahead in the queue are asked for early, so that the walk
  // waits for memory less often than once a node.
  constexpr std::size_t AHEAD = 8;
  const GraphStorage& s = *d.storage;
  const bool filtered = d.super != nullptr;
  queue.reserve(n);
  if (firstChild != nullptr) firstChild->reserve(std::size_t(n) + 1);
  queue.push_back(node(root));
  for (std::size_t head = 0; head < queue.size(); ++head) {
    if (head + AHEAD < queue.size()) {
      const unsigned int later = queue[head + AHEAD].id;
      detail::prefetchLine(&s.lists[later]);
      const unsigned int e = s.lists[queue[head + AHEAD / 2].id].firstOut;
      if (e != GraphStorage::NONE) detail::prefetchLine(&s.edges[e]);
    }
    if (firstChild != nullptr) firstChild->push_back(static_cast<unsigned int>(queue.size()));
    for (unsigned int e = s.lists[queue[head].id].firstOut; e != GraphStorage::NONE;
         e = s.edges[e].nextOut) {
      if (filtered && !d.edges.contains(e)) continue;
      if (queue.size() == n) return false;  // cannot happen with the counts above
      queue.push_back(node(s.edges[e].target));
    }
  }
  if (firstChild != nullptr) firstChild->push_back(static_cast<unsigned int>(queue.size()));
  return queue.size() == n;
}

}  // namespace

bool TreeTest::isTree(const Graph* graph) {
  if (graph == nullptr) return false;
  std::vector<node> queue;
  return walkTree(*graph->data, queue, nullptr);
}

bool TreeTest::isTree(const Graph* graph, BreadthFirstTree& walk) {
  walk.nodes.clear();
  walk.firstChild.clear();
  if (graph == nullptr) return false;
  return walkTree(*graph->data, walk.nodes, &walk.firstChild);
}

}  // namespace vlm
