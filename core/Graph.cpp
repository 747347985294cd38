/*
 * Implements a graph whose subgraphs share one storage of edges and adjacency lists, owned by the
 * root. Each graph adds its own member sets, degrees and properties. Additions run from a graph up
 * through its ancestors and removals run down through its descendants, so a subgraph's elements
 * are also in its parent. Ids are places in the storage's arrays and are not reused after a
 * deletion. A walk along a subgraph's adjacency follows the shared lists and skips the edges it
 * lacks, while property lookups climb to the ancestors.
 */
#include "velmora/Graph.h"

#include <QDebug>
#include <algorithm>
#include <map>
#include <utility>

#include "GraphData.h"
#include "velmora/PropertyInterface.h"

namespace vlm {

namespace {

constexpr unsigned int NONE = UINT_MAX;

// Over the members of an IdSet, in list order.
template <typename T>
class IdListIterator : public Iterator<T> {
 public:
  // Keeps a reference to the live list, so a removal during the walk can hide a member: with {4,
  // 7, 9} and 4 just yielded, removing 4 gives {9, 7}, and the walk goes on at place 1 without
  // yielding 9.
  explicit IdListIterator(const std::vector<unsigned int>& list) : list(list) {}
  T next() override { return T(list[pos++]); }
  bool hasNext() override { return pos < list.size(); }

 private:
  const std::vector<unsigned int>& list;
  std::size_t pos = 0;
};

// Which adjacency list to walk and what to yield of each edge.
enum class Walk { OUT_EDGES, IN_EDGES, CHILDREN, PARENTS };

// Along one adjacency list of the root's storage, yielding only the edges of
// one graph (the root has them all, so it skips the test).
template <typename T, Walk W>
class AdjacencyIterator : public Iterator<T> {
 public:
  AdjacencyIterator(const GraphStorage& storage, const IdSet* filter, unsigned int n)
      : storage(storage), filter(filter) {
    const GraphStorage::NodeLists& l = storage.lists[n];
    cur = outward() ? l.firstOut : l.firstIn;
    skip();
  }
  T next() override {
    const unsigned int e = cur;
    // Moves on before yielding, so the caller may delete the edge it gets: unlinking clears that
    // edge's own links, which are no longer needed.
    cur = step(e);
    skip();
    if constexpr (W == Walk::OUT_EDGES || W == Walk::IN_EDGES) {
      return T(e);
    } else if constexpr (W == Walk::CHILDREN) {
      return T(storage.edges[e].target);
    } else {
      return T(storage.edges[e].source);
    }
  }
  bool hasNext() override { return cur != NONE; }

 private:
  static constexpr bool outward() { return W == Walk::OUT_EDGES || W == Walk::CHILDREN; }
  unsigned int step(unsigned int e) const {
    return outward() ? storage.edges[e].nextOut : storage.edges[e].nextIn;
  }
  void skip() {
    if (filter == nullptr) return;
    while (cur != NONE && !filter->contains(cur)) cur = step(cur);
  }

  const GraphStorage& storage;
  const IdSet* filter;
  unsigned int cur;
};

// Owns its items, so the graph may change while they are walked.
template <typename T>
class VectorIterator : public Iterator<T> {
 public:
  explicit VectorIterator(std::vector<T> items) : items(std::move(items)) {}
  T next() override { return items[pos++]; }
  bool hasNext() override { return pos < items.size(); }

