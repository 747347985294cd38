#ifndef VELMORA_COORDVECTORPROPERTY_H
#define VELMORA_COORDVECTORPROPERTY_H

#include <string>
#include <vector>

#include "velmora/AbstractProperty.h"
#include "velmora/PropertyTypes.h"
#include "velmora/SerializableType.h"
#include "velmora/Vector.h"

namespace vlm {

extern template class AbstractProperty<SerializableVectorType<Coord, 1>,
                                       SerializableVectorType<Coord, 1>>;
extern template class AbstractVectorProperty<SerializableVectorType<Coord, 1>, PointType>;

/// A list of points per node and per edge (an outline, a path); both defaults
/// empty. Values are written "((x,y,z), (x,y,z))"; points compare with the
/// tolerance of Coord.
class CoordVectorProperty
    : public AbstractVectorProperty<SerializableVectorType<Coord, 1>, PointType> {
 public:
  CoordVectorProperty(Graph* g, std::string n);

  PropertyInterface* clonePrototype(Graph* g, const std::string& n) const override;
  /// "vector<coord>"
  std::string getTypename() const override;
};

}  // namespace vlm

#endif  // VELMORA_COORDVECTORPROPERTY_H
