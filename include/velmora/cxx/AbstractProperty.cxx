// Template bodies of AbstractProperty and AbstractVectorProperty. Included by
// AbstractProperty.h.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <utility>

#include <QtCore/QDebug>

#include "velmora/GraphEltIterator.h"

namespace vlm {

//=============================================================================
// Meta-value calculator: does nothing unless a derived class says otherwise.

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::MetaValueCalculator::computeNodeMetaValue(AbstractProperty*,
                                                                               node, Graph*,
                                                                               Graph*) {}

// The iterator is neither advanced nor deleted here, so a call that ends in this body hands it
// back to the caller as it came.
template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::MetaValueCalculator::computeEdgeMetaValue(AbstractProperty*,
                                                                               edge,
                                                                               Iterator<edge>*,
                                                                               Graph*) {}

//=============================================================================
// Construction

// n is moved into the name below, which the value check misses in a template.
template <typename Tnode, typename Tedge>
// NOLINTNEXTLINE(performance-unnecessary-value-param)
AbstractProperty<Tnode, Tedge>::AbstractProperty(Graph* sg, std::string n)
    : nodeDefaultValue(Tnode::defaultValue()), edgeDefaultValue(Tedge::defaultValue()) {
  graph = sg;
  name = std::move(n);
  // Each container starts with the same default as its member, which the enumeration of
  // non-default elements relies on. The containers are filled directly, not through
  // setAllNodeValue and setAllEdgeValue, so construction sends no notification.
  nodeProperties.setAll(nodeDefaultValue);
  edgeProperties.setAll(edgeDefaultValue);
  metaValueCalculator = nullptr;
}

template <typename Tnode, typename Tedge>
AbstractProperty<Tnode, Tedge>::~AbstractProperty() = default;

//=============================================================================
// Typed setters

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setNodeValue(node n, const NodeValue& v) {
  // The old value is still stored while the first notification runs, and the new one is in place
  // for the second. After a false result no member may be touched, so both the write and the
  // second notification are skipped.
  if (!notifyBeforeSetNodeValue(n)) return;  // an observer destroyed the property
  nodeProperties.set(n.id, v);
  notifyAfterSetNodeValue(n);
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setEdgeValue(edge e, const EdgeValue& v) {
  if (!notifyBeforeSetEdgeValue(e)) return;  // an observer destroyed the property
  edgeProperties.set(e.id, v);
  notifyAfterSetEdgeValue(e);
}

// Replaces the default as well as the values, so elements without a value of their own read v from
// now on.
template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setAllNodeValue(const NodeValue& v) {
  if (!notifyBeforeSetAllNodeValue()) return;  // an observer destroyed the property
  // The member and the container must take the new default together: getNonDefaultValuatedNodes
  // searches the container against the member, and the text and holder getters read the member
  // alone.
  nodeDefaultValue = v;
  nodeProperties.setAll(v);
  notifyAfterSetAllNodeValue();
}

// The edge counterpart of setAllNodeValue: the same order of steps, and the same need to keep the
// member and the container in step.
template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setAllEdgeValue(const EdgeValue& v) {
  if (!notifyBeforeSetAllEdgeValue()) return;  // an observer destroyed the property
  edgeDefaultValue = v;
  edgeProperties.setAll(v);
  notifyAfterSetAllEdgeValue();
}

// Puts the node back to the default value. The change goes through setNodeValue, so observers hear
// of it like any other change.
template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::erase(node n) {
  // A copy: the default may be replaced by an observer of the change.
  const NodeValue v = nodeDefaultValue;
  // Example: the default is 0 and an observer calls setAllNodeValue(7) during the first
  // notification. The copy still holds 0, so n ends with 0; a reference to the member would have
  // written 7.
  setNodeValue(n, v);
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::erase(edge e) {
  // Copied for the same reason as in the node overload: setEdgeValue takes a reference and
  // notifies before it writes.
  const EdgeValue v = edgeDefaultValue;
  setEdgeValue(e, v);
}

//=============================================================================
// Copying

template <typename Tnode, typename Tedge>
bool AbstractProperty<Tnode, Tedge>::copy(node destination, node source,
                                          PropertyInterface* property, bool ifNotDefault) {
  // The cast succeeds only for a property with the same pair of descriptors, and it gives null for
  // a null argument. Values are not converted between types.
  auto* from = dynamic_cast<AbstractProperty*>(property);
  if (from == nullptr) return false;
  bool notDefault = false;
  // A copy, since the source may be this very property.
  const NodeValue value = from->nodeProperties.get(source.id, notDefault);
  // The destination keeps its present value here and no notification is sent. False can therefore
  // mean either a source of another type or a source element that holds the default.
  if (ifNotDefault && !notDefault) return false;
  setNodeValue(destination, value);
  return true;
}

// Works as the node overload does, on the edge container, with the same two reasons for returning
// false.
template <typename Tnode, typename Tedge>
bool AbstractProperty<Tnode, Tedge>::copy(edge destination, edge source,
                                          PropertyInterface* property, bool ifNotDefault) {
  auto* from = dynamic_cast<AbstractProperty*>(property);
  if (from == nullptr) return false;
  bool notDefault = false;
  const EdgeValue value = from->edgeProperties.get(source.id, notDefault);
  if (ifNotDefault && !notDefault) return false;
  setEdgeValue(destination, value);
  return true;
}

// Copies the whole property through operator=. A null argument or a property of another type
// changes nothing, and the caller is not told.
template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::copy(PropertyInterface* property) {
  auto* from = dynamic_cast<AbstractProperty*>(property);
  if (from != nullptr) *this = *from;
}

// Copies through the notifying setters, so observers of this property see every write. On the same
// graph the defaults are copied too; on different graphs only elements found in both are written,
// and this property keeps its own defaults.
template <typename Tnode, typename Tedge>
AbstractProperty<Tnode, Tedge>& AbstractProperty<Tnode, Tedge>::operator=(AbstractProperty& prop) {
  if (&prop == this) return *this;
  // A property without a graph takes over that of the source, which sends it into the same-graph
  // branch below.
  if (graph == nullptr) graph = prop.graph;
  if (graph == prop.graph) {
    // The defaults must come first, since setting them resets every element. Example: the source
    // has default 0 and node 4 holds 9; all nodes here become 0, then node 4 alone is written with
    // 9.
    setAllNodeValue(prop.nodeDefaultValue);
    setAllEdgeValue(prop.edgeDefaultValue);
    // The enumeration is allocated for the caller, so it has to be deleted after the loop. It
    // walks the container of prop while the writes go to this one; the self-assignment test above
    // keeps the two apart.
    Iterator<node>* itN = prop.getNonDefaultValuatedNodes(nullptr);
    while (itN->hasNext()) {
      const node n = itN->next();
      setNodeValue(n, prop.getNodeValue(n));
    }
    delete itN;
    Iterator<edge>* itE = prop.getNonDefaultValuatedEdges(nullptr);
    while (itE->hasNext()) {
      const edge e = itE->next();
      setEdgeValue(e, prop.getEdgeValue(e));
    }
    delete itE;
  } else {
    // prop's graph may be null; it then lets every element through, as the
    // membership filter of the enumeration does.
    const Graph* other = prop.graph;
    // graph is not null here, because a null one was replaced above and the graphs would then be
    // equal. Example: with nodes 1, 2, 3 here and 2, 3, 5 in the source, nodes 2 and 3 are
    // written, even with the source's default, node 1 keeps its value and node 5 is passed over.
    Iterator<node>* itN = graph->allNodes();
    while (itN->hasNext()) {
      const node n = itN->next();
      if (other == nullptr || other->containsNode(n)) setNodeValue(n, prop.getNodeValue(n));
    }
    delete itN;
    // Edges follow the same rule: one that the source's graph does not contain keeps its value.
    Iterator<edge>* itE = graph->allEdges();
    while (itE->hasNext()) {
      const edge e = itE->next();
      if (other == nullptr || other->containsEdge(e)) setEdgeValue(e, prop.getEdgeValue(e));
    }
    delete itE;
  }
  // Runs last on both branches, so the hook finds the copied values already in place.
  // Self-assignment returns before reaching it.
  clone_handler(prop);
  return *this;
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::clone_handler(AbstractProperty&) {}

//=============================================================================
// Text form

template <typename Tnode, typename Tedge>
std::string AbstractProperty<Tnode, Tedge>::getNodeStringValue(node n) const {
  return Tnode::toString(getNodeValue(n));
}

template <typename Tnode, typename Tedge>
std::string AbstractProperty<Tnode, Tedge>::getEdgeStringValue(edge e) const {
  return Tedge::toString(getEdgeValue(e));
}

template <typename Tnode, typename Tedge>
bool AbstractProperty<Tnode, Tedge>::setNodeStringValue(node n, const std::string& value) {
  // The text is parsed into a local, so a failed read changes nothing and notifies nobody. This
  // matters because a reader may leave a partial result: LineType reading "((0,0,0), x)" has
  // stored one point when it fails at x.
  NodeValue v{};
  if (!Tnode::fromString(v, value)) return false;
  setNodeValue(n, v);
  return true;
}

template <typename Tnode, typename Tedge>
bool AbstractProperty<Tnode, Tedge>::setEdgeStringValue(edge e, const std::string& value) {
  // Parsed into a local for the same reason as the node value: nothing is written until the whole
  // read has succeeded.
  EdgeValue v{};
  if (!Tedge::fromString(v, value)) return false;
  setEdgeValue(e, v);
  return true;
}

template <typename Tnode, typename Tedge>
std::string AbstractProperty<Tnode, Tedge>::getNodeDefaultStringValue() const {
  return Tnode::toString(nodeDefaultValue);
}

template <typename Tnode, typename Tedge>
std::string AbstractProperty<Tnode, Tedge>::getEdgeDefaultStringValue() const {
  return Tedge::toString(edgeDefaultValue);
}

// On success the parsed value becomes the node default too, as setAllNodeValue does; on failure
// the default and all values stay as they were.
template <typename Tnode, typename Tedge>
bool AbstractProperty<Tnode, Tedge>::setAllNodeStringValue(const std::string& value) {
  NodeValue v{};
  if (!Tnode::fromString(v, value)) return false;
  setAllNodeValue(v);
  return true;
}

template <typename Tnode, typename Tedge>
bool AbstractProperty<Tnode, Tedge>::setAllEdgeStringValue(const std::string& value) {
  EdgeValue v{};
  if (!Tedge::fromString(v, value)) return false;
  setAllEdgeValue(v);
  return true;
}

//=============================================================================
// Value holders

template <typename Tnode, typename Tedge>
DataMem* AbstractProperty<Tnode, Tedge>::getNodeDefaultDataMemValue() const {
  // A new holder is allocated on each call and not kept here, so the caller has to delete it. The
  // other holder getters below work the same way.
  return new TypedValueContainer<NodeValue>(nodeDefaultValue);
}

template <typename Tnode, typename Tedge>
DataMem* AbstractProperty<Tnode, Tedge>::getEdgeDefaultDataMemValue() const {
  return new TypedValueContainer<EdgeValue>(edgeDefaultValue);
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setAllNodeDataMemValue(const DataMem* value) {
  // A null pointer or a holder of another value type fails the cast and is ignored without any
  // report; the value is never converted.
  auto* v = dynamic_cast<const TypedValueContainer<NodeValue>*>(value);
  if (v != nullptr) setAllNodeValue(v->value);
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setAllEdgeDataMemValue(const DataMem* value) {
  auto* v = dynamic_cast<const TypedValueContainer<EdgeValue>*>(value);
  if (v != nullptr) setAllEdgeValue(v->value);
}

template <typename Tnode, typename Tedge>
DataMem* AbstractProperty<Tnode, Tedge>::getNodeDataMemValue(node n) const {
  return new TypedValueContainer<NodeValue>(getNodeValue(n));
}

template <typename Tnode, typename Tedge>
DataMem* AbstractProperty<Tnode, Tedge>::getEdgeDataMemValue(edge e) const {
  return new TypedValueContainer<EdgeValue>(getEdgeValue(e));
}

// Returns null when n has the default value, which lets a caller skip such nodes;
// getNodeDataMemValue returns a holder in either case.
template <typename Tnode, typename Tedge>
DataMem* AbstractProperty<Tnode, Tedge>::getNonDefaultDataMemValue(node n) const {
  bool notDefault = false;
  const NodeValue& v = nodeProperties.get(n.id, notDefault);
  return notDefault ? new TypedValueContainer<NodeValue>(v) : nullptr;
}

template <typename Tnode, typename Tedge>
DataMem* AbstractProperty<Tnode, Tedge>::getNonDefaultDataMemValue(edge e) const {
  bool notDefault = false;
  const EdgeValue& v = edgeProperties.get(e.id, notDefault);
  return notDefault ? new TypedValueContainer<EdgeValue>(v) : nullptr;
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setNodeDataMemValue(node n, const DataMem* value) {
  // As in setAllNodeDataMemValue, a null or differently typed holder leaves the value alone and
  // sends no notification.
  auto* v = dynamic_cast<const TypedValueContainer<NodeValue>*>(value);
  if (v != nullptr) setNodeValue(n, v->value);
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setEdgeDataMemValue(edge e, const DataMem* value) {
  auto* v = dynamic_cast<const TypedValueContainer<EdgeValue>*>(value);
  if (v != nullptr) setEdgeValue(e, v->value);
}

//=============================================================================
// Enumeration

template <typename Tnode, typename Tedge>
Iterator<node>* AbstractProperty<Tnode, Tedge>::getNonDefaultValuatedNodes(const Graph* g) const {
  // The search yields the ids whose value differs from the default, and the adapter turns them
  // into nodes. The caller deletes the returned iterator, as operator= does.
  Iterator<node>* it = new UINTIterator<node>(nodeProperties.findAll(nodeDefaultValue, false));
  // An unnamed property is filtered by graph membership in every case, against its own graph when
  // g is null. A named one is filtered only when g is another graph than its own, such as a
  // subgraph.
  if (name.empty()) return new GraphEltIterator<node>(g != nullptr ? g : graph, it);
  if (g == nullptr || g == graph) return it;
  return new GraphEltIterator<node>(g, it);
}

// Follows the same three cases as the node enumeration: unnamed, own graph, other graph.
template <typename Tnode, typename Tedge>
Iterator<edge>* AbstractProperty<Tnode, Tedge>::getNonDefaultValuatedEdges(const Graph* g) const {
  Iterator<edge>* it = new UINTIterator<edge>(edgeProperties.findAll(edgeDefaultValue, false));
  if (name.empty()) return new GraphEltIterator<edge>(g != nullptr ? g : graph, it);
  if (g == nullptr || g == graph) return it;
  return new GraphEltIterator<edge>(g, it);
}

//=============================================================================
// Meta values

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::computeMetaValue(node n, Graph* sg, Graph* mg) {
  // The unchecked cast relies on setMetaValueCalculator, which lets through only null or a
  // calculator of this very instantiation. Without a calculator the call does nothing.
  if (metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(metaValueCalculator)->computeNodeMetaValue(this, n, sg, mg);
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) {
  // Without a calculator itE is left untouched, neither advanced nor deleted.
  if (metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(metaValueCalculator)->computeEdgeMetaValue(this, e, itE, mg);
}

template <typename Tnode, typename Tedge>
void AbstractProperty<Tnode, Tedge>::setMetaValueCalculator(
    PropertyInterface::MetaValueCalculator* mvCalc) {
  // Null is accepted and turns the meta-value computation off.
  if (mvCalc != nullptr && dynamic_cast<MetaValueCalculator*>(mvCalc) == nullptr) {
    // The text is put together from TypeSpelling, so each descriptor used here needs a
    // specialisation. For SizeProperty it ends in "[with Tnode = vlm::SizeType, Tedge =
    // vlm::SizeType]".
    const std::string signature =
        "void vlm::AbstractProperty<Tnode, Tedge>::setMetaValueCalculator("
        "vlm::PropertyInterface::MetaValueCalculator*) [with Tnode = " +
        TypeSpelling<Tnode>::text() + ", Tedge = " + TypeSpelling<Tedge>::text() + "]";
    qWarning() << "Warning : " << signature.c_str() << " ... invalid conversion of "
               << typeid(mvCalc).name() << "into " << typeid(MetaValueCalculator*).name();
    // Stops the program instead of storing the pointer, since computeMetaValue would otherwise
    // call through a wrongly typed object.
    std::abort();
  }
  // Only the pointer is stored, and the previous calculator is not deleted here. The new one must
  // stay alive as long as computeMetaValue may be called.
  metaValueCalculator = mvCalc;
}

//=============================================================================
// Comparison

namespace detail {

/// -1, 0 or 1 as a is less than, equal to or greater than b, by the type's
/// own order and equality.
template <typename T>
int compareValues(const T& a, const T& b) {
  // Vectors and lists of vectors do not come here: overload resolution prefers the more
  // specialised templates below.
  return a < b ? -1 : (a == b ? 0 : 1);
}

/// Points: the first component whose difference d (taken in OTYPE) is
/// outside the tolerance, d > VECTOR_EPSILON or d < -VECTOR_EPSILON, decides;
/// when none is, the points are tied (0). A NaN difference is neither, so it
/// ties too, and the answers stay consistent: a point against itself gives 0,
/// and a < b never holds together with b < a.
template <typename T, unsigned int N, typename OTYPE>
int compareValues(const Vector<T, N, OTYPE>& a, const Vector<T, N, OTYPE>& b) {
  const OTYPE eps = static_cast<OTYPE>(VECTOR_EPSILON);
  for (unsigned int i = 0; i < N; ++i) {
    // Both components are widened before the subtraction, so for Coord the difference is taken in
    // double. Example: (1,2,3) against (1.0001,2.5,0) gives about -0.0001, within the tolerance,
    // then -0.5, so the result is -1 and the third component is not looked at.
    const OTYPE d = static_cast<OTYPE>(a[i]) - static_cast<OTYPE>(b[i]);
    if (d > eps) return 1;
    if (d < -eps) return -1;
  }
  return 0;
}

/// Lists of points: the first pair that is not tied decides; when all pairs
/// up to the shorter length are tied, the shorter list is less.
template <typename T, unsigned int N, typename OTYPE, typename A>
int compareValues(const std::vector<Vector<T, N, OTYPE>, A>& a,
                  const std::vector<Vector<T, N, OTYPE>, A>& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t k = 0; k < common; ++k) {
    // This call finds the point overload only because that one is declared earlier:
    // argument-dependent lookup searches the namespace of Vector, not detail. Declared later, it
    // would lose to the generic template.
    const int c = compareValues(a[k], b[k]);
    if (c != 0) return c;
  }
  // Example: two points against three, with the first two pairs tied, gives -1; two empty lists
  // give 0.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace detail

template <typename Tnode, typename Tedge>
int AbstractProperty<Tnode, Tedge>::compare(node n1, node n2) const {
  // The qualified name sees only the overloads declared above this point, so a new one for another
  // value type must be placed before it. A result of 0 means tied values, not the same node.
  return detail::compareValues(getNodeValue(n1), getNodeValue(n2));
}

template <typename Tnode, typename Tedge>
int AbstractProperty<Tnode, Tedge>::compare(edge e1, edge e2) const {
  return detail::compareValues(getEdgeValue(e1), getEdgeValue(e2));
}

//=============================================================================
// AbstractVectorProperty

template <typename vectType, typename eltType>
AbstractVectorProperty<vectType, eltType>::AbstractVectorProperty(Graph* sg, std::string n)
    : AbstractProperty<vectType, vectType>(sg, std::move(n)) {}

template <typename vectType, typename eltType>
AbstractVectorProperty<vectType, eltType>::~AbstractVectorProperty() = default;

template <typename vectType, typename eltType>
typename eltType::RealType AbstractVectorProperty<vectType, eltType>::getNodeEltValue(
    node n, unsigned int i) const {
  const VectorValue& v = this->getNodeValue(n);
  // An index at or past the end gives the element type's default instead of an invalid access: for
  // a list of 3 elements, i = 3 already does.
  return i < v.size() ? v[i] : eltType::defaultValue();
}

template <typename vectType, typename eltType>
void AbstractVectorProperty<vectType, eltType>::setNodeEltValue(node n, unsigned int i,
                                                                const ElementValue& value) {
  // The list is copied, changed and written back through setNodeValue, so observers are notified
  // and still find the old list before the write. Each call copies the whole list; for many
  // changes to one node, a single setNodeValue is cheaper.
  VectorValue v = this->getNodeValue(n);
  // An index out of range neither grows the list nor sends a notification.
  if (i >= v.size()) return;
  v[i] = value;
  this->setNodeValue(n, v);
}

template <typename vectType, typename eltType>
void AbstractVectorProperty<vectType, eltType>::pushBackNodeEltValue(node n,
                                                                     const ElementValue& value) {
  VectorValue v = this->getNodeValue(n);
  v.push_back(value);
  this->setNodeValue(n, v);
}

template <typename vectType, typename eltType>
void AbstractVectorProperty<vectType, eltType>::popBackNodeEltValue(node n) {
  VectorValue v = this->getNodeValue(n);
  // pop_back on an empty std::vector is undefined, so an empty list is left as it is, without a
  // notification.
  if (v.empty()) return;
  v.pop_back();
  this->setNodeValue(n, v);
}

template <typename vectType, typename eltType>
void AbstractVectorProperty<vectType, eltType>::resizeNodeValue(node n, unsigned int size,
                                                                const ElementValue& fill) {
  VectorValue v = this->getNodeValue(n);
  // Growing appends copies of fill, shrinking drops the tail and ignores fill: (1, 2, 3) resized
  // to 5 with fill 0 becomes (1, 2, 3, 0, 0), and resized to 2 becomes (1, 2). Even an unchanged
  // size is written back and notified.
  v.resize(size, fill);
  this->setNodeValue(n, v);
}

template <typename vectType, typename eltType>
typename eltType::RealType AbstractVectorProperty<vectType, eltType>::getEdgeEltValue(
    edge e, unsigned int i) const {
  const VectorValue& v = this->getEdgeValue(e);
  return i < v.size() ? v[i] : eltType::defaultValue();
}

template <typename vectType, typename eltType>
void AbstractVectorProperty<vectType, eltType>::setEdgeEltValue(edge e, unsigned int i,
                                                                const ElementValue& value) {
  // Edge lists use the same copy, change and write back, here through setEdgeValue, so edge
  // observers are notified.
  VectorValue v = this->getEdgeValue(e);
  if (i >= v.size()) return;
  v[i] = value;
  this->setEdgeValue(e, v);
}

template <typename vectType, typename eltType>
void AbstractVectorProperty<vectType, eltType>::pushBackEdgeEltValue(edge e,
                                                                     const ElementValue& value) {
  VectorValue v = this->getEdgeValue(e);
  v.push_back(value);
  this->setEdgeValue(e, v);
}

template <typename vectType, typename eltType>
void AbstractVectorProperty<vectType, eltType>::popBackEdgeEltValue(edge e) {
  VectorValue v = this->getEdgeValue(e);
  // Guards pop_back as in the node version; nothing is written or notified.
  if (v.empty()) return;
  v.pop_back();
  this->setEdgeValue(e, v);
}

template <typename vectType, typename eltType>
void AbstractVectorProperty<vectType, eltType>::resizeEdgeValue(edge e, unsigned int size,
                                                                const ElementValue& fill) {
  // The edge list follows the rules of resizeNodeValue, including the write and notification when
  // the size stays the same.
  VectorValue v = this->getEdgeValue(e);
  v.resize(size, fill);
  this->setEdgeValue(e, v);
}

}  // namespace vlm