 private:
  std::vector<T> items;
  std::size_t pos = 0;
};

void growDegrees(GraphData& d, unsigned int n) {
  if (n >= d.outDeg.size()) {
    d.outDeg.resize(n + 1, 0);
    d.inDeg.resize(n + 1, 0);
  }
}

void addNodeTo(GraphData& d, unsigned int n) {
  if (d.nodes.contains(n)) return;
  d.nodes.add(n);
  growDegrees(d, n);
}

// \pre both ends are in d
void addEdgeTo(GraphData& d, unsigned int e) {
  if (d.edges.contains(e)) return;
  d.edges.add(e);
  const GraphStorage::EdgeRecord& ends = d.storage->edges[e];
  ++d.outDeg[ends.source];
  ++d.inDeg[ends.target];
}

// The membership test makes a second removal do nothing; without it the unsigned degrees could
// wrap below 0.
void removeEdgeFrom(GraphData& d, unsigned int e) {
  if (!d.edges.contains(e)) return;
  d.edges.remove(e);
  const GraphStorage::EdgeRecord& ends = d.storage->edges[e];
  --d.outDeg[ends.source];
  --d.inDeg[ends.target];
}

}  // namespace

Graph* newGraph() {
  Graph* g = new Graph(nullptr, "");
  // The constructor takes the storage from a super graph and leaves it null for a root, so it is
  // supplied here before the graph is used.
  g->data->storage = new GraphStorage();
  return g;
}

Graph::Graph(Graph* super, const std::string& name) : data(new GraphData()) {
  data->super = super;
  data->name = name;
  if (super != nullptr) data->storage = super->data->storage;
}

Graph::~Graph() {
  // Subgraphs first, detached so that they neither leave the list being
  // walked nor free the storage they share with this graph.
  std::vector<Graph*> children;
  children.swap(data->subGraphs);
  for (Graph* g : children) {
    g->data->super = nullptr;
    g->data->storage = nullptr;
    delete g;
  }
  // Each property leaves the graph before it goes, so that what its
  // destruction tells its observers finds it held no more.
  std::map<std::string, PropertyInterface*> properties;
  properties.swap(data->properties);
  for (auto& entry : properties) {
    entry.second->attachedTo = nullptr;
    delete entry.second;
  }
  if (data->super != nullptr) {
    std::vector<Graph*>& siblings = data->super->data->subGraphs;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  } else {
    // A subgraph detached by its parent's destructor also comes here, with a null storage, which
    // delete ignores.
    delete data->storage;
  }
  delete data;
}

// Takes the first member in list order without incoming edges, in O(nodes); an empty graph, or one
// where each node has an incoming edge, gives node().
node Graph::rootNode() const {
  for (unsigned int n : data->nodes.list) {
    if (data->inDeg[n] == 0) return node(n);
  }
  return node();
}

Iterator<node>* Graph::allNodes() const {
  return new IdListIterator<node>(data->nodes.list);
}

Iterator<edge>* Graph::allEdges() const {
  return new IdListIterator<edge>(data->edges.list);
}

namespace {
template <typename T, Walk W>
Iterator<T>* walk(const GraphData& d, node n) {
  // A node outside this graph gets an empty walk; its id might lie past the end of storage.lists.
  if (!d.nodes.contains(n.id)) return new VectorIterator<T>({});
  const IdSet* filter = d.super == nullptr ? nullptr : &d.edges;
  return new AdjacencyIterator<T, W>(*d.storage, filter, n.id);
}
}  // namespace

Iterator<node>* Graph::childNodes(node n) const {
  return walk<node, Walk::CHILDREN>(*data, n);
}
Iterator<edge>* Graph::getOutEdges(node n) const {
  return walk<edge, Walk::OUT_EDGES>(*data, n);
}
Iterator<edge>* Graph::getInEdges(node n) const {
  return walk<edge, Walk::IN_EDGES>(*data, n);
}
Iterator<node>* Graph::getInNodes(node n) const {
  return walk<node, Walk::PARENTS>(*data, n);
}

// Counts edges, so two parallel edges to one child count as 2, just as childNodes() yields that
// child twice.
unsigned int Graph::childCount(node n) const {
  return outdeg(n);
}
unsigned int Graph::outdeg(node n) const {
  return data->outDegree(n.id);
}
unsigned int Graph::indeg(node n) const {
  return data->inDegree(n.id);
}

bool Graph::containsNode(node n) const {
  return data->nodes.contains(n.id);
}
bool Graph::containsEdge(edge e) const {
  return data->edges.contains(e.id);
}

// The storage keeps an edge's ends after its deletion, so membership is what decides whether they
// are given out.
node Graph::source(edge e) const {
  return containsEdge(e) ? node(data->storage->edges[e.id].source) : node();
}
node Graph::target(edge e) const {
  return containsEdge(e) ? node(data->storage->edges[e.id].target) : node();
}

unsigned int Graph::numberOfNodes() const {
  return data->nodes.size();
}
unsigned int Graph::numberOfEdges() const {
  return data->edges.size();
}

void Graph::attachLocalProperty(const std::string& name, PropertyInterface* prop) {
  if (prop == nullptr) return;
  if (prop->attachedTo != nullptr) {
    // Held already: a second owner would delete it a second time.
    if (prop->attachedTo == this && prop->name == name) return;
    const std::string where = prop->attachedTo == this ? "this graph" : "another graph";
    const std::string words = "the property is already attached to " + where + " as \"" +
                              prop->name + "\"; it is not attached as \"" + name + "\"";
    qWarning() << "virtual void vlm::Graph::attachLocalProperty(const std::string&, "
                  "vlm::PropertyInterface*)"
               << words.c_str();
    return;
  }
  // operator[] makes a null slot for a new name. For a taken name, the new property is in place
  // before the old one is deleted, so a lookup during that destruction finds the new one.
  PropertyInterface*& slot = data->properties[name];
  PropertyInterface* old = slot;
  slot = prop;
  prop->attachedTo = this;
  prop->name = name;
  if (old != nullptr) {
    old->attachedTo = nullptr;
    delete old;
  }
}

PropertyInterface* Graph::getProperty(const std::string& name) const {
  for (const Graph* g = this; g != nullptr; g = g->data->super) {
    auto it = g->data->properties.find(name);
    if (it != g->data->properties.end()) return it->second;
  }
  return nullptr;
}

bool Graph::hasProperty(const std::string& name) const {
  return getProperty(name) != nullptr;
}

bool Graph::hasLocalProperty(const std::string& name) const {
  return data->properties.count(name) != 0;
}

PropertyInterface* Graph::getLocalProperty(const std::string& name) const {
  auto it = data->properties.find(name);
  return it == data->properties.end() ? nullptr : it->second;
}

void Graph::delLocalProperty(const std::string& name) {
  auto it = data->properties.find(name);
  if (it == data->properties.end()) return;
  PropertyInterface* prop = it->second;
  data->properties.erase(it);
  prop->attachedTo = nullptr;
  delete prop;
}

// Drops the entry without deleting the property, unlike delLocalProperty(). The lookup by name is
// tried first, as the search by pointer visits the entries one by one.
void Graph::forgetDestroyedProperty(PropertyInterface* prop) {
  std::map<std::string, PropertyInterface*>& held = data->properties;
  auto it = held.find(prop->name);
  // A subclass may have changed the name it was attached under.
  if (it == held.end() || it->second != prop)
    it = std::find_if(held.begin(), held.end(), [prop](const auto& e) { return e.second == prop; });
  if (it != held.end()) held.erase(it);
}

// Yields a copy of the names, in the map's sorted order, so properties may be deleted during the
// walk.
Iterator<std::string>* Graph::getLocalProperties() const {
  std::vector<std::string> names;
  names.reserve(data->properties.size());
  for (const auto& entry : data->properties) names.push_back(entry.first);
  return new VectorIterator<std::string>(std::move(names));
}

node Graph::addNode() {
  const unsigned int n = data->storage->newNode();
  for (Graph* g = this; g != nullptr; g = g->data->super) addNodeTo(*g->data, n);
  return node(n);
}

// The ends need only be in the root: the loop adds them to this graph and its ancestors where they
// are absent. They go in before the edge, because addEdgeTo() indexes the degrees by them.
edge Graph::addEdge(node source, node target) {
  Graph* root = getRoot();
  if (!root->containsNode(source) || !root->containsNode(target)) return edge();
  const unsigned int e = data->storage->newEdge(source.id, target.id);
  for (Graph* g = this; g != nullptr; g = g->data->super) {
    addNodeTo(*g->data, source.id);
    addNodeTo(*g->data, target.id);
    addEdgeTo(*g->data, e);
  }
  return edge(e);
}

void Graph::reserve(unsigned int nodes, unsigned int edges) {
  GraphStorage& s = *data->storage;
  s.lists.reserve(s.lists.size() + nodes);
  s.edges.reserve(s.edges.size() + edges);
  GraphData& d = *data;
  d.nodes.list.reserve(d.nodes.list.size() + nodes);
  // These arrays are indexed by id, so they need room for the ids of the whole root: a subgraph
  // reserving 10 nodes under a root with 1000 needs 1010 places here, but only 10 more in its
  // list.
  d.nodes.pos.reserve(s.lists.capacity());
  d.outDeg.reserve(s.lists.capacity());
  d.inDeg.reserve(s.lists.capacity());
  d.edges.list.reserve(d.edges.list.size() + edges);
  d.edges.pos.reserve(s.edges.capacity());
}

void Graph::addNode(node n) {
  if (!getRoot()->containsNode(n)) return;
  for (Graph* g = this; g != nullptr; g = g->data->super) addNodeTo(*g->data, n.id);
}

void Graph::addEdge(edge e) {
  if (!getRoot()->containsEdge(e)) return;
  const GraphStorage::EdgeRecord ends = data->storage->edges[e.id];
  for (Graph* g = this; g != nullptr; g = g->data->super) {
    addNodeTo(*g->data, ends.source);
    addNodeTo(*g->data, ends.target);
    addEdgeTo(*g->data, e.id);
  }
}

// Works down level by level with graphs as the queue, indexed because it grows during the loop.
// The graphs above this one keep the edge.
void Graph::delEdge(edge e) {
  if (!containsEdge(e)) return;
  std::vector<Graph*> graphs{this};
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    GraphData& d = *graphs[i]->data;
    if (!d.edges.contains(e.id)) continue;  // none of its descendants has it either
    removeEdgeFrom(d, e.id);
    graphs.insert(graphs.end(), d.subGraphs.begin(), d.subGraphs.end());
  }
  // Only a deletion at the root takes the edge out of the shared lists; after one in a subgraph,
  // the graphs above still walk it.
  if (data->super == nullptr) data->storage->unlink(e.id);
}

