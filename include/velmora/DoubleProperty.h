#ifndef VELMORA_DOUBLEPROPERTY_H
#define VELMORA_DOUBLEPROPERTY_H

#include <string>

#include "velmora/AbstractProperty.h"
#include "velmora/PropertyTypes.h"

namespace vlm {

extern template class AbstractProperty<DoubleType, DoubleType>;

/// A double per node and per edge; both defaults 0, so a new weight property gives every leaf the
/// same weight.
class DoubleProperty : public AbstractProperty<DoubleType, DoubleType> {
 public:
  DoubleProperty(Graph* g, std::string n);

  PropertyInterface* clonePrototype(Graph* g, const std::string& n) const override;
  /// "double"
  std::string getTypename() const override;
};

}  // namespace vlm

#endif  // VELMORA_DOUBLEPROPERTY_H
