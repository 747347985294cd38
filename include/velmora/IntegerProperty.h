#ifndef VELMORA_INTEGERPROPERTY_H
#define VELMORA_INTEGERPROPERTY_H

#include <string>

#include "velmora/AbstractProperty.h"
#include "velmora/PropertyTypes.h"

namespace vlm {

extern template class AbstractProperty<IntegerType, IntegerType>;

/// An int per node and per edge; both defaults 0.
class IntegerProperty : public AbstractProperty<IntegerType, IntegerType> {
 public:
  IntegerProperty(Graph* g, std::string n);

  PropertyInterface* clonePrototype(Graph* g, const std::string& n) const override;
  /// "int"
  std::string getTypename() const override;
};

}  // namespace vlm

#endif  // VELMORA_INTEGERPROPERTY_H
