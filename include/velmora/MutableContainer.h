#ifndef VELMORA_MUTABLECONTAINER_H
#define VELMORA_MUTABLECONTAINER_H

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmora/DataMem.h"
#include "velmora/Iterator.h"
#include "velmora/Prefetch.h"
#include "velmora/Vector.h"

namespace vlm {

/// How a MutableContainer holds its values: by value, for every type but the
/// vectors. An unset slot of a by-value container is a slot whose value equals
/// the default.
template <typename TYPE>
struct StoredType {
  typedef TYPE Value;
  typedef TYPE ReturnedValue;
  typedef TYPE ReturnedConstValue;
  static constexpr bool isPointer = false;

  static ReturnedValue get(const Value& v) { return v; }
  static bool equal(const Value& v, const TYPE& x) { return v == x; }
  static Value clone(const TYPE& x) { return x; }
  static Value clone(TYPE&& x) { return std::move(x); }
  static void destroy(Value&) {}
  static Value defaultValue() { return TYPE(); }
  /// Whether a slot counts as unset: it holds a value equal to the default.
  static bool isDefault(const Value& v, const Value& def) { return v == def; }
};

/// Vectors are held by pointer: every stored value is a heap object of its
/// own, and one default object is shared by all unset slots, so an unset slot
/// costs one pointer and a read copies nothing.
template <typename T, typename A>
struct StoredType<std::vector<T, A> > {
  typedef std::vector<T, A> TYPE;
  typedef TYPE* Value;
  typedef TYPE& ReturnedValue;
  typedef const TYPE& ReturnedConstValue;
  static constexpr bool isPointer = true;

  static ReturnedValue get(Value v) { return *v; }
  /// A comparison of contents.
  static bool equal(Value v, const TYPE& x) { return *v == x; }
  static bool equal(const TYPE& x, Value v) { return x == *v; }
  static Value clone(const TYPE& x) { return new TYPE(x); }
  /// A fresh object that takes over x's elements; x is left empty.
  static Value clone(TYPE&& x) { return new TYPE(std::move(x)); }
  static void destroy(Value v) { delete v; }
  static Value defaultValue() { return new TYPE(); }
  /// Whether a slot counts as unset: it holds the default object itself.
  static bool isDefault(Value v, Value def) { return v == def; }
};

/// The spelling of a type in a signature text, the same under every compiler:
/// "vlm::Vector<float, 3u, double>", "std::vector<double, std::allocator<double> >".
/// The value types are named here, the property descriptors in PropertyTypes.h;
/// any other type is spelled by its run-time type name.
template <typename T>
struct TypeSpelling {
  static std::string text() { return typeid(T).name(); }
};

namespace detail {
/// Closes a template argument list; a blank keeps two closing ">" apart.
inline std::string closeTemplate(const std::string& s) {
  return !s.empty() && s[s.size() - 1] == '>' ? s + " >" : s + ">";
}
}  // namespace detail

namespace detail {
/// The map of a hash-mode container: element id to Value.
template <typename V>
using IdHashMap = std::unordered_map<unsigned int, V>;
}  // namespace detail

template <typename T>
class IteratorVect;
template <typename T>
class IteratorHash;
struct MutableContainerTestAccess;

/// One value of type TYPE for every element id, each id holding the default
/// value until something else is stored for it.
///
/// Two representations, chosen by the container itself when a non-default
/// value is stored: a queue of slots over the contiguous id range
/// minIndex..maxIndex (VECT, for dense ids), or a hash map holding only the
/// ids with a value of their own (HASH, for sparse ids). With `ratio` 0.25 a
/// store switches to HASH when fewer than a quarter of the ids of the covered
/// range (if wider than 10 ids) hold values, and back to VECT when more than
/// 0.375 of them do. Reads and resets never switch and the bounds never shrink;
/// only setAll empties the container.
///
/// The container owns its default value and every stored value; every store
/// makes a fresh copy, and a switch moves values without copying them. The id
/// UINT_MAX is the invalid element id: storing under it does nothing.
///
/// Reads cost O(1); a store O(1) amortised, plus O(range) when it switches.
/// setAll, and a walk of findAll's iterator, cost the covered range in vector
/// mode and the stored values in hash mode.
template <typename TYPE>
class MutableContainer {
 public:
  typedef typename StoredType<TYPE>::Value Value;
  typedef typename StoredType<TYPE>::ReturnedValue ReturnedValue;
  typedef typename StoredType<TYPE>::ReturnedConstValue ReturnedConstValue;

