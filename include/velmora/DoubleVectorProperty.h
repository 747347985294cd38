#ifndef VELMORA_DOUBLEVECTORPROPERTY_H
#define VELMORA_DOUBLEVECTORPROPERTY_H

#include <string>
#include <vector>

#include "velmora/AbstractProperty.h"
#include "velmora/PropertyTypes.h"
#include "velmora/SerializableType.h"
#include "velmora/Vector.h"

namespace vlm {

extern template class AbstractProperty<SerializableVectorType<double, 0>,
                                       SerializableVectorType<double, 0>>;
extern template class AbstractVectorProperty<SerializableVectorType<double, 0>, DoubleType>;

/// A list of numbers per node and per edge; both defaults empty. Values are
/// written "(1, 2.5)" and compare exactly.
class DoubleVectorProperty
    : public AbstractVectorProperty<SerializableVectorType<double, 0>, DoubleType> {
 public:
  DoubleVectorProperty(Graph* g, std::string n);

  PropertyInterface* clonePrototype(Graph* g, const std::string& n) const override;
  /// "vector<double>"
  std::string getTypename() const override;
};

}  // namespace vlm

#endif  // VELMORA_DOUBLEVECTORPROPERTY_H
