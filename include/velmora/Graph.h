#ifndef VELMORA_GRAPH_H
#define VELMORA_GRAPH_H

#include <string>

#include "velmora/Edge.h"
#include "velmora/Iterator.h"
#include "velmora/Node.h"

namespace vlm {

class Graph;
class PropertyInterface;
struct GraphData;

/// How a typed property lookup makes the property a graph lacks: by default
/// `new PropertyType(graph, name)`. A property class whose constructor wants
/// more specialises this next to its declaration.
template <typename PropertyType>
struct PropertyCreator {
  static PropertyType* create(Graph* graph, const std::string& name) {
    return new PropertyType(graph, name);
  }
};

/// A directed graph, or a subgraph of one.
///
/// A root graph is made by newGraph() and owns its elements; a subgraph, made
/// by addSubGraph(), holds a subset of its parent's elements (always a subset:
/// an element added to a subgraph is added to the ancestors that lack it) and
/// sees the properties of its ancestors. Element ids are handed out by the root
/// and never reused. Deleting a graph deletes its subgraphs and its own
/// properties; a deleted subgraph leaves its parent.
///
/// Every iterator handed out is new and deleted by the caller; it stays valid
/// only while the graph is not changed.
///
/// Costs: containsNode, containsEdge, source, target, indeg, outdeg,
/// childCount, numberOfNodes and numberOfEdges are O(1); adding an element is
/// amortised O(1) per graph of the chain from the root; deleting an edge is
/// O(1) per graph that holds it, deleting a node that for each of its edges
/// plus a walk of its adjacency in the root; allNodes/allEdges read this
/// graph's own lists, O(1) per element; childNodes/getOutEdges/getInEdges walk
/// the root's adjacency list of the node, skipping the edges this graph lacks;
/// a property lookup by name is O(log p) in each graph it searches, for p
/// properties there.
class Graph {
 public:
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;
  virtual ~Graph();

  /// The first node (in allNodes() order) without incoming edge, or an invalid
  /// node when there is none. O(number of nodes).
  virtual node rootNode() const;
  /// Every node, each once, in the order they were added to this graph until
  /// a deletion moves the last node into the freed place.
  virtual Iterator<node>* allNodes() const;
  /// The targets of n's outgoing edges, in the order the edges were added.
  virtual Iterator<node>* childNodes(node n) const;
  /// Every edge, each once (order as for allNodes()).
  virtual Iterator<edge>* allEdges() const;
  /// The number of n's outgoing edges in this graph (0 for a foreign node).
  virtual unsigned int childCount(node n) const;
  virtual bool containsNode(node n) const;
  virtual bool containsEdge(edge e) const;
  /// prop becomes this graph's own property under name; the graph owns it and
  /// names it so. A property it held before under that name is deleted.
  /// A property is attached once: attaching it again under the name it has
  /// here does nothing, and attaching one that a graph already holds (this
  /// one under another name, or another graph) is refused with a warning,
  /// both graphs left as they were and the property where it is.
  virtual void attachLocalProperty(const std::string& name, PropertyInterface* prop);
  /// This graph's own property of that name, else the nearest ancestor's,
  /// else null.
  virtual PropertyInterface* getProperty(const std::string& name) const;
  virtual bool hasProperty(const std::string& name) const;
  virtual bool hasLocalProperty(const std::string& name) const;

  /// A new node, added to the root and to every graph from it down to this one.
  node addNode();
  /// A new edge from source to target, added to the root and to every graph
  /// from it down to this one, with its ends where they are missing. An
  /// invalid edge when an end is not a node of the root graph.
  edge addEdge(node source, node target);
  /// Makes room for that many more nodes and edges.
  void reserve(unsigned int nodes, unsigned int edges);
  /// Adds an existing node of the root graph to this graph (and to the
  /// ancestors that lack it). A node unknown to the root is ignored.
  void addNode(node n);
  /// Adds an existing edge of the root graph, with its ends, to this graph
  /// (and to the ancestors that lack it). An edge unknown to the root is ignored.
  void addEdge(edge e);
  /// Removes n and its incident edges from this graph and all its
  /// descendants; in the root graph the node is gone for good. Property values
  /// stay as they are.
  void delNode(node n);
  /// Removes e from this graph and all its descendants.
  void delEdge(edge e);

  /// A new, empty subgraph of this graph, owned by it.
  Graph* addSubGraph(const std::string& name = "");
  /// The parent graph, null for a root graph.
  Graph* getSuperGraph() const;
  Graph* getRoot() const;
  /// The direct subgraphs in the order they were made.
  Iterator<Graph*>* getSubGraphs() const;
  const std::string& getName() const;

  unsigned int numberOfNodes() const;
  unsigned int numberOfEdges() const;
  /// The ends of e; an invalid node when e is not an edge of this graph.
  node source(edge e) const;
  node target(edge e) const;
  /// Degrees within this graph (0 for a foreign node).
  unsigned int indeg(node n) const;
  unsigned int outdeg(node n) const;
  /// n's incoming and outgoing edges in this graph, in the order they were
  /// added, and the sources of the incoming ones.
  Iterator<edge>* getInEdges(node n) const;
  Iterator<edge>* getOutEdges(node n) const;
  Iterator<node>* getInNodes(node n) const;

  /// This graph's own property of that name, or null.
  PropertyInterface* getLocalProperty(const std::string& name) const;
  /// Deletes this graph's own property of that name, if any.
  void delLocalProperty(const std::string& name);
  /// The names of this graph's own properties, in ascending order.
  Iterator<std::string>* getLocalProperties() const;

  /// This graph's own property of that name as a PropertyType, created and
  /// attached when the graph has none; null when the graph's property of that
  /// name is of another class.
  template <typename PropertyType>
  PropertyType* getLocalProperty(const std::string& name);
  /// The property of that name visible from this graph (its own or an
  /// ancestor's) as a PropertyType, created locally when none is visible; null
  /// when the visible one is of another class.
  template <typename PropertyType>
  PropertyType* getProperty(const std::string& name);

 private:
  friend Graph* newGraph();
  friend class TreeTest;
  friend class PropertyInterface;
  Graph(Graph* super, const std::string& name);
  /// Forgets prop, one of this graph's own properties, which is being
  /// destroyed; the graph no longer holds it nor deletes it.
  void forgetDestroyedProperty(PropertyInterface* prop);

  GraphData* data;
};

/// A new, empty root graph; the caller deletes it.
Graph* newGraph();

}  // namespace vlm

#include "velmora/cxx/Graph.cxx"

#endif  // VELMORA_GRAPH_H