  /// Empty, vector mode, the default an empty (value-initialised) TYPE.
  MutableContainer();
  ~MutableContainer();
  MutableContainer(const MutableContainer&) = delete;
  MutableContainer& operator=(const MutableContainer&) = delete;

  /// Drops every stored value and makes a copy of `value` the default of every id.
  void setAll(const TYPE& value);
  /// Stores a copy of `value` for id i; a value equal to the default resets i.
  /// The store of ids in ascending order into a range where each holds a
  /// value of its own, the way a container is mostly filled, is made inline
  /// (see appendInOrder); any other goes to the full rule.
  [[gnu::always_inline]] void set(unsigned int i, const TYPE& value) {
    if (!appendInOrder(i, value)) setAnywhere(i, value);
  }
  /// The same, but the stored object takes over value's contents instead of
  /// copying them (still an object of its own). value is left empty when it
  /// was stored, as it was when it equals the default.
  [[gnu::always_inline]] void set(unsigned int i, TYPE&& value) {
    // appendInOrder takes nothing from value when it returns false.
    if (!appendInOrder(i, std::move(value)))
      setAnywhere(i, std::move(value));  // NOLINT(bugprone-use-after-move)
  }
  /// The value of id i, the default if it has none. For the types held by
  /// pointer a reference to the container's own object, valid until the next
  /// set or setAll.
  ReturnedConstValue get(unsigned int i) const;
  /// The same; notDefault tells whether i holds a value of its own.
  ReturnedValue get(unsigned int i, bool& notDefault) const;
  /// Asks the processor to bring id i's slot into the cache, so that a get or
  /// set of i soon after need not wait for memory: a hint for callers that
  /// know which ids come next. Changes nothing, not even the mode. Only the
  /// vector mode has slots to fetch; in hash mode it does nothing.
  void prefetch(unsigned int i) const;
  /// A new iterator, owned by the caller, over the ids whose value equals
  /// `value` (equal true) or differs from it (equal false): ascending in vector
  /// mode, in no promised order in hash mode. Ids outside the covered range are
  /// never listed. Valid until the next set, setAll or destruction.
  Iterator<unsigned int>* findAll(const TYPE& value, bool equal) const;

 private:
  friend struct MutableContainerTestAccess;
  enum State : int { VECT = 0, HASH = 1 };

