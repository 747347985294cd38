/*
 * Describes parameters and looks them up by name in a list. Lookups scan from the front, so the
 * first of several entries with the same name is the one found or changed, and an unknown name
 * gives a neutral result instead of an error.
 */
#include "velmora/WithParameter.h"

namespace vlm {

ParameterDescription::ParameterDescription(const std::string& name, const std::string& type,
                                           const std::string& help, const std::string& defaultValue,
                                           bool mandatory, ParameterDirection direction)
    : name(name),
      type(type),
      help(help),
      defaultValue(defaultValue),
      mandatory(mandatory),
      direction(direction) {}

const ParameterDescription* ParameterDescriptionList::getParameter(const std::string& name) const {
  for (const ParameterDescription& p : parameters) {
    // The result points at the list's own entry, not at a copy.
    if (p.getName() == name) return &p;
  }
  return nullptr;
}

std::string ParameterDescriptionList::getDefaultValue(const std::string& name) const {
  const ParameterDescription* p = getParameter(name);
  // An empty result can mean an unknown name or an empty default; getParameter tells them apart.
  return p == nullptr ? std::string() : p->getDefaultValue();
}

bool ParameterDescriptionList::setDefaultValue(const std::string& name, const std::string& value) {
  for (ParameterDescription& p : parameters) {
    if (p.getName() == name) {
      p.setDefaultValue(value);
      return true;
    }
  }
  return false;
}

bool ParameterDescriptionList::isMandatory(const std::string& name) const {
  const ParameterDescription* p = getParameter(name);
  return p != nullptr && p->isMandatory();
}

}  // namespace vlm
