#ifndef VELMORA_NODE_H
#define VELMORA_NODE_H

#include <climits>
#include <cstddef>
#include <functional>

namespace vlm {

/// A node of a graph, named by its id. The id is shared by the root graph and
/// all its subgraphs; a default-constructed node holds the invalid id UINT_MAX.
struct node {
  unsigned int id;

  node() : id(UINT_MAX) {}
  explicit node(unsigned int j) : id(j) {}

  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const node n) const { return id == n.id; }
  bool operator!=(const node n) const { return id != n.id; }
  bool operator<(const node n) const { return id < n.id; }
};

}  // namespace vlm

namespace std {
template <>
struct hash<vlm::node> {
  size_t operator()(const vlm::node n) const { return hash<unsigned int>()(n.id); }
};
}  // namespace std

#endif  // VELMORA_NODE_H
