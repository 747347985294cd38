// Typed property lookup, compiled into every caller. Included by Graph.h.
#include <memory>

#include "velmora/PropertyInterface.h"

namespace vlm {

template <typename PropertyType>
PropertyType* Graph::getLocalProperty(const std::string& name) {
  // An existing property of another type gives null from the cast; it is neither replaced nor
  // duplicated.
  if (hasLocalProperty(name)) return dynamic_cast<PropertyType*>(getProperty(name));
  std::unique_ptr<PropertyType> prop(PropertyCreator<PropertyType>::create(this, name));
  // The unique_ptr frees the property if attaching throws; ownership is released only afterwards.
  attachLocalProperty(name, prop.get());
  return prop.release();
}

template <typename PropertyType>
PropertyType* Graph::getProperty(const std::string& name) {
  // A new local property is made only when the name is unknown.
  if (hasProperty(name)) return dynamic_cast<PropertyType*>(getProperty(name));
  return getLocalProperty<PropertyType>(name);
}

}  // namespace vlm
