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

/// The map of a hash-mode container: element id to Value, open addressing
/// with linear probing in one table, so that an entry costs no allocation of
/// its own. The id UINT_MAX marks a free slot and is never a key (the
/// container never stores under it). The ids live in an array of their own,
/// so that a probe reads four bytes per slot; each used slot's entry, built in
/// place beside it, repeats its id for the iterators. The table doubles when
/// it would become more than half full, and an erase shifts the following
/// entries back, so that no tombstones build up. Iteration runs in slot order.
template <typename V>
class IdHashMap {
 public:
  struct value_type {
    unsigned int first;
    V second;
  };

  template <bool CONST>
  class Iter {
   public:
    typedef typename std::conditional<CONST, const value_type, value_type>::type Entry;
    Iter() : keys(nullptr), entries(nullptr), pos(0), cap(0) {}
    Iter(const unsigned int* k, value_type* e, size_t p, size_t c)
        : keys(k), entries(e), pos(p), cap(c) {
      skipFree();
    }
    /// A mutable position converts to a constant one.
    template <bool C = CONST, typename = typename std::enable_if<C>::type>
    Iter(const Iter<false>& o) : keys(o.keys), entries(o.entries), pos(o.pos), cap(o.cap) {}

    Entry& operator*() const { return entries[pos]; }
    Entry* operator->() const { return &entries[pos]; }
    Iter& operator++() {
      ++pos;
      skipFree();
      return *this;
    }
    bool operator==(const Iter& o) const { return pos == o.pos && keys == o.keys; }
    bool operator!=(const Iter& o) const { return !(*this == o); }

   private:
    friend class IdHashMap;
    template <bool>
    friend class Iter;
    void skipFree() {
      while (pos < cap && keys[pos] == FREE) ++pos;
    }
    const unsigned int* keys;
    value_type* entries;
    size_t pos;
    size_t cap;
  };
  typedef Iter<false> iterator;
  typedef Iter<true> const_iterator;

  /// Room for `hint` entries without growing.
  explicit IdHashMap(size_t hint = 0) { allocate(capacityFor(hint)); }
  ~IdHashMap() { release(); }
  IdHashMap(const IdHashMap&) = delete;
  IdHashMap& operator=(const IdHashMap&) = delete;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  iterator begin() { return iterator(keys, entries, 0, cap); }
  iterator end() { return iterator(keys, entries, cap, cap); }
  const_iterator begin() const { return const_iterator(keys, entries, 0, cap); }
  const_iterator end() const { return const_iterator(keys, entries, cap, cap); }

  /// The entry of key, or end(); UINT_MAX is never found.
  iterator find(unsigned int key) {
    if (key == FREE) return end();
    const size_t p = slotOf(key);
    return keys[p] == key ? iterator(keys, entries, p, cap) : end();
  }
  const_iterator find(unsigned int key) const {
    if (key == FREE) return end();
    const size_t p = slotOf(key);
    return keys[p] == key ? const_iterator(keys, entries, p, cap) : end();
  }

  /// Asks the processor to bring key's home slot into the cache, for a find or
  /// an emplace soon after; changes nothing.
  void prefetch(unsigned int key) const {
    const size_t p = homeOf(key);
    prefetchLine(keys + p);
    prefetchLine(entries + p);
  }

  /// Puts (key, v) in unless key is there; the position of key's entry, and
  /// whether it is new. A growth that fails leaves the map as it was.
  std::pair<iterator, bool> emplace(unsigned int key, const V& v) {
    size_t p = slotOf(key);
    if (keys[p] == key) return std::make_pair(iterator(keys, entries, p, cap), false);
    if (2 * (count + 1) > cap) {
      grow(2 * cap);
      p = slotOf(key);
    }
    ::new (static_cast<void*>(entries + p)) value_type{key, v};
    keys[p] = key;
    ++count;
    return std::make_pair(iterator(keys, entries, p, cap), true);
  }

