/*
 * Keeps named values as a sequence of key and holder pairs, and fills such a set with the defaults
 * of a parameter list. The set owns its holders: copying clones them, moving hands them over, and
 * replacing, removing or destroying an entry deletes its holder. For defaults, buildDefaultDataSet
 * passes each parameter that has no value yet to putDefault, which picks a reader by the declared
 * type's name. A default that cannot be read leaves the parameter out of the set.
 */
#include "velmora/DataSet.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/Graph.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"
#include "velmora/WithParameter.h"

namespace vlm {

DataSet::DataSet(const DataSet& other) {
  try {
    for (const auto& entry : other.data) {
      std::unique_ptr<DataType> copy(entry.second->clone());
      data.emplace_back(entry.first, nullptr);  // may throw: the copy is still owned here
      data.back().second = copy.release();
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the clones made so far
    // are deleted here. An entry still holding null is harmless to delete.
    for (auto& entry : data) delete entry.second;
    throw;
  }
}

DataSet::DataSet(DataSet&& other) noexcept : data(std::move(other.data)) {
  other.data.clear();
}

DataSet& DataSet::operator=(const DataSet& other) {
  if (this != &other) {
    // All cloning happens before the swap, so a failure leaves this set as it was. The old holders
    // are deleted with the local copy.
    DataSet copy(other);
    data.swap(copy.data);
  }
  return *this;
}

DataSet& DataSet::operator=(DataSet&& other) noexcept {
  if (this != &other) {
    // After the swap the other set holds this one's old holders; they are deleted at once instead
    // of living on in the moved-from object.
    data.swap(other.data);
    for (auto& entry : other.data) delete entry.second;
    other.data.clear();
  }
  return *this;
}

DataSet::~DataSet() {
  for (auto& entry : data) delete entry.second;
}

// The pointer stays owned by the set and is valid until its key is replaced or removed. A missing
// key gives null.
const DataType* DataSet::getData(const std::string& key) const {
  for (const auto& entry : data) {
    if (entry.first == key) return entry.second;
  }
  return nullptr;
}

// Takes ownership of the holder, even if adding the entry throws. A key already present keeps its
// place in the order, and its old holder is deleted.
void DataSet::setData(const std::string& key, DataType* holder) {
  std::unique_ptr<DataType> owned(holder);
  for (auto& entry : data) {
    if (entry.first == key) {
      delete entry.second;
      entry.second = owned.release();
      return;
    }
  }
  data.emplace_back(key, nullptr);  // may throw: the holder is still owned here
  data.back().second = owned.release();
}

bool DataSet::exists(const std::string& key) const {
  return getData(key) != nullptr;
}

void DataSet::remove(const std::string& key) {
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (it->first == key) {
      delete it->second;
      data.erase(it);
      // Keys are unique, since setData replaces, so the search can end here; the erase has also
      // made the iterator unusable.
      return;
    }
  }
}

std::vector<std::string> DataSet::getKeys() const {
  std::vector<std::string> keys;
  keys.reserve(data.size());
  for (const auto& entry : data) keys.push_back(entry.first);
  return keys;
}

// Defaults of a parameter list, read from their text form.
namespace {

// Whole-text readers: leading or trailing garbage, an empty text or a value out
// of range is refused rather than read in part.
bool readLong(const std::string& text, long& out) {
  if (text.empty()) return false;
  // strtol reports overflow only through errno and never clears it, so an old error would make a
  // good number fail. For "12x", end stops at the x and the text is refused.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

bool readUnsignedLong(const std::string& text, unsigned long& out) {
  // strtoul accepts a minus sign and negates the result, so "-1" would be read as ULONG_MAX.
  if (text.empty() || text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

bool readDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (errno == ERANGE || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

// A property parameter's default names a property visible from the graph; it
// is given when that property is of the declared class.
template <typename PropertyType>
bool putProperty(DataSet& dataSet, const ParameterDescription& p, Graph* graph) {
  if (p.getTypeName() != typeid(PropertyType).name()) return false;
  if (graph != nullptr && graph->hasProperty(p.getDefaultValue())) {
    auto* property = dynamic_cast<PropertyType*>(graph->getProperty(p.getDefaultValue()));
    if (property != nullptr) dataSet.set(p.getName(), property);
  }
  // True means that the declared type matched, even if no property was found; putDefault then
  // tries no other type.
  return true;
}

void putDefault(DataSet& dataSet, const ParameterDescription& p, Graph* graph) {
  if (putProperty<DoubleProperty>(dataSet, p, graph) ||
      putProperty<IntegerProperty>(dataSet, p, graph) ||
      putProperty<LayoutProperty>(dataSet, p, graph) ||
      putProperty<SizeProperty>(dataSet, p, graph) ||
      putProperty<CoordVectorProperty>(dataSet, p, graph) ||
      putProperty<DoubleVectorProperty>(dataSet, p, graph)) {
    return;
  }
  const std::string& type = p.getTypeName();
  const std::string& text = p.getDefaultValue();
  if (type == typeid(bool).name()) {
    if (text == "true") dataSet.set(p.getName(), true);
    if (text == "false") dataSet.set(p.getName(), false);
  } else if (type == typeid(int).name()) {
    long v;
    // Where long is wider than int, "3000000000" passes readLong but not this range check, and no
    // default is set.
    if (readLong(text, v) && v >= INT_MIN && v <= INT_MAX) {
      dataSet.set(p.getName(), static_cast<int>(v));
    }
  } else if (type == typeid(unsigned int).name()) {
    unsigned long v;
    if (readUnsignedLong(text, v) && v <= UINT_MAX) {
      dataSet.set(p.getName(), static_cast<unsigned int>(v));
    }
  } else if (type == typeid(long).name()) {
    long v;
    if (readLong(text, v)) dataSet.set(p.getName(), v);
  } else if (type == typeid(unsigned long).name()) {
    unsigned long v;
    if (readUnsignedLong(text, v)) dataSet.set(p.getName(), v);
  } else if (type == typeid(float).name()) {
    double v;
    if (readDouble(text, v)) dataSet.set(p.getName(), static_cast<float>(v));
  } else if (type == typeid(double).name()) {
    double v;
    if (readDouble(text, v)) dataSet.set(p.getName(), v);
  } else if (type == typeid(std::string).name()) {
    // Text is taken as it stands, so an empty default is a value here, unlike for the numeric
    // types.
    dataSet.set(p.getName(), text);
  }
}

}  // namespace

void ParameterDescriptionList::buildDefaultDataSet(DataSet& dataSet, Graph* graph) const {
  for (const ParameterDescription& p : parameters) {
    // Values set beforehand win over defaults.
    if (!dataSet.exists(p.getName())) putDefault(dataSet, p, graph);
  }
}

}  // namespace vlm