void Graph::delNode(node n) {
  if (!containsNode(n)) return;
  // The node's edges in this graph, collected before any list changes.
  std::vector<unsigned int> incident;
  {
    const GraphStorage& s = *data->storage;
    // Deleting during this walk would cut it short at the root, where unlink() resets the edge's
    // nextOut to NONE.
    for (unsigned int e = s.lists[n.id].firstOut; e != NONE; e = s.edges[e].nextOut)
      if (data->edges.contains(e)) incident.push_back(e);
    // A self-loop is in both lists and was collected by the first walk, so the source test leaves
    // it out here.
    for (unsigned int e = s.lists[n.id].firstIn; e != NONE; e = s.edges[e].nextIn)
      if (data->edges.contains(e) && s.edges[e].source != n.id) incident.push_back(e);
  }
  // Edges go first, so no graph is left holding an edge without its end, and the node's degrees
  // are back at 0 should a subgraph add it again.
  for (unsigned int e : incident) delEdge(edge(e));
  std::vector<Graph*> graphs{this};
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    GraphData& d = *graphs[i]->data;
    if (!d.nodes.contains(n.id)) continue;
    d.nodes.remove(n.id);
    graphs.insert(graphs.end(), d.subGraphs.begin(), d.subGraphs.end());
  }
}

Graph* Graph::addSubGraph(const std::string& name) {
  Graph* g = new Graph(this, name);
  data->subGraphs.push_back(g);
  return g;
}

Graph* Graph::getSuperGraph() const {
  return data->super;
}

Graph* Graph::getRoot() const {
  const Graph* g = this;
  while (g->data->super != nullptr) g = g->data->super;
  return const_cast<Graph*>(g);
}

// Walks a copy of the list, so a subgraph may be deleted once it has been yielded.
Iterator<Graph*>* Graph::getSubGraphs() const {
  return new VectorIterator<Graph*>(data->subGraphs);
}

const std::string& Graph::getName() const {
  return data->name;
}

}  // namespace vlm
