#ifndef VELMORA_WITHPARAMETER_H
#define VELMORA_WITHPARAMETER_H

#include <string>
#include <typeinfo>
#include <vector>

namespace vlm {

class DataSet;
class Graph;

/// Which way a parameter's value travels between host and algorithm.
enum ParameterDirection { IN_PARAM = 0, OUT_PARAM = 1, INOUT_PARAM = 2 };

/// One declared parameter of a plugin: the key under which the host passes its
/// value, the value's type name, a help text, the default in text form, whether
/// the value must be given and its direction.
class ParameterDescription {
 public:
  ParameterDescription() = default;
  ParameterDescription(const std::string& name, const std::string& type, const std::string& help,
                       const std::string& defaultValue, bool mandatory,
                       ParameterDirection direction = IN_PARAM);

  const std::string& getName() const { return name; }
  /// The run-time type name of the value (the mangled name, "b" for bool).
  const std::string& getTypeName() const { return type; }
  const std::string& getHelp() const { return help; }
  const std::string& getDefaultValue() const { return defaultValue; }
  void setDefaultValue(const std::string& value) { defaultValue = value; }
  bool isMandatory() const { return mandatory; }
  ParameterDirection getDirection() const { return direction; }

 private:
  std::string name;
  std::string type;
  std::string help;
  std::string defaultValue;
  bool mandatory = false;
  ParameterDirection direction = IN_PARAM;
};

/// The parameters of a plugin in declaration order; a name is declared once.
class ParameterDescriptionList {
 public:
  /// Appends a description of a parameter of type T unless a parameter of that
  /// name (same bytes, case counts) is already declared; then nothing changes.
  template <typename T>
  void add(const std::string& parameterName, const std::string& help,
           const std::string& defaultValue, bool isMandatory = true,
           ParameterDirection direction = IN_PARAM);

  /// All descriptions, in declaration order.
  const std::vector<ParameterDescription>& getParameters() const { return parameters; }
  /// The description named `name`, or null when there is none.
  const ParameterDescription* getParameter(const std::string& name) const;
  /// The default text of `name`; empty when there is no such parameter.
  std::string getDefaultValue(const std::string& name) const;
  /// Replaces the default text of `name`; false (and no change) when there is
  /// no such parameter.
  bool setDefaultValue(const std::string& name, const std::string& value);
  /// Whether `name` is declared and mandatory.
  bool isMandatory(const std::string& name) const;
  /// Puts into `dataSet` the default of every parameter whose default text can
  /// be read as its type: bool ("true", "false"), int, unsigned int, long,
  /// unsigned long, float, double, std::string, or one of the six property
  /// classes, whose default names a property visible from `graph` (stored as a
  /// pointer to that class). A parameter already in `dataSet` keeps its value; a
  /// default that does not parse, a property that is missing or of another
  /// class, or a type not listed is left out.
  void buildDefaultDataSet(DataSet& dataSet, Graph* graph = nullptr) const;
  unsigned int size() const { return static_cast<unsigned int>(parameters.size()); }

 private:
  std::vector<ParameterDescription> parameters;
};

/// The parameter declarations of a plugin object.
class WithParameter {
 public:
  /// The declared parameters, in declaration order.
  const ParameterDescriptionList& getParameters() const { return parameters; }

  template <typename T>
  void addInParameter(const std::string& name, const std::string& help,
                      const std::string& defaultValue, bool isMandatory = true) {
    parameters.add<T>(name, help, defaultValue, isMandatory, IN_PARAM);
  }
  template <typename T>
  void addOutParameter(const std::string& name, const std::string& help,
                       const std::string& defaultValue, bool isMandatory = true) {
    parameters.add<T>(name, help, defaultValue, isMandatory, OUT_PARAM);
  }
  template <typename T>
  void addInOutParameter(const std::string& name, const std::string& help,
                         const std::string& defaultValue, bool isMandatory = true) {
    parameters.add<T>(name, help, defaultValue, isMandatory, INOUT_PARAM);
  }

 protected:
  ParameterDescriptionList parameters;
};

template <typename T>
void ParameterDescriptionList::add(const std::string& parameterName, const std::string& help,
                                   const std::string& defaultValue, bool isMandatory,
                                   ParameterDirection direction) {
  for (const ParameterDescription& p : parameters) {
    if (p.getName() == parameterName) return;  // the first declaration stays
  }
  parameters.emplace_back(parameterName, typeid(T).name(), help, defaultValue, isMandatory,
                          direction);
}

}  // namespace vlm

#endif  // VELMORA_WITHPARAMETER_H
