#ifndef VELMORA_SIZEPROPERTY_H
#define VELMORA_SIZEPROPERTY_H

#include <string>

#include "velmora/AbstractProperty.h"
#include "velmora/PropertyTypes.h"

namespace vlm {

extern template class AbstractProperty<SizeType, SizeType>;

/// A size (width, height, depth) per node and per edge; both defaults (1,1,0).
class SizeProperty : public AbstractProperty<SizeType, SizeType> {
 public:
  SizeProperty(Graph* g, std::string n);

  PropertyInterface* clonePrototype(Graph* g, const std::string& n) const override;
  /// "size"
  std::string getTypename() const override;
};

}  // namespace vlm

#endif  // VELMORA_SIZEPROPERTY_H