  /// Removes the entry at `it`; every other position may move.
  void erase(const_iterator it) {
    size_t hole = it.pos;
    entries[hole].~value_type();
    keys[hole] = FREE;
    --count;
    // Moves back every following entry of the run that its home slot allows
    // into the hole, so that every key stays reachable from its home slot.
    for (size_t j = (hole + 1) & mask();; j = (j + 1) & mask()) {
      const unsigned int k = keys[j];
      if (k == FREE) return;
      const size_t home = homeOf(k);
      // The entry at j may fill the hole unless its home lies cyclically in (hole, j].
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      ::new (static_cast<void*>(entries + hole)) value_type{k, std::move(entries[j].second)};
      keys[hole] = k;
      entries[j].~value_type();
      keys[j] = FREE;
      hole = j;
    }
  }

 private:
  static constexpr unsigned int FREE = UINT_MAX;
  static constexpr size_t MIN_CAPACITY = 8;

  static size_t capacityFor(size_t n) {
    size_t c = MIN_CAPACITY;
    while (c < 2 * n) c *= 2;
    return c;
  }
  size_t mask() const { return cap - 1; }
  /// Fibonacci hashing: the top bits of the id times 2^64 / golden ratio.
  size_t homeOf(unsigned int key) const {
    return static_cast<size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift);
  }
  /// The slot holding key, or the free slot where it would go.
  size_t slotOf(unsigned int key) const {
    size_t p = homeOf(key);
    while (keys[p] != key && keys[p] != FREE) p = (p + 1) & mask();
    return p;
  }

  void allocate(size_t c) {
    std::unique_ptr<unsigned int[]> k(new unsigned int[c]);
    entries = static_cast<value_type*>(::operator new(c * sizeof(value_type)));
    keys = k.release();
    std::fill(keys, keys + c, FREE);
    cap = c;
    count = 0;
    shift = 64;
    for (size_t b = c; b > 1; b /= 2) --shift;
  }
  void release() {
    for (size_t p = 0; p < cap; ++p)
      if (keys[p] != FREE) entries[p].~value_type();
    delete[] keys;
    ::operator delete(entries);
  }
  void grow(size_t c) {
    unsigned int* oldKeys = keys;
    value_type* oldEntries = entries;
    const size_t oldCap = cap;
    const size_t oldCount = count;
    const unsigned int oldShift = shift;
    try {
      allocate(c);
    } catch (...) {
      keys = oldKeys;
      entries = oldEntries;
      cap = oldCap;
      count = oldCount;
      shift = oldShift;
      throw;
    }
    for (size_t p = 0; p < oldCap; ++p) {
      if (oldKeys[p] == FREE) continue;
      const size_t q = slotOf(oldKeys[p]);
      ::new (static_cast<void*>(entries + q))
          value_type{oldKeys[p], std::move(oldEntries[p].second)};
      keys[q] = oldKeys[p];
      oldEntries[p].~value_type();
    }
    count = oldCount;
    delete[] oldKeys;
    ::operator delete(oldEntries);
  }

  unsigned int* keys = nullptr;
  value_type* entries = nullptr;
  size_t cap = 0;
  size_t count = 0;
  unsigned int shift = 64;
};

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
  void set(unsigned int i, const TYPE& value);
  /// The same, but the stored object takes over value's contents instead of
  /// copying them (still an object of its own). value is left empty when it
  /// was stored, as it was when it equals the default.
  void set(unsigned int i, TYPE&& value);
  /// The value of id i, the default if it has none. For the types held by
  /// pointer a reference to the container's own object, valid until the next
  /// set or setAll.
  ReturnedConstValue get(unsigned int i) const;
  /// The same; notDefault tells whether i holds a value of its own.
  ReturnedValue get(unsigned int i, bool& notDefault) const;
  /// Asks the processor to bring id i's slot into the cache, so that a get or
  /// set of i soon after need not wait for memory: a hint for callers that
  /// know which ids come next. Changes nothing, not even the mode.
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
  void store(unsigned int i, V&& value, const char* signature);
  void vectset(unsigned int i, Value value);
  void vecttohash();
  void hashtovect();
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
