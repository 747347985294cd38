#ifndef VELMORA_TESTS_CORE_TESTHELPERS_H
#define VELMORA_TESTS_CORE_TESTHELPERS_H

#include <memory>
#include <utility>
#include <vector>

#include "velmora/Graph.h"

namespace testing_core {

// Drains and deletes an iterator.
template <typename T>
std::vector<T> collect(vlm::Iterator<T>* it) {
  std::vector<T> out;
  while (it->hasNext()) out.push_back(it->next());
  delete it;
  return out;
}

template <typename T>
std::vector<unsigned int> ids(vlm::Iterator<T>* it) {
  std::vector<unsigned int> out;
  for (const T& x : collect(it)) out.push_back(x.id);
  return out;
}

// A root graph with `nodes` nodes (ids 0..nodes-1) and the given edges
// (edge i gets id i).
inline std::unique_ptr<vlm::Graph> makeGraph(unsigned int nodes,
                                             const std::vector<std::pair<int, int>>& edges) {
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  for (unsigned int i = 0; i < nodes; ++i) g->addNode();
  for (const auto& e : edges)
    g->addEdge(vlm::node(static_cast<unsigned int>(e.first)),
               vlm::node(static_cast<unsigned int>(e.second)));
  return g;
}

}  // namespace testing_core

#endif  // VELMORA_TESTS_CORE_TESTHELPERS_H
