#ifndef VELMORA_ABSTRACTPROPERTY_H
#define VELMORA_ABSTRACTPROPERTY_H

#include <string>
#include <vector>

#include "velmora/DataMem.h"
#include "velmora/Edge.h"
#include "velmora/Graph.h"
#include "velmora/Iterator.h"
#include "velmora/MutableContainer.h"
#include "velmora/Node.h"
#include "velmora/PropertyInterface.h"

namespace vlm {

/// A property holding a Tnode::RealType per node and a Tedge::RealType per
/// edge, each side with its own default. Tnode and Tedge are value descriptors:
/// they give the value type (RealType), its defaultValue() and its text form
/// (toString, fromString).
///
/// Every setter tells the observers before and after the change, even when the
/// value does not change. The setters do not check that the element belongs
/// to the property's graph.
template <typename Tnode, typename Tedge>
class AbstractProperty : public PropertyInterface {
 public:
  typedef typename Tnode::RealType NodeValue;
  typedef typename Tedge::RealType EdgeValue;
  typedef typename StoredType<NodeValue>::ReturnedConstValue NodeConstValue;
  typedef typename StoredType<EdgeValue>::ReturnedConstValue EdgeConstValue;

  /// Computes the values of one property class on demand.
  class MetaValueCalculator : public PropertyInterface::MetaValueCalculator {
   public:
    virtual void computeNodeMetaValue(AbstractProperty* property, node n, Graph* sg, Graph* mg);
    virtual void computeEdgeMetaValue(AbstractProperty* property, edge e, Iterator<edge>* itE,
                                      Graph* mg);
  };

  /// A property bound to sg under the name n, every value the descriptors'
  /// default. It is not attached to the graph (Graph::getLocalProperty<T> does that).
  AbstractProperty(Graph* sg, std::string n);
  AbstractProperty(const AbstractProperty&) = delete;
  ~AbstractProperty() override;

  /// The node's value, the default when it was never set. For the types held
  /// by pointer a reference to the stored value, valid until the next change.
  NodeConstValue getNodeValue(node n) const { return nodeProperties.get(n.id); }
  EdgeConstValue getEdgeValue(edge e) const { return edgeProperties.get(e.id); }
  NodeValue getNodeDefaultValue() const { return nodeDefaultValue; }
  EdgeValue getEdgeDefaultValue() const { return edgeDefaultValue; }

  void erase(node n) override;
  void erase(edge e) override;
  bool copy(node destination, node source, PropertyInterface* property, bool ifNotDefault) override;
  bool copy(edge destination, edge source, PropertyInterface* property, bool ifNotDefault) override;
  void copy(PropertyInterface* property) override;

  std::string getNodeStringValue(node n) const override;
  std::string getEdgeStringValue(edge e) const override;
  bool setNodeStringValue(node n, const std::string& value) override;
  bool setEdgeStringValue(edge e, const std::string& value) override;
  std::string getNodeDefaultStringValue() const override;
  std::string getEdgeDefaultStringValue() const override;
  bool setAllNodeStringValue(const std::string& value) override;
  bool setAllEdgeStringValue(const std::string& value) override;

  DataMem* getNodeDefaultDataMemValue() const override;
  DataMem* getEdgeDefaultDataMemValue() const override;
  void setAllNodeDataMemValue(const DataMem* value) override;
  void setAllEdgeDataMemValue(const DataMem* value) override;
  DataMem* getNodeDataMemValue(node n) const override;
  DataMem* getEdgeDataMemValue(edge e) const override;
  DataMem* getNonDefaultDataMemValue(node n) const override;
  DataMem* getNonDefaultDataMemValue(edge e) const override;
  void setNodeDataMemValue(node n, const DataMem* value) override;
  void setEdgeDataMemValue(edge e, const DataMem* value) override;

  /// The nodes whose value differs from the default. An unnamed property
  /// yields only the nodes of g, or of its own graph when g is null; a named
  /// one filters only for a g other than its own graph, so with g null or its
  /// own graph it yields also the ids of elements the graph no longer has.
  /// The walk costs what the value container's findAll does (the covered id
  /// range in vector mode, the stored values in hash mode), plus an O(1)
  /// membership test per element where it filters.
  Iterator<node>* getNonDefaultValuatedNodes(const Graph* g) const override;
  Iterator<edge>* getNonDefaultValuatedEdges(const Graph* g) const override;

  void computeMetaValue(node n, Graph* sg, Graph* mg) override;
  void computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) override;
  /// Accepts null or an AbstractProperty<Tnode, Tedge>::MetaValueCalculator.
  /// A calculator of another class is a programming error: the property
  /// writes a warning and aborts.
  void setMetaValueCalculator(PropertyInterface::MetaValueCalculator* mvCalc) override;