  template <typename V>
  [[gnu::always_inline]] inline void store(unsigned int i, V&& value, const char* signature);
  /// set, out of line: the full rule, for every store.
  void setAnywhere(unsigned int i, const TYPE& value);
  void setAnywhere(unsigned int i, TYPE&& value);
  /// What set does for id i when i is the id right after a non-empty
  /// vector-mode range and the store does not switch the mode: a value equal
  /// to the default resets an id that has no slot, which changes nothing, and
  /// any other value takes a new slot at the end. Returns false, having
  /// changed and taken nothing, for every other store.
  template <typename V>
  [[gnu::always_inline]] inline bool appendInOrder(unsigned int i, V&& value) {
    // maxIndex below UINT_MAX - 1: the range is not empty and i is an id.
    if (state != VECT || compressing || !(maxIndex < UINT_MAX - 1) || i != maxIndex + 1)
      return false;
    if (StoredType<TYPE>::equal(defaultValue, value)) return true;
    // The density check over the bounds with i: with `ratio` at most 1/2, n
    // values over R ids with 2n >= R are never below the limit, ratio * R,
    // which spares the check in floating point for a range mostly filled.
    const bool halfFull = 2 * std::uint64_t(elementInserted) > i - minIndex && ratio <= 0.5;
    if (!halfFull && switchDue(minIndex, i, elementInserted)) return false;
    appendSlot(i, StoredType<TYPE>::clone(std::forward<V>(value)));
    return true;
  }
  /// Gives id i, the one right after the vector-mode range, the slot at its
  /// end holding `copy`, which the container then owns (destroyed if the slot
  /// cannot be made).
  [[gnu::always_inline]] inline void appendSlot(unsigned int i, Value copy) {
    try {
      vData->push_back(copy);
    } catch (...) {
      StoredType<TYPE>::destroy(copy);
      throw;
    }
    maxIndex = i;
    ++elementInserted;
  }
  void vectset(unsigned int i, Value value);
  void vecttohash();
  void hashtovect();
  /// Whether compress(min, max, nbElements) would switch the mode (or warn of
  /// an unknown one): the test that a store makes inline before calling it.
  [[gnu::always_inline]] inline bool switchDue(unsigned int min, unsigned int max,
                                               unsigned int nbElements) const;
  void compress(unsigned int min, unsigned int max, unsigned int nbElements);
  IteratorValue* findAllValues(const TYPE& value, bool equal) const;

  /// Puts v into slot i of q over min..max, growing q at either end with
  /// `fill`, and returns what the slot held before (`fill` for a new slot).
  static Value place(std::deque<Value>& q, unsigned int& min, unsigned int& max, unsigned int i,
                     Value v, const Value& fill);
  bool isUnset(const Value& v) const { return StoredType<TYPE>::isDefault(v, defaultValue); }
  /// Which result type a signature names after its template argument.
  enum SignatureResult { NO_RESULT, CONST_RESULT, RESULT };
  /// Writes the warning for a mode that is neither VECT nor HASH. Kept out of
  /// line, so that the operations stay small enough to be inlined.
  [[gnu::noinline, gnu::cold]] static void unexpectedState(const char* signature,
                                                           SignatureResult result = NO_RESULT);

  std::deque<Value>* vData;
  detail::IdHashMap<Value>* hData;
  unsigned int minIndex;
  unsigned int maxIndex;
  Value defaultValue;
  State state;
  unsigned int elementInserted;
  double ratio;
  bool compressing;
};

/// The ids of a vector-mode container whose value equals (or differs from) a
/// given value, ascending. Reads the container's queue in place.
template <typename TYPE>
class IteratorVect : public IteratorValue {
 public:
  typedef typename StoredType<TYPE>::Value Value;

  IteratorVect(const TYPE& value, bool equal, std::deque<Value>* vData, unsigned int minIndex);
  IteratorVect(const IteratorVect&) = delete;
  IteratorVect& operator=(const IteratorVect&) = delete;

  unsigned int next() override;
  bool hasNext() override;
  unsigned int nextValue(DataMem& val) override;

 private:
  bool matches() const { return StoredType<TYPE>::equal(*it, _value) == _equal; }
  void advance();

  const TYPE _value;
  bool _equal;
  unsigned int _pos;
  std::deque<Value>* vData;
  typename std::deque<Value>::const_iterator it;
};

/// The ids of a hash-mode container whose value equals (or differs from) a
/// given value, in the map's order. Reads the container's map in place.
template <typename TYPE>
class IteratorHash : public IteratorValue {
 public:
  typedef typename StoredType<TYPE>::Value Value;

  IteratorHash(const TYPE& value, bool equal, detail::IdHashMap<Value>* hData);
  IteratorHash(const IteratorHash&) = delete;
  IteratorHash& operator=(const IteratorHash&) = delete;

