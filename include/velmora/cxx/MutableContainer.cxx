// Template bodies of vlm::MutableContainer and its iterators; included at the
// end of MutableContainer.h.

#include <QDebug>
#include <type_traits>

namespace vlm {

namespace detail {
/// The spelling of a result type: "const T&", "T&" or "T".
template <typename R>
std::string spellResult() {
  typedef typename std::remove_reference<R>::type Referred;
  typedef typename std::remove_const<Referred>::type Bare;
  std::string text = TypeSpelling<Bare>::text();
  if (std::is_const<Referred>::value) text = "const " + text;
  if (std::is_reference<R>::value) text += "&";
  return text;
}
}  // namespace detail

// The signature texts of the warnings are spelled as GCC spells a member of a
// class template, so that the text is the same under every compiler.
template <typename TYPE>
void MutableContainer<TYPE>::unexpectedState(const char* signature, SignatureResult result) {
  std::string text = std::string(signature) + " [with TYPE = " + TypeSpelling<TYPE>::text();
  if (result == CONST_RESULT)
    text += "; ReturnedConstValue = " + detail::spellResult<ReturnedConstValue>();
  else if (result == RESULT)
    text += "; ReturnedValue = " + detail::spellResult<ReturnedValue>();
  text += "]";
  qWarning() << text.c_str() << "unexpected state value (serious bug)";
}

template <typename TYPE>
MutableContainer<TYPE>::MutableContainer()
    : vData(nullptr),
      hData(nullptr),
      minIndex(UINT_MAX),
      maxIndex(UINT_MAX),
      defaultValue(StoredType<TYPE>::defaultValue()),
      state(VECT),
      elementInserted(0),
      ratio(0.25),
      compressing(false) {
  try {
    vData = new std::deque<Value>();
  } catch (...) {
    StoredType<TYPE>::destroy(defaultValue);
    throw;
  }
}

template <typename TYPE>
MutableContainer<TYPE>::~MutableContainer() {
  if (state == VECT) {
    if (StoredType<TYPE>::isPointer) {
      for (Value& v : *vData)
        if (!isUnset(v)) StoredType<TYPE>::destroy(v);
    }
    delete vData;
    vData = nullptr;
  } else if (state == HASH) {
    for (auto& entry : *hData) StoredType<TYPE>::destroy(entry.second);
    delete hData;
    hData = nullptr;
  } else {
    unexpectedState("vlm::MutableContainer<TYPE>::~MutableContainer()");
  }
  StoredType<TYPE>::destroy(defaultValue);
}

template <typename TYPE>
void MutableContainer<TYPE>::setAll(const TYPE& value) {
  // The copy comes first: value may be the container's own default object.
  Value newDefault = StoredType<TYPE>::clone(value);
  if (state == VECT) {
    if (StoredType<TYPE>::isPointer) {
      for (Value& v : *vData)
        if (!isUnset(v)) StoredType<TYPE>::destroy(v);
    }
    vData->clear();
  } else if (state == HASH) {
    std::deque<Value>* queue = nullptr;
    try {
      queue = new std::deque<Value>();
    } catch (...) {
      StoredType<TYPE>::destroy(newDefault);
      throw;
    }
    for (auto& entry : *hData) StoredType<TYPE>::destroy(entry.second);
    delete hData;
    hData = nullptr;
    vData = queue;
  } else {
    unexpectedState("void vlm::MutableContainer<TYPE>::setAll(const TYPE&)");
    // Whoever owns the objects of an unknown mode, releasing them could free
    // them twice; the container only makes sure it has an empty queue.
    if (vData == nullptr) {
      try {
        vData = new std::deque<Value>();
      } catch (...) {
        StoredType<TYPE>::destroy(newDefault);
        throw;
      }
    }
    vData->clear();
  }
  StoredType<TYPE>::destroy(defaultValue);
  defaultValue = newDefault;
  state = VECT;
  maxIndex = UINT_MAX;
  minIndex = UINT_MAX;
  elementInserted = 0;
}

template <typename TYPE>
void MutableContainer<TYPE>::setAnywhere(unsigned int i, const TYPE& value) {
  store(i, value, "void vlm::MutableContainer<TYPE>::set(unsigned int, const TYPE&)");
}

template <typename TYPE>
void MutableContainer<TYPE>::setAnywhere(unsigned int i, TYPE&& value) {
  // Callers that pass a temporary come here without asking for it, so the
  // warning names set as the copying form does.
  store(i, std::move(value), "void vlm::MutableContainer<TYPE>::set(unsigned int, const TYPE&)");
}

// Both forms of set: V is const TYPE& or TYPE, and the heap copy is made from
// std::forward<V>(value), so that an rvalue gives its contents to the new object.
template <typename TYPE>
template <typename V>
inline void MutableContainer<TYPE>::store(unsigned int i, V&& value, const char* signature) {
  // UINT_MAX marks the bounds of an empty container and names no element.
  if (i == UINT_MAX) return;

  // The density check never changes the default, so one comparison serves both steps.
  const bool isDefault = StoredType<TYPE>::equal(defaultValue, value);
  if (!compressing && !isDefault &&
      switchDue(std::min(i, minIndex), std::max(i, maxIndex), elementInserted)) {
    compressing = true;
    try {
      compress(std::min(i, minIndex), std::max(i, maxIndex), elementInserted);
    } catch (...) {
      compressing = false;
      throw;
    }
    compressing = false;
  }

  if (isDefault) {
    if (state == VECT) {
      if (minIndex <= i && i <= maxIndex) {
        Value& slot = (*vData)[i - minIndex];
        if (!isUnset(slot)) {
          Value old = slot;
          slot = defaultValue;
          StoredType<TYPE>::destroy(old);
          --elementInserted;
        }
      }
    } else if (state == HASH) {
      auto it = hData->find(i);
      if (it != hData->end()) {
        StoredType<TYPE>::destroy(it->second);
        hData->erase(it);
        --elementInserted;
      }
    } else {
      unexpectedState(signature);
    }
    return;
  }

  if (state == VECT) {
    Value copy = StoredType<TYPE>::clone(std::forward<V>(value));
    // Ids stored in order, the common case, add one slot at the end: a new
    // value, never the replacement of one.
    if (maxIndex != UINT_MAX && i == maxIndex + 1) {
      appendSlot(i, copy);
      return;
    }
    try {
      vectset(i, copy);
    } catch (...) {
      StoredType<TYPE>::destroy(copy);
      throw;
    }
  } else if (state == HASH) {
    Value copy = StoredType<TYPE>::clone(std::forward<V>(value));
    std::pair<typename detail::IdHashMap<Value>::iterator, bool> placed;
    try {
      placed = hData->emplace(i, copy);
    } catch (...) {
      StoredType<TYPE>::destroy(copy);
      throw;
    }
    if (placed.second) {
      ++elementInserted;
    } else {
      StoredType<TYPE>::destroy(placed.first->second);
      placed.first->second = copy;
    }
    maxIndex = std::max(maxIndex, i);
    minIndex = std::min(minIndex, i);
  } else {
    unexpectedState(signature);
  }
}

template <typename TYPE>
typename MutableContainer<TYPE>::Value MutableContainer<TYPE>::place(std::deque<Value>& q,
                                                                     unsigned int& min,
                                                                     unsigned int& max,
                                                                     unsigned int i, Value v,
                                                                     const Value& fill) {
  if (min == UINT_MAX) {
    q.push_back(v);
    min = max = i;
    return fill;
  }
  // Growing at either end of a queue either succeeds or leaves it as it was.
  // Ids stored in order grow it by one slot at a time, the cheapest way: the
  // new last slot is v itself, no slot is looked up.
  if (max < i) {
    if (i - max == 1) {
      q.push_back(v);
      max = i;
      return fill;
    }
    q.insert(q.end(), i - max, fill);
    max = i;
  }
  if (i < min) {
    if (min - i == 1)
      q.push_front(fill);
    else
      q.insert(q.begin(), min - i, fill);
    min = i;
  }
  Value& slot = q[i - min];
  Value old = slot;
  slot = v;
  return old;
}

template <typename TYPE>
void MutableContainer<TYPE>::vectset(unsigned int i, Value value) {
  Value old = place(*vData, minIndex, maxIndex, i, value, defaultValue);
  if (isUnset(old))
    ++elementInserted;
  else
    StoredType<TYPE>::destroy(old);
}

template <typename TYPE>
void MutableContainer<TYPE>::vecttohash() {
  // Built aside, so that a failed allocation leaves the vector mode intact.
  std::unique_ptr<detail::IdHashMap<Value> > map(new detail::IdHashMap<Value>(elementInserted));
  unsigned int newMinIndex = UINT_MAX;
  unsigned int newMaxIndex = 0;
  unsigned int count = 0;
  if (minIndex != UINT_MAX) {
    unsigned int id = minIndex;
    for (auto it = vData->begin(); it != vData->end(); ++it, ++id) {
      if (isUnset(*it)) continue;
      map->emplace(id, *it);
      newMaxIndex = std::max(newMaxIndex, id);
      newMinIndex = std::min(newMinIndex, id);
      ++count;
    }
  }
  delete vData;
  vData = nullptr;
  hData = map.release();
  maxIndex = newMaxIndex;
  minIndex = newMinIndex;
  elementInserted = count;
  state = HASH;
}

template <typename TYPE>
void MutableContainer<TYPE>::hashtovect() {
  // The same queue as placing the entries one by one would grow, made at its
  // final size at once. The map's order scatters the ids over the queue, so
  // each slot is fetched from memory a few entries before it is written.
  std::unique_ptr<std::deque<Value> > queue(new std::deque<Value>());
  unsigned int newMinIndex = UINT_MAX;
  unsigned int newMaxIndex = UINT_MAX;
  if (!hData->empty()) {
    newMaxIndex = 0;
    for (const auto& entry : *hData) {
      newMinIndex = std::min(newMinIndex, entry.first);
      newMaxIndex = std::max(newMaxIndex, entry.first);
    }
    queue->assign(static_cast<size_t>(newMaxIndex - newMinIndex) + 1, defaultValue);
    constexpr int AHEAD = 16;
    auto ahead = hData->begin();
    for (int k = 0; k < AHEAD && ahead != hData->end(); ++k) ++ahead;
    for (const auto& entry : *hData) {
      if (ahead != hData->end()) {
        detail::prefetchLine(&(*queue)[ahead->first - newMinIndex]);
        ++ahead;
      }
      (*queue)[entry.first - newMinIndex] = entry.second;
    }
  }
  const unsigned int count = static_cast<unsigned int>(hData->size());
  delete hData;
  hData = nullptr;
  vData = queue.release();
  minIndex = newMinIndex;
  maxIndex = newMaxIndex;
  elementInserted = count;
  state = VECT;
}

template <typename TYPE>
inline bool MutableContainer<TYPE>::switchDue(unsigned int min, unsigned int max,
                                              unsigned int nbElements) const {
  if (max == UINT_MAX || max - min < 10) return false;
  const double limitValue = ratio * (static_cast<double>(max) - static_cast<double>(min) + 1.0);
  if (state == VECT) return nbElements < limitValue;
  if (state == HASH) return nbElements > limitValue * 1.5;
  // compress tells of the unknown mode.
  return true;
}

template <typename TYPE>
void MutableContainer<TYPE>::compress(unsigned int min, unsigned int max, unsigned int nbElements) {
  if (max == UINT_MAX || max - min < 10) return;
  const double limitValue = ratio * (static_cast<double>(max) - static_cast<double>(min) + 1.0);
  if (state == VECT) {
    if (nbElements < limitValue) vecttohash();
  } else if (state == HASH) {
    if (nbElements > limitValue * 1.5) hashtovect();
  } else {
    unexpectedState(
        "void vlm::MutableContainer<TYPE>::compress(unsigned int, unsigned int, "
        "unsigned int)");
  }
}

template <typename TYPE>
void MutableContainer<TYPE>::prefetch(unsigned int i) const {
  // As get: an empty container has no slot to fetch.
  if (maxIndex == UINT_MAX) return;
  if (state == VECT) {
    if (minIndex <= i && i <= maxIndex) detail::prefetchLine(&(*vData)[i - minIndex]);
  }
  // In hash mode the place of a value is known only by looking it up, which
  // is what the hint would spare: nothing is fetched.
}

template <typename TYPE>
typename MutableContainer<TYPE>::ReturnedConstValue MutableContainer<TYPE>::get(
    unsigned int i) const {
  if (maxIndex == UINT_MAX) return StoredType<TYPE>::get(defaultValue);
  if (state == VECT) {
    if (i < minIndex || i > maxIndex) return StoredType<TYPE>::get(defaultValue);
    return StoredType<TYPE>::get((*vData)[i - minIndex]);
  }
  if (state == HASH) {
    auto it = hData->find(i);
    return StoredType<TYPE>::get(it != hData->end() ? it->second : defaultValue);
  }
  unexpectedState(
      "vlm::MutableContainer<TYPE>::ReturnedConstValue vlm::MutableContainer<TYPE>::get("
      "unsigned int) const",
      CONST_RESULT);
  return StoredType<TYPE>::get(defaultValue);
}

template <typename TYPE>
typename MutableContainer<TYPE>::ReturnedValue MutableContainer<TYPE>::get(unsigned int i,
                                                                           bool& notDefault) const {
  notDefault = false;
  if (maxIndex == UINT_MAX) return StoredType<TYPE>::get(defaultValue);
  if (state == VECT) {
    if (i < minIndex || i > maxIndex) return StoredType<TYPE>::get(defaultValue);
    const Value& slot = (*vData)[i - minIndex];
    notDefault = !isUnset(slot);
    return StoredType<TYPE>::get(slot);
  }
  if (state == HASH) {
    auto it = hData->find(i);
    if (it == hData->end()) return StoredType<TYPE>::get(defaultValue);
    notDefault = true;
    return StoredType<TYPE>::get(it->second);
  }
  unexpectedState(
      "vlm::MutableContainer<TYPE>::ReturnedValue vlm::MutableContainer<TYPE>::get("
      "unsigned int, bool&) const",
      RESULT);
  return StoredType<TYPE>::get(defaultValue);
}

template <typename TYPE>
Iterator<unsigned int>* MutableContainer<TYPE>::findAll(const TYPE& value, bool equal) const {
  return findAllValues(value, equal);
}

template <typename TYPE>
IteratorValue* MutableContainer<TYPE>::findAllValues(const TYPE& value, bool equal) const {
  if (state == VECT) return new IteratorVect<TYPE>(value, equal, vData, minIndex);
  if (state == HASH) return new IteratorHash<TYPE>(value, equal, hData);
  unexpectedState(
      "vlm::IteratorValue* vlm::MutableContainer<TYPE>::findAllValues(const TYPE&, bool) "
      "const");
  return nullptr;
}

template <typename TYPE>
IteratorVect<TYPE>::IteratorVect(const TYPE& value, bool equal, std::deque<Value>* vData,
                                 unsigned int minIndex)
    : _value(value), _equal(equal), _pos(minIndex), vData(vData), it(vData->begin()) {
  while (it != vData->end() && !matches()) {
    ++it;
    ++_pos;
  }
}

template <typename TYPE>
void IteratorVect<TYPE>::advance() {
  do {
    ++it;
    ++_pos;
  } while (it != vData->end() && !matches());
}

template <typename TYPE>
bool IteratorVect<TYPE>::hasNext() {
  return _pos != UINT_MAX && it != vData->end();
}

template <typename TYPE>
unsigned int IteratorVect<TYPE>::next() {
  const unsigned int id = _pos;
  advance();
  return id;
}

template <typename TYPE>
unsigned int IteratorVect<TYPE>::nextValue(DataMem& val) {
  static_cast<TypedValueContainer<TYPE>&>(val).value = StoredType<TYPE>::get(*it);
  return next();
}

template <typename TYPE>
IteratorHash<TYPE>::IteratorHash(const TYPE& value, bool equal, detail::IdHashMap<Value>* hData)
    : _value(value), _equal(equal), hData(hData), it(hData->begin()) {
  while (it != hData->end() && !matches()) ++it;
}

template <typename TYPE>
void IteratorHash<TYPE>::advance() {
  do {
    ++it;
  } while (it != hData->end() && !matches());
}

template <typename TYPE>
bool IteratorHash<TYPE>::hasNext() {
  return it != hData->end();
}

template <typename TYPE>
unsigned int IteratorHash<TYPE>::next() {
  const unsigned int id = it->first;
  advance();
  return id;
}

template <typename TYPE>
unsigned int IteratorHash<TYPE>::nextValue(DataMem& val) {
  static_cast<TypedValueContainer<TYPE>&>(val).value = StoredType<TYPE>::get(it->second);
  return next();
}

template <typename T>
const void* MutableContainerTestAccess::object(const MutableContainer<T>& c, unsigned int i) {
  static_assert(StoredType<T>::isPointer, "only the pointer kinds hold objects");
  if (c.state == MutableContainer<T>::VECT) {
    if (c.minIndex == UINT_MAX || i < c.minIndex || i > c.maxIndex) return nullptr;
    return (*c.vData)[i - c.minIndex];
  }
  if (c.state == MutableContainer<T>::HASH) {
    auto it = c.hData->find(i);
    return it != c.hData->end() ? it->second : nullptr;
  }
  return nullptr;
}

template <typename T>
const void* MutableContainerTestAccess::defaultObject(const MutableContainer<T>& c) {
  static_assert(StoredType<T>::isPointer, "only the pointer kinds hold objects");
  return c.defaultValue;
}

}  // namespace vlm
