#ifndef VELMORA_PROPERTYINTERFACE_H
#define VELMORA_PROPERTYINTERFACE_H

#include <string>

#include "velmora/DataMem.h"
#include "velmora/Edge.h"
#include "velmora/Iterator.h"
#include "velmora/Node.h"
#include "velmora/Observable.h"

namespace vlm {

class Graph;

/// The untyped face of every property: one value per node and one per edge of
/// a graph, each side with a default. Hosts, readers and viewers use a
/// property through this interface without knowing its value type; the typed
/// operations are on the property classes (DoubleProperty, LayoutProperty, ...).
///
/// Every change of a value is told to the observers before and after it, as a
/// PropertyEvent.
class PropertyInterface : public Observable {
 public:
  /// Computes values on demand for a property; the property never owns it.
  /// Each property template derives its own calculator class from this one.
  class MetaValueCalculator {
   public:
    virtual ~MetaValueCalculator();
  };

  PropertyInterface();
  /// A property that a graph holds leaves it first: the graph no longer
  /// shows it under its name, nor deletes it.
  ~PropertyInterface() override;

  /// Gives the element the current default value.
  virtual void erase(node n) = 0;
  virtual void erase(edge e) = 0;
  /// Gives destination the value of source in property, which must be of this
  /// property's class. False, with nothing changed, when property is null or
  /// of another class, or when ifNotDefault is set and source holds the default.
  virtual bool copy(node destination, node source, PropertyInterface* property,
                    bool ifNotDefault) = 0;
  virtual bool copy(edge destination, edge source, PropertyInterface* property,
                    bool ifNotDefault) = 0;
  /// Assigns property (of this class) to this one; does nothing for null or
  /// another class.
  virtual void copy(PropertyInterface* property) = 0;
  /// A new property of the same class with the same default values, bound to
  /// graph under name and not attached to it; the caller owns it.
  virtual PropertyInterface* clonePrototype(Graph* graph, const std::string& name) const = 0;
  /// A short word for the value type: "double", "int", "layout", "size",
  /// "vector<coord>", "vector<double>".
  virtual std::string getTypename() const = 0;

  /// Text access. The setters return false, and change nothing, for text that
  /// does not read as a value of the property's type.
  virtual std::string getNodeStringValue(node n) const = 0;
  virtual std::string getEdgeStringValue(edge e) const = 0;
  virtual bool setNodeStringValue(node n, const std::string& value) = 0;
  virtual bool setEdgeStringValue(edge e, const std::string& value) = 0;
  virtual std::string getNodeDefaultStringValue() const = 0;
  virtual std::string getEdgeDefaultStringValue() const = 0;
  virtual bool setAllNodeStringValue(const std::string& value) = 0;
  virtual bool setAllEdgeStringValue(const std::string& value) = 0;

  /// Value-holder access: the getters return a new TypedValueContainer of the
  /// value type, owned by the caller. The setters want a holder of the value
  /// type and ignore any other.
  virtual DataMem* getNodeDefaultDataMemValue() const = 0;
  virtual DataMem* getEdgeDefaultDataMemValue() const = 0;
  virtual void setAllNodeDataMemValue(const DataMem* value) = 0;
  virtual void setAllEdgeDataMemValue(const DataMem* value) = 0;
  virtual DataMem* getNodeDataMemValue(node n) const = 0;
  virtual DataMem* getEdgeDataMemValue(edge e) const = 0;
  /// Null when the element holds the default value.
  virtual DataMem* getNonDefaultDataMemValue(node n) const = 0;
  virtual DataMem* getNonDefaultDataMemValue(edge e) const = 0;
  virtual void setNodeDataMemValue(node n, const DataMem* value) = 0;
  virtual void setEdgeDataMemValue(edge e, const DataMem* value) = 0;

  /// A new iterator over the elements holding a value other than the default,
  /// restricted to the elements of g; g may be null (see the property classes).
  virtual Iterator<node>* getNonDefaultValuatedNodes(const Graph* g) const = 0;
  virtual Iterator<edge>* getNonDefaultValuatedEdges(const Graph* g) const = 0;

  /// Lets the meta-value calculator, if one is set, compute the value.
  virtual void computeMetaValue(node n, Graph* sg, Graph* mg) = 0;
  virtual void computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) = 0;
  /// Null clears the calculator.
  virtual void setMetaValueCalculator(MetaValueCalculator* calculator) = 0;
  MetaValueCalculator* getMetaValueCalculator() const { return metaValueCalculator; }

