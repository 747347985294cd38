// A random sequence of set / setAll / get / findAll on value containers of
// both kinds (by pointer and by value), checked against a plain map.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "velmora/MutableContainer.h"

namespace {

void check(bool ok, const char* what, unsigned int id) {
  if (ok) return;
  std::fprintf(stderr, "mismatch: %s (id %u)\n", what, id);
  std::abort();
}

// The values an id can take: value k of the palette is the vector {k} (k 0:
// the empty vector) or the number k.
std::vector<double> vectorValue(unsigned int k) {
  return k == 0 ? std::vector<double>() : std::vector<double>(k % 3 + 1, k);
}
double numberValue(unsigned int k) {
  return k;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool empty() const { return pos >= size; }
  unsigned int byte() { return pos < size ? data[pos++] : 0; }

 private:
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

// Ids mostly small and close together, sometimes far apart, sometimes the
// invalid id and its neighbours.
unsigned int readId(Input& in) {
  const unsigned int kind = in.byte();
  const unsigned int low = in.byte();
  if (kind < 160) return low % 40;
  if (kind < 230) return (kind << 8 | low) % 5000;
  if (kind < 250) return (kind << 24) | (low << 8) | in.byte();
  return UINT_MAX - low % 3;
}

struct Model {
  unsigned int defaultValue = 0;
  std::map<unsigned int, unsigned int> values;
  unsigned int at(unsigned int id) const {
    auto it = values.find(id);
    return it != values.end() ? it->second : defaultValue;
  }
};

template <typename T>
void checkAll(const vlm::MutableContainer<T>& c, const Model& model, T (*value)(unsigned int)) {
  std::set<unsigned int> listed;
  vlm::Iterator<unsigned int>* it = c.findAll(value(model.defaultValue), false);
  while (it->hasNext()) {
    const unsigned int id = it->next();
    check(listed.insert(id).second, "findAll lists an id twice", id);
  }
  delete it;
  check(listed.size() == model.values.size(), "findAll lists another number of ids", 0);
  for (const auto& entry : model.values) {
    check(listed.count(entry.first) == 1, "findAll misses an id", entry.first);
    check(c.get(entry.first) == value(entry.second), "stored value", entry.first);
  }
  check(vlm::MutableContainerTestAccess::elementInserted(c) == model.values.size(),
        "count of stored values", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  vlm::MutableContainer<std::vector<double> > vectors;
  vlm::MutableContainer<double> numbers;
  vectors.setAll(vectorValue(0));
  numbers.setAll(numberValue(0));
  Model model;
  while (!in.empty()) {
    const unsigned int op = in.byte() % 8;
    if (op < 4) {  // set
      const unsigned int id = readId(in);
      const unsigned int k = in.byte() % 6;
      // Half the stores copy the value, half move it in.
      std::vector<double> value = vectorValue(k);
      if (op % 2 == 0) {
        vectors.set(id, static_cast<const std::vector<double>&>(value));
        check(value == vectorValue(k), "copied value changed", id);
      } else {
        vectors.set(id, std::move(value));
        // Emptied when stored; kept when it was the default or the id invalid.
        const bool kept = k == model.defaultValue || id == UINT_MAX;
        check(kept ? value == vectorValue(k) : value.empty(), "moved-from value", id);
      }
      numbers.set(id, numberValue(k));
      if (id != UINT_MAX) {
        if (k == model.defaultValue)
          model.values.erase(id);
        else
          model.values[id] = k;
      }
    } else if (op == 4) {  // setAll
      model.defaultValue = in.byte() % 6;
      model.values.clear();
      vectors.setAll(vectorValue(model.defaultValue));
      numbers.setAll(numberValue(model.defaultValue));
    } else if (op < 7) {  // get
      const unsigned int id = readId(in);
      const unsigned int expected = model.at(id);
      bool notDefault = false;
      check(vectors.get(id) == vectorValue(expected), "get", id);
      check(vectors.get(id, notDefault) == vectorValue(expected), "get with flag", id);
      check(notDefault == (model.values.count(id) == 1), "notDefault", id);
      check(numbers.get(id) == numberValue(expected), "get of a number", id);
      check(numbers.get(id, notDefault) == numberValue(expected), "get of a number with flag", id);
      check(notDefault == (model.values.count(id) == 1), "notDefault of a number", id);
    } else {  // findAll
      checkAll(vectors, model, vectorValue);
      checkAll(numbers, model, numberValue);
    }
  }
  checkAll(vectors, model, vectorValue);
  checkAll(numbers, model, numberValue);
  return 0;
}
