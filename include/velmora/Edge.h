#ifndef VELMORA_EDGE_H
#define VELMORA_EDGE_H

#include <climits>
#include <cstddef>
#include <functional>

namespace vlm {

/// An edge of a graph, named by its id. The id is shared by the root graph and
/// all its subgraphs; a default-constructed edge holds the invalid id UINT_MAX.
struct edge {
  unsigned int id;

  edge() : id(UINT_MAX) {}
  explicit edge(unsigned int j) : id(j) {}

  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const edge e) const { return id == e.id; }
  bool operator!=(const edge e) const { return id != e.id; }
  bool operator<(const edge e) const { return id < e.id; }
};

}  // namespace vlm

namespace std {
template <>
struct hash<vlm::edge> {
  size_t operator()(const vlm::edge e) const { return hash<unsigned int>()(e.id); }
};
}  // namespace std

#endif  // VELMORA_EDGE_H
