/*
 * Defines the out-of-line destructors and starts a property with null graph and calculator.
 */
#include "velmora/PropertyInterface.h"

namespace vlm {

PropertyInterface::MetaValueCalculator::~MetaValueCalculator() = default;

PropertyInterface::PropertyInterface() : graph(nullptr), metaValueCalculator(nullptr) {}

PropertyInterface::~PropertyInterface() = default;

}  // namespace vlm
