// Template bodies of vlm::DataSet; included at the end of DataSet.h.

namespace vlm {

template <typename T>
bool DataSet::get(const std::string& key, T& out) const {
  const DataType* holder = getData(key);
  if (holder == nullptr || holder->valueType() != typeid(T)) return false;
  out = *static_cast<const T*>(holder->value);
  return true;
}

template <typename T>
void DataSet::set(const std::string& key, const T& value) {
  setData(key, new TypedDataType<T>(value));
}

}  // namespace vlm
