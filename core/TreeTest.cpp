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
  // waits for memory less often than once a node. The queue is made at its
  // full size at once and filled through a pointer, and so is firstChild.
  constexpr std::size_t AHEAD = 8;
  const GraphStorage& s = *d.storage;
  const GraphStorage::NodeLists* const lists = s.lists.data();
  const GraphStorage::EdgeRecord* const edges = s.edges.data();
  const bool filtered = d.super != nullptr;
  queue.resize(n);
  node* const q = queue.data();
  unsigned int* first = nullptr;
  if (firstChild != nullptr) {
    firstChild->resize(std::size_t(n) + 1);
    first = firstChild->data();
  }
  q[0] = node(root);
  unsigned int tail = 1;
  for (unsigned int head = 0; head < tail; ++head) {
    if (head + AHEAD < tail) {
      detail::prefetchLine(&lists[q[head + AHEAD].id]);
      const unsigned int e = lists[q[head + AHEAD / 2].id].firstOut;
      if (e != GraphStorage::NONE) detail::prefetchLine(&edges[e]);
    }
    if (first != nullptr) first[head] = tail;
    for (unsigned int e = lists[q[head].id].firstOut; e != GraphStorage::NONE;
         e = edges[e].nextOut) {
      if (filtered && !d.edges.contains(e)) continue;
      if (tail == n) return false;  // cannot happen with the counts above
      q[tail++] = node(edges[e].target);
    }
  }
  if (tail != n) {
    queue.resize(tail);
    return false;
  }
  if (first != nullptr) first[n] = n;
  return true;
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