  /// -1, 0 or 1 as n1's value is less than, equal to or greater than n2's.
  /// Numbers and lists of numbers compare exactly with < and == (lists
  /// lexicographically, a proper prefix first). Points compare with the
  /// tolerance eps = VECTOR_EPSILON: for x, y, z in turn, the first difference
  /// d that is outside it (d > eps or d < -eps) decides by its sign, and two
  /// points are equal when every difference is neither d > eps nor d < -eps.
  /// A NaN coordinate therefore never decides, and the answers on points stay
  /// consistent: a point or list of points against itself gives 0, and
  /// compare(a, b) is -compare(b, a). Lists of points compare pair by pair,
  /// the first pair that is not equal deciding, then by length.
  int compare(node n1, node n2) const override;
  int compare(edge e1, edge e2) const override;

  /// Stores a copy of v for the element: O(1) amortised (see MutableContainer).
  virtual void setNodeValue(node n, const NodeValue& v);
  virtual void setEdgeValue(edge e, const EdgeValue& v);
  /// As setNodeValue, with the same notifications, but the stored value takes
  /// over v's contents instead of copying them: for a vector, v is left empty
  /// when it was stored, as it was when it equals the default. Not virtual, so
  /// it does what it says in every property class; inline, so that a caller
  /// that stores many values pays no call for each.
  [[gnu::always_inline]] void takeNodeValue(node n, NodeValue&& v) {
    if (!this->notifyBeforeSetNodeValue(n)) return;  // an observer destroyed the property
    nodeProperties.set(n.id, std::move(v));
    this->notifyAfterSetNodeValue(n);
  }
  [[gnu::always_inline]] void takeEdgeValue(edge e, EdgeValue&& v) {
    if (!this->notifyBeforeSetEdgeValue(e)) return;  // an observer destroyed the property
    edgeProperties.set(e.id, std::move(v));
    this->notifyAfterSetEdgeValue(e);
  }
  /// A hint that the node's value is about to be read or stored: its place is
  /// brought into the processor's cache. Nothing else happens, no notification.
  void prefetchNodeValue(node n) const { nodeProperties.prefetch(n.id); }
  /// Makes v the default of every element and drops the values of their own:
  /// as MutableContainer::setAll (the covered id range or the stored values).
  virtual void setAllNodeValue(const NodeValue& v);
  virtual void setAllEdgeValue(const EdgeValue& v);

  /// Takes over prop's values. Within one graph: prop's defaults and its
  /// non-default values. Between two graphs: for every element of this
  /// property's graph that prop's graph has, prop's value; the defaults and the
  /// other elements stay. A property without a graph takes prop's; a prop
  /// without a graph counts as having every element. Nothing for prop itself.
  /// Within one graph it walks prop's non-default values, between two graphs
  /// every element of this property's graph.
  virtual AbstractProperty& operator=(AbstractProperty& prop);

 protected:
  /// Called last by operator=; does nothing here.
  virtual void clone_handler(AbstractProperty& prop);

  MutableContainer<NodeValue> nodeProperties;
  MutableContainer<EdgeValue> edgeProperties;
  NodeValue nodeDefaultValue;
  EdgeValue edgeDefaultValue;
};

/// A property whose values are vectors of eltType::RealType, with operations on
/// single elements of a value. Every one of them sets the whole value, so it
/// sends the notifications of setNodeValue / setEdgeValue.
template <typename vectType, typename eltType>
class AbstractVectorProperty : public AbstractProperty<vectType, vectType> {
 public:
  typedef typename vectType::RealType VectorValue;
  typedef typename eltType::RealType ElementValue;

  AbstractVectorProperty(Graph* sg, std::string n);
  ~AbstractVectorProperty() override;

  /// The i-th element of the node's value; eltType's default value when i is
  /// out of range.
  ElementValue getNodeEltValue(node n, unsigned int i) const;
  /// Sets the i-th element; does nothing when i is out of range.
  void setNodeEltValue(node n, unsigned int i, const ElementValue& v);
  void pushBackNodeEltValue(node n, const ElementValue& v);
  /// Removes the last element; does nothing for an empty value.
  void popBackNodeEltValue(node n);
  void resizeNodeValue(node n, unsigned int size, const ElementValue& fill);

  ElementValue getEdgeEltValue(edge e, unsigned int i) const;
  void setEdgeEltValue(edge e, unsigned int i, const ElementValue& v);
  void pushBackEdgeEltValue(edge e, const ElementValue& v);
  void popBackEdgeEltValue(edge e);
  void resizeEdgeValue(edge e, unsigned int size, const ElementValue& fill);
};

}  // namespace vlm

#include "velmora/cxx/AbstractProperty.cxx"

#endif  // VELMORA_ABSTRACTPROPERTY_H
