#ifndef VELMORA_DATAMEM_H
#define VELMORA_DATAMEM_H

namespace vlm {

/// A holder of one value of any type, for passing values without naming their
/// type. The holder is deleted through this base.
struct DataMem {
  DataMem() = default;
  virtual ~DataMem() = default;
};

/// A DataMem holding one T in `value`; the holder owns its value.
template <typename T>
struct TypedValueContainer : public DataMem {
  T value;

  TypedValueContainer() : value() {}
  explicit TypedValueContainer(const T& val) : value(val) {}
  ~TypedValueContainer() override = default;
};

}  // namespace vlm

#endif  // VELMORA_DATAMEM_H