  unsigned int next() override;
  bool hasNext() override;
  unsigned int nextValue(DataMem& val) override;

 private:
  bool matches() const { return StoredType<TYPE>::equal(it->second, _value) == _equal; }
  void advance();

  const TYPE _value;
  bool _equal;
  detail::IdHashMap<Value>* hData;
  typename detail::IdHashMap<Value>::const_iterator it;
};

/// For tests only: reads the representation of a container and can put it into
/// a state it never reaches by itself.
struct MutableContainerTestAccess {
  /// 0 for vector mode, 1 for hash mode.
  template <typename T>
  static int mode(const MutableContainer<T>& c) {
    return c.state;
  }
  template <typename T>
  static void setMode(MutableContainer<T>& c, int state) {
    c.state = static_cast<typename MutableContainer<T>::State>(state);
  }
  template <typename T>
  static unsigned int minIndex(const MutableContainer<T>& c) {
    return c.minIndex;
  }
  template <typename T>
  static unsigned int maxIndex(const MutableContainer<T>& c) {
    return c.maxIndex;
  }
  template <typename T>
  static unsigned int elementInserted(const MutableContainer<T>& c) {
    return c.elementInserted;
  }
  template <typename T>
  static double ratio(const MutableContainer<T>& c) {
    return c.ratio;
  }
  /// The number of slots of the queue (vector mode), or -1 without a queue.
  template <typename T>
  static long slotCount(const MutableContainer<T>& c) {
    return c.vData != nullptr ? static_cast<long>(c.vData->size()) : -1L;
  }
  /// The number of map entries (hash mode), or -1 without a map.
  template <typename T>
  static long entryCount(const MutableContainer<T>& c) {
    return c.hData != nullptr ? static_cast<long>(c.hData->size()) : -1L;
  }
  /// The address of the object held for id i (pointer kinds), or null when i
  /// has no slot or entry: shows sharing and copying of objects.
  template <typename T>
  static const void* object(const MutableContainer<T>& c, unsigned int i);
  /// The address of the default object (pointer kinds).
  template <typename T>
  static const void* defaultObject(const MutableContainer<T>& c);
  /// Deletes the queue of an empty vector-mode container, so that a container
  /// put into an unknown mode can be destroyed without leaking it.
  template <typename T>
  static void dropEmptyQueue(MutableContainer<T>& c) {
    if (c.vData != nullptr && c.vData->empty()) {
      delete c.vData;
      c.vData = nullptr;
    }
  }
};

// Spellings of the types the framework stores.
template <>
struct TypeSpelling<bool> {
  static std::string text() { return "bool"; }
};
template <>
struct TypeSpelling<int> {
  static std::string text() { return "int"; }
};
template <>
struct TypeSpelling<unsigned int> {
  static std::string text() { return "unsigned int"; }
};
template <>
struct TypeSpelling<float> {
  static std::string text() { return "float"; }
};
template <>
struct TypeSpelling<double> {
  static std::string text() { return "double"; }
};
template <typename T>
struct TypeSpelling<std::allocator<T> > {
  static std::string text() {
    return detail::closeTemplate("std::allocator<" + TypeSpelling<T>::text());
  }
};
template <typename T, typename A>
struct TypeSpelling<std::vector<T, A> > {
  static std::string text() {
    return detail::closeTemplate("std::vector<" + TypeSpelling<T>::text() + ", " +
                                 TypeSpelling<A>::text());
  }
};
template <typename T, unsigned int N, typename OTYPE>
struct TypeSpelling<Vector<T, N, OTYPE> > {
  static std::string text() {
    return detail::closeTemplate("vlm::Vector<" + TypeSpelling<T>::text() + ", " +
                                 std::to_string(N) + "u, " + TypeSpelling<OTYPE>::text());
  }
};

}  // namespace vlm

#include "velmora/cxx/MutableContainer.cxx"

#endif  // VELMORA_MUTABLECONTAINER_H
