// The property classes of the core and the template instances they are made of.
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"

#include <utility>

namespace vlm {

// These explicit instantiations generate the template members in this object file, whether or not
// the classes below call them.
template class AbstractProperty<DoubleType, DoubleType>;
template class AbstractProperty<IntegerType, IntegerType>;
template class AbstractProperty<SizeType, SizeType>;
// Layouts are the one case here where the two type arguments differ: PointType beside LineType.
template class AbstractProperty<PointType, LineType>;
template class AbstractProperty<SerializableVectorType<Coord, 1>, SerializableVectorType<Coord, 1>>;
template class AbstractProperty<SerializableVectorType<double, 0>,
                                SerializableVectorType<double, 0>>;
// The second argument is the type of a single element of the vector: PointType goes with Coord,
// DoubleType with double on the next line.
template class AbstractVectorProperty<SerializableVectorType<Coord, 1>, PointType>;
template class AbstractVectorProperty<SerializableVectorType<double, 0>, DoubleType>;

namespace {
// A new property of P bound to g under n, with the defaults of from.
template <typename P>
P* prototypeOf(const P& from, P* fresh) {
  // Only the two defaults are read from the source property; values it holds for single nodes or
  // edges are not carried over. The pointer passed in is returned, so callers can allocate and
  // fill in one expression.
  fresh->setAllNodeValue(from.getNodeDefaultValue());
  fresh->setAllEdgeValue(from.getEdgeDefaultValue());
  return fresh;
}
}  // namespace

DoubleProperty::DoubleProperty(Graph* g, std::string n)
    : AbstractProperty<DoubleType, DoubleType>(g, std::move(n)) {}
// The clone is bound to the graph and name given here, not to those of this property. It is
// allocated with new and handed back as a raw pointer.
PropertyInterface* DoubleProperty::clonePrototype(Graph* g, const std::string& n) const {
  return prototypeOf(*this, new DoubleProperty(g, n));
}
std::string DoubleProperty::getTypename() const {
  return "double";
}

IntegerProperty::IntegerProperty(Graph* g, std::string n)
    : AbstractProperty<IntegerType, IntegerType>(g, std::move(n)) {}
PropertyInterface* IntegerProperty::clonePrototype(Graph* g, const std::string& n) const {
  return prototypeOf(*this, new IntegerProperty(g, n));
}
// The type name is a fixed string, spelled differently from the C++ class, so renaming the class
// does not change it.
std::string IntegerProperty::getTypename() const {
  return "int";
}

SizeProperty::SizeProperty(Graph* g, std::string n)
    : AbstractProperty<SizeType, SizeType>(g, std::move(n)) {}
PropertyInterface* SizeProperty::clonePrototype(Graph* g, const std::string& n) const {
  return prototypeOf(*this, new SizeProperty(g, n));
}
std::string SizeProperty::getTypename() const {
  return "size";
}

LayoutProperty::LayoutProperty(Graph* g, std::string n, bool computeMetaValues)
    : AbstractProperty<PointType, LineType>(g, std::move(n)),
      _computeMetaValues(computeMetaValues) {}
PropertyInterface* LayoutProperty::clonePrototype(Graph* g, const std::string& n) const {
  // The flag has to go through the constructor, because prototypeOf copies nothing but the default
  // values; without it the clone could differ from this layout in that setting.
  return prototypeOf(*this, new LayoutProperty(g, n, _computeMetaValues));
}
std::string LayoutProperty::getTypename() const {
  return "layout";
}

CoordVectorProperty::CoordVectorProperty(Graph* g, std::string n)
    : AbstractVectorProperty<SerializableVectorType<Coord, 1>, PointType>(g, std::move(n)) {}
PropertyInterface* CoordVectorProperty::clonePrototype(Graph* g, const std::string& n) const {
  return prototypeOf(*this, new CoordVectorProperty(g, n));
}
std::string CoordVectorProperty::getTypename() const {
  return "vector<coord>";
}

DoubleVectorProperty::DoubleVectorProperty(Graph* g, std::string n)
    : AbstractVectorProperty<SerializableVectorType<double, 0>, DoubleType>(g, std::move(n)) {}
PropertyInterface* DoubleVectorProperty::clonePrototype(Graph* g, const std::string& n) const {
  return prototypeOf(*this, new DoubleVectorProperty(g, n));
}
// Names the element type double, as the base's template arguments do; the two are written
// separately and must be kept in step.
std::string DoubleVectorProperty::getTypename() const {
  return "vector<double>";
}

}  // namespace vlm
