#ifndef VELMORA_CORE_GRAPHDATA_H
#define VELMORA_CORE_GRAPHDATA_H

// The inside of vlm::Graph, shared by Graph.cpp and TreeTest.cpp.

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace vlm {

class Graph;
class PropertyInterface;

/// A set of element ids: a dense list of the members and, per id, the member's
/// place in it, so that membership, insertion and removal are O(1).
struct IdSet {
  static constexpr unsigned int NONE = UINT_MAX;

  std::vector<unsigned int> list;  // the members; a removal moves the last one into the gap
  std::vector<unsigned int> pos;   // pos[id]: place of id in list, NONE when absent

  bool contains(unsigned int id) const { return id < pos.size() && pos[id] != NONE; }
  unsigned int size() const { return static_cast<unsigned int>(list.size()); }
  /// \pre !contains(id)
  void add(unsigned int id) {
    if (id >= pos.size()) pos.resize(id + 1, NONE);
    pos[id] = static_cast<unsigned int>(list.size());
    list.push_back(id);
  }
  /// \pre contains(id)
  void remove(unsigned int id) {
    const unsigned int p = pos[id];
    const unsigned int last = list.back();
    list[p] = last;
    pos[last] = p;
    list.pop_back();
    pos[id] = NONE;
  }
};

/// The elements of a root graph and its adjacency: for every node two doubly
/// linked lists of edge ids (outgoing and incoming) threaded through arrays, in
/// the order the edges were added. Shared by the root and all its subgraphs; a
/// subgraph walks the same lists and skips the edges it lacks.
struct GraphStorage {
  static constexpr unsigned int NONE = UINT_MAX;

  /// An edge: its ends and its places in the two lists, in one record so
  /// that a walk along a list touches one cache line per edge.
  struct EdgeRecord {
    unsigned int source, target;
    unsigned int nextOut, prevOut, nextIn, prevIn;
  };
  struct NodeLists {
    unsigned int firstOut = NONE, lastOut = NONE, firstIn = NONE, lastIn = NONE;
  };

  std::vector<EdgeRecord> edges;  // per edge id; the ends are kept after a deletion
  std::vector<NodeLists> lists;   // per node id

  unsigned int newNode() {
    lists.emplace_back();
    return static_cast<unsigned int>(lists.size() - 1);
  }
  unsigned int newEdge(unsigned int s, unsigned int t) {
    const unsigned int e = static_cast<unsigned int>(edges.size());
    edges.push_back({s, t, NONE, lists[s].lastOut, NONE, lists[t].lastIn});
    if (lists[s].lastOut == NONE)
      lists[s].firstOut = e;
    else
      edges[lists[s].lastOut].nextOut = e;
    lists[s].lastOut = e;
    if (lists[t].lastIn == NONE)
      lists[t].firstIn = e;
    else
      edges[lists[t].lastIn].nextIn = e;
    lists[t].lastIn = e;
    return e;
  }
  void unlink(unsigned int e) {
    EdgeRecord& r = edges[e];
    NodeLists& s = lists[r.source];
    NodeLists& t = lists[r.target];
    (r.prevOut == NONE ? s.firstOut : edges[r.prevOut].nextOut) = r.nextOut;
    (r.nextOut == NONE ? s.lastOut : edges[r.nextOut].prevOut) = r.prevOut;
    (r.prevIn == NONE ? t.firstIn : edges[r.prevIn].nextIn) = r.nextIn;
    (r.nextIn == NONE ? t.lastIn : edges[r.nextIn].prevIn) = r.prevIn;
    r.nextOut = r.prevOut = r.nextIn = r.prevIn = NONE;
  }
};

/// What one graph (root or subgraph) holds.
struct GraphData {
  GraphStorage* storage = nullptr;  // owned by the root
  Graph* super = nullptr;
  std::string name;
  std::vector<Graph*> subGraphs;  // owned
  IdSet nodes, edges;
  std::vector<unsigned int> outDeg, inDeg;               // per node id, within this graph
  std::map<std::string, PropertyInterface*> properties;  // owned

  unsigned int outDegree(unsigned int n) const { return n < outDeg.size() ? outDeg[n] : 0; }
  unsigned int inDegree(unsigned int n) const { return n < inDeg.size() ? inDeg[n] : 0; }
};

}  // namespace vlm

#endif  // VELMORA_CORE_GRAPHDATA_H
