#ifndef VELMORA_DATASET_H
#define VELMORA_DATASET_H

#include <list>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "velmora/DataMem.h"

namespace vlm {

/// A value of any type held by a DataSet: `value` points to the stored value,
/// which the holder owns. The derived TypedDataType<T> knows the type.
struct DataType : public DataMem {
  explicit DataType(void* value = nullptr) : value(value) {}
  DataType(const DataType&) = delete;
  DataType& operator=(const DataType&) = delete;

  /// A new holder with a copy of the value; the caller owns it.
  virtual DataType* clone() const = 0;
  /// The run-time type of the value.
  virtual const std::type_info& valueType() const = 0;
  /// The run-time type name of the value (the mangled name, "b" for bool).
  std::string getTypeName() const { return valueType().name(); }

  void* value;
};

/// A DataType holding a T.
template <typename T>
struct TypedDataType : public DataType {
  explicit TypedDataType(const T& v) : DataType(new T(v)) {}
  ~TypedDataType() override { delete static_cast<T*>(value); }

  DataType* clone() const override { return new TypedDataType<T>(*static_cast<const T*>(value)); }
  const std::type_info& valueType() const override { return typeid(T); }
};

/// The parameter values of a run: named values of any type, one per name, in
/// the order they were first set. The set owns copies of its values; copying a
/// DataSet copies them.
class DataSet {
 public:
  DataSet() = default;
  DataSet(const DataSet& other);
  DataSet(DataSet&& other) noexcept;
  DataSet& operator=(const DataSet& other);
  DataSet& operator=(DataSet&& other) noexcept;
  ~DataSet();

  /// Copies the value named `key` into `out` and returns true when there is one
  /// and it is a T. Otherwise returns false and leaves `out` as it was: a value
  /// of another type counts as absent. Cost: linear in the number of entries.
  template <typename T>
  bool get(const std::string& key, T& out) const;

  /// Stores a copy of `value` under `key`, replacing any value of that name
  /// (whatever its type) in its place.
  template <typename T>
  void set(const std::string& key, const T& value);

  /// Whether a value of any type is stored under `key`.
  bool exists(const std::string& key) const;
  /// Removes the value named `key`, if any.
  void remove(const std::string& key);
  /// The holder of the value named `key` (owned by the set), or null.
  const DataType* getData(const std::string& key) const;
  /// The names of the stored values, in order.
  std::vector<std::string> getKeys() const;
  unsigned int size() const { return static_cast<unsigned int>(data.size()); }

 private:
  void setData(const std::string& key, DataType* holder);

  std::list<std::pair<std::string, DataType*>> data;
};

}  // namespace vlm

#include "velmora/cxx/DataSet.cxx"

#endif  // VELMORA_DATASET_H
