#ifndef VELMORA_LAYOUTPROPERTY_H
#define VELMORA_LAYOUTPROPERTY_H

#include <string>
#include <vector>

#include "velmora/AbstractProperty.h"
#include "velmora/Graph.h"
#include "velmora/PropertyTypes.h"

namespace vlm {

extern template class AbstractProperty<PointType, LineType>;

/// A position per node and a list of bend points per edge. Defaults: the
/// origin (0,0,0) and no bends.
class LayoutProperty : public AbstractProperty<PointType, LineType> {
 public:
  /// computeMetaValues is kept for hosts that derive the positions of
  /// grouped nodes from their members; nothing in the core reads it. The typed
  /// lookup of a graph creates layouts with it set.
  LayoutProperty(Graph* g, std::string n, bool computeMetaValues);

  bool computesMetaValues() const { return _computeMetaValues; }

  /// A new layout with the same defaults and flag.
  PropertyInterface* clonePrototype(Graph* g, const std::string& n) const override;
  /// "layout"
  std::string getTypename() const override;

 private:
  bool _computeMetaValues;
};

/// The typed lookup makes its layouts with the flag set.
template <>
struct PropertyCreator<LayoutProperty> {
  static LayoutProperty* create(Graph* graph, const std::string& name) {
    return new LayoutProperty(graph, name, true);
  }
};

}  // namespace vlm

#endif  // VELMORA_LAYOUTPROPERTY_H