  /// -1, 0 or 1 as the first element's value is less than, equal to or
  /// greater than the second's.
  virtual int compare(node n1, node n2) const = 0;
  virtual int compare(edge e1, edge e2) const = 0;

  /// The name the property is registered under (empty while unregistered).
  const std::string& getName() const { return name; }
  /// The graph the property is bound to; may be null.
  Graph* getGraph() const { return graph; }

  /// Change notifications, sent by the setters before and after each change.
  /// False when an observer destroyed the property while it was told: the
  /// setter then stops and touches nothing of it.
  inline bool notifyBeforeSetNodeValue(node n);
  inline bool notifyAfterSetNodeValue(node n);
  inline bool notifyBeforeSetEdgeValue(edge e);
  inline bool notifyAfterSetEdgeValue(edge e);
  inline bool notifyBeforeSetAllNodeValue();
  inline bool notifyAfterSetAllNodeValue();
  inline bool notifyBeforeSetAllEdgeValue();
  inline bool notifyAfterSetAllEdgeValue();

 protected:
  std::string name;
  Graph* graph;
  MetaValueCalculator* metaValueCalculator;

 private:
  friend class Graph;
  /// The graph that holds the property as its own, null while none does; set
  /// by Graph::attachLocalProperty, which attaches a property once only, and
  /// cleared by the graph when it lets the property go.
  Graph* attachedTo = nullptr;
};

/// The event of a property change. The node or edge is invalid for the events
/// that concern all elements.
class PropertyEvent : public Event {
 public:
  enum PropertyEventType {
    BEFORE_SET_NODE_VALUE = 0,
    AFTER_SET_NODE_VALUE,
    BEFORE_SET_ALL_NODE_VALUE,
    AFTER_SET_ALL_NODE_VALUE,
    BEFORE_SET_EDGE_VALUE,
    AFTER_SET_EDGE_VALUE,
    BEFORE_SET_ALL_EDGE_VALUE,
    AFTER_SET_ALL_EDGE_VALUE
  };

  PropertyEvent(const PropertyInterface& property, PropertyEventType type, node n = node(),
                edge e = edge())
      : Event(property, Event::MODIFICATION), _type(type), _node(n), _edge(e) {}

  PropertyInterface* getProperty() const { return static_cast<PropertyInterface*>(sender()); }
  PropertyEventType getType() const { return _type; }
  node getNode() const { return _node; }
  edge getEdge() const { return _edge; }

 private:
  PropertyEventType _type;
  node _node;
  edge _edge;
};

// The notifications cost one test when nobody observes the property.
inline bool PropertyInterface::notifyBeforeSetNodeValue(node n) {
  return !hasObservers() ||
         sendEvent(PropertyEvent(*this, PropertyEvent::BEFORE_SET_NODE_VALUE, n));
}
inline bool PropertyInterface::notifyAfterSetNodeValue(node n) {
  return !hasObservers() || sendEvent(PropertyEvent(*this, PropertyEvent::AFTER_SET_NODE_VALUE, n));
}
inline bool PropertyInterface::notifyBeforeSetEdgeValue(edge e) {
  return !hasObservers() ||
         sendEvent(PropertyEvent(*this, PropertyEvent::BEFORE_SET_EDGE_VALUE, node(), e));
}
inline bool PropertyInterface::notifyAfterSetEdgeValue(edge e) {
  return !hasObservers() ||
         sendEvent(PropertyEvent(*this, PropertyEvent::AFTER_SET_EDGE_VALUE, node(), e));
}
inline bool PropertyInterface::notifyBeforeSetAllNodeValue() {
  return !hasObservers() ||
         sendEvent(PropertyEvent(*this, PropertyEvent::BEFORE_SET_ALL_NODE_VALUE));
}
inline bool PropertyInterface::notifyAfterSetAllNodeValue() {
  return !hasObservers() ||
         sendEvent(PropertyEvent(*this, PropertyEvent::AFTER_SET_ALL_NODE_VALUE));
}
inline bool PropertyInterface::notifyBeforeSetAllEdgeValue() {
  return !hasObservers() ||
         sendEvent(PropertyEvent(*this, PropertyEvent::BEFORE_SET_ALL_EDGE_VALUE));
}
inline bool PropertyInterface::notifyAfterSetAllEdgeValue() {
  return !hasObservers() ||
         sendEvent(PropertyEvent(*this, PropertyEvent::AFTER_SET_ALL_EDGE_VALUE));
}

}  // namespace vlm

#endif  // VELMORA_PROPERTYINTERFACE_H
