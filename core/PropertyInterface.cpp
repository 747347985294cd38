#include "velmora/PropertyInterface.h"

#include "velmora/Graph.h"

namespace vlm {

PropertyInterface::MetaValueCalculator::~MetaValueCalculator() = default;

PropertyInterface::PropertyInterface() : graph(nullptr), metaValueCalculator(nullptr) {}

// A property destroyed while a graph holds it leaves that graph first, before
// its observers are told, so that the graph neither shows nor deletes it.
PropertyInterface::~PropertyInterface() {
  if (attachedTo != nullptr) attachedTo->forgetDestroyedProperty(this);
}

}  // namespace vlm
