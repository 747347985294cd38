// The dual-mode value container: mode switches and bounds at the thresholds,
// reads, listing, and the ownership of stored values.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ContainerTestValues.h"
#include "velmora/DataMem.h"
#include "velmora/MutableContainer.h"

namespace {

using storage_test::Access;
using storage_test::HASH;
using storage_test::Values;
using storage_test::VECT;

const unsigned int NONE = UINT_MAX;

// One step of a scenario: store value 'd', 'v', 'w' or 'x' for id, or make it
// the default of every id.
struct Op {
  bool all;
  unsigned int id;
  char value;
};
Op set(unsigned int id, char value) {
  return Op{false, id, value};
}
Op setAll(char value) {
  return Op{true, 0, value};
}
std::vector<Op> setRange(unsigned int first, unsigned int last, char value) {
  std::vector<Op> ops;
  if (first <= last) {
    for (unsigned int i = first; i <= last; ++i) ops.push_back(set(i, value));
  } else {
    for (unsigned int i = first + 1; i-- > last;) ops.push_back(set(i, value));
  }
  return ops;
}
std::vector<Op> concat(std::initializer_list<std::vector<Op> > parts) {
  std::vector<Op> ops;
  for (const std::vector<Op>& p : parts) ops.insert(ops.end(), p.begin(), p.end());
  return ops;
}

struct Scenario {
  const char* name;
  std::vector<Op> ops;
  int mode;
  unsigned int minIndex, maxIndex, elementInserted;
  long slotCount;  // -1: no queue
};

// Thresholds with ratio 0.25: a range of more than 10 ids is sparse below a
// quarter of it, dense above 0.375 of it.
std::vector<Scenario> scenarios() {
  return {
      {"FirstStore", {set(5, 'v')}, VECT, 5, 5, 1, 1},
      {"DefaultIntoEmpty", {set(5, 'd')}, VECT, NONE, NONE, 0, 0},
      {"ResetKeepsBounds", {set(5, 'v'), set(9, 'w'), set(9, 'd')}, VECT, 5, 9, 1, 5},
      {"StoreAgainKeepsCount", {set(3, 'v'), set(3, 'v'), set(3, 'w')}, VECT, 3, 3, 1, 1},
      {"GrowsAtTheFront", {set(50, 'v'), set(45, 'w'), set(41, 'x')}, VECT, 41, 50, 3, 10},
      {"TenIdsStayVector", {set(0, 'v'), set(9, 'w')}, VECT, 0, 9, 2, 10},
      {"ElevenIdsGoSparse", {set(0, 'v'), set(10, 'w')}, HASH, 0, 10, 2, -1},
      // 12 ids: a limit of 3, and 3 values are not below it.
      {"QuarterExactlyStaysVector",
       {set(0, 'v'), set(1, 'v'), set(2, 'v'), set(11, 'w')},
       VECT,
       0,
       11,
       4,
       12},
      // 16 ids: the upper threshold is 6, and 6 values are not above it.
      {"UpperThresholdExactlyStaysHash",
       concat({{set(0, 'v'), set(15, 'v')}, setRange(1, 4, 'w'), {set(7, 'x')}}), HASH, 0, 15, 7,
       -1},
      {"AboveUpperThresholdGoesVector",
       concat({{set(0, 'v'), set(15, 'v')}, setRange(1, 4, 'w'), {set(7, 'x'), set(8, 'x')}}), VECT,
       0, 15, 8, 16},
      {"FarApart", {set(0, 'v'), set(100, 'w')}, HASH, 0, 100, 2, -1},
      {"AscendingStaysVector", setRange(0, 199, 'v'), VECT, 0, 199, 200, 200},
      {"DescendingStaysVector", setRange(199, 0, 'w'), VECT, 0, 199, 200, 200},
      {"ReplaceInHash", {set(0, 'v'), set(100, 'v'), set(100, 'w')}, HASH, 0, 100, 2, -1},
      {"DenseAbove0375",
       concat({{set(0, 'v'), set(100, 'v')}, setRange(1, 36, 'w'), {set(50, 'x')}}), VECT, 0, 100,
       39, 101},
      {"StillSparseAt37",
       concat({{set(0, 'v'), set(100, 'v')}, setRange(1, 35, 'w'), {set(50, 'x')}}), HASH, 0, 100,
       38, -1},
      {"EmptiedHashKeepsBounds",
       {set(0, 'v'), set(100, 'v'), set(0, 'd'), set(100, 'd')},
       HASH,
       0,
       100,
       0,
       -1},
      {"EmptiedHashStaysSparse",
       {set(0, 'v'), set(100, 'v'), set(0, 'd'), set(100, 'd'), set(5000, 'x')},
       HASH,
       0,
       5000,
       1,
       -1},
      {"EmptiedVector", concat({setRange(0, 99, 'v'), setRange(0, 99, 'd')}), VECT, 0, 99, 0, 100},
      {"EmptiedVectorGoesSparse",
       concat({setRange(0, 99, 'v'), setRange(0, 99, 'd'), {set(50, 'x')}}), HASH, 50, 50, 1, -1},
      {"SetAllInHash",
       {set(0, 'v'), set(100, 'w'), setAll('x'), set(3, 'x')},
       VECT,
       NONE,
       NONE,
       0,
       0},
      {"SetAllInVector", {set(1, 'v'), set(2, 'w'), setAll('v'), set(4, 'd')}, VECT, 4, 4, 1, 1},
      {"AppendAfterAResetLastSlot", concat({setRange(0, 9, 'v'), {set(9, 'd'), set(10, 'w')}}),
       VECT, 0, 10, 10, 11},
      {"AppendToAnEmptiedVectorGoesSparse",
       concat({setRange(0, 99, 'v'), setRange(0, 99, 'd'), {set(100, 'x')}}), HASH, 100, 100, 1,
       -1},
      // Stores in ascending order, each at the id after the range, with
      // the density check still made: past a reset, a range thinned below
      // half (but not below a quarter), a default, the last valid id.
      {"AppendsPastAnIdLeftAtTheDefault",
       concat({setRange(0, 9, 'v'), {set(10, 'd')}, setRange(11, 40, 'w')}), VECT, 0, 40, 40, 41},
      {"AppendToAThinnedRangeStaysVector",
       concat({setRange(0, 19, 'v'), setRange(0, 11, 'd'), {set(20, 'w')}}), VECT, 0, 20, 9, 21},
      {"AppendToARangeBelowAQuarterGoesSparse",
       concat({setRange(0, 19, 'v'), setRange(0, 15, 'd'), {set(20, 'w')}}), HASH, 16, 20, 5, -1},
      {"DefaultAfterTheRangeChangesNothing", concat({setRange(0, 11, 'v'), {set(12, 'd')}}), VECT,
       0, 11, 12, 12},
      {"InvalidIdAfterTheLastIdIgnored",
       {set(UINT_MAX - 1, 'v'), set(UINT_MAX, 'w')},
       VECT,
       UINT_MAX - 1,
       UINT_MAX - 1,
       1,
       1},
      {"InvalidIdIgnored", {set(UINT_MAX, 'v')}, VECT, NONE, NONE, 0, 0},
      {"InvalidIdThenStore", {set(UINT_MAX, 'v'), set(5, 'w')}, VECT, 5, 5, 1, 1},
  };
}

template <typename T>
class ContainerTest : public ::testing::Test {
 protected:
  typedef Values<T> V;
  static T value(char c) {
    switch (c) {
      case 'v':
        return V::v();
      case 'w':
        return V::w();
      case 'x':
        return V::x();
      default:
        return V::d();
    }
  }
  ContainerTest() { c.setAll(V::d()); }

  // Stores ids in vector mode, then switches to hash mode by one far store.
  void makeHash() {
    c.set(0, V::v());
    c.set(100, V::w());
    c.set(50, V::v());
    ASSERT_EQ(Access::mode(c), HASH);
  }

  vlm::MutableContainer<T> c;
};

typedef ::testing::Types<std::vector<vlm::Coord>, std::vector<double>, double, int, vlm::Coord>
    StoredTypes;
TYPED_TEST_SUITE(ContainerTest, StoredTypes, storage_test::TypeNames);

std::vector<unsigned int> drain(vlm::Iterator<unsigned int>* it, bool sorted) {
  std::vector<unsigned int> ids;
  while (it->hasNext()) ids.push_back(it->next());
  delete it;
  if (sorted) std::sort(ids.begin(), ids.end());
  return ids;
}

TYPED_TEST(ContainerTest, ScenariosEndInTheirModeWithTheirValues) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    vlm::MutableContainer<TypeParam> c;
    c.setAll(this->value('d'));
    char def = 'd';
    std::map<unsigned int, char> model;
    for (const Op& op : s.ops) {
      if (op.all) {
        c.setAll(this->value(op.value));
        def = op.value;
        model.clear();
      } else {
        c.set(op.id, this->value(op.value));
        if (op.id == UINT_MAX || op.value == def)
          model.erase(op.id);
        else
          model[op.id] = op.value;
      }
    }
    // A prefetch hint, anywhere in or out of the covered range, changes nothing.
    for (unsigned int id : {0u, 1u, 100u, 205u, 1000000u, UINT_MAX - 1, UINT_MAX}) c.prefetch(id);
    EXPECT_EQ(Access::mode(c), s.mode);
    EXPECT_EQ(Access::minIndex(c), s.minIndex);
    EXPECT_EQ(Access::maxIndex(c), s.maxIndex);
    EXPECT_EQ(Access::elementInserted(c), s.elementInserted);
    EXPECT_EQ(Access::slotCount(c), s.slotCount);
    EXPECT_EQ(Access::entryCount(c), s.mode == HASH ? static_cast<long>(s.elementInserted) : -1L);
    EXPECT_EQ(Access::ratio(c), 0.25);

    std::vector<unsigned int> probes = {UINT_MAX, UINT_MAX - 1};
    for (unsigned int i = 0; i <= 210; ++i) probes.push_back(i);
    for (const auto& entry : model) probes.push_back(entry.first);
    for (unsigned int id : probes) {
      auto it = model.find(id);
      const char expected = it != model.end() ? it->second : def;
      bool notDefault = !(it != model.end());
      EXPECT_TRUE(c.get(id) == this->value(expected)) << "id " << id;
      EXPECT_TRUE(c.get(id, notDefault) == this->value(expected)) << "id " << id;
      EXPECT_EQ(notDefault, it != model.end()) << "id " << id;
    }
    std::vector<unsigned int> stored;
    stored.reserve(model.size());
    for (const auto& entry : model) stored.push_back(entry.first);
    EXPECT_EQ(drain(c.findAll(this->value(def), false), true), stored);
  }
}

TYPED_TEST(ContainerTest, FreshContainerHoldsOnlyTheDefault) {
  bool notDefault = true;
  EXPECT_TRUE(this->c.get(0, notDefault) == TestFixture::V::d());
  EXPECT_FALSE(notDefault);
  vlm::Iterator<unsigned int>* it = this->c.findAll(TestFixture::V::d(), false);
  EXPECT_FALSE(it->hasNext());
  delete it;
  // Before the owner installs its default, the default is an empty value.
  vlm::MutableContainer<TypeParam> bare;
  EXPECT_TRUE(bare.get(3) == TypeParam());
}

TYPED_TEST(ContainerTest, VectorModeListsAscendingComparingContents) {
  typedef typename TestFixture::V V;
  this->c.set(7, V::w());
  this->c.set(3, V::v());
  ASSERT_EQ(Access::mode(this->c), VECT);
  EXPECT_EQ(drain(this->c.findAll(V::d(), false), false), (std::vector<unsigned int>{3, 7}));
  // The unset slots 4 to 6 hold the default, whose contents differ from v.
  EXPECT_EQ(drain(this->c.findAll(V::v(), false), false), (std::vector<unsigned int>{4, 5, 6, 7}));
  EXPECT_EQ(drain(this->c.findAll(V::v(), true), false), (std::vector<unsigned int>{3}));
  EXPECT_EQ(drain(this->c.findAll(V::d(), true), false), (std::vector<unsigned int>{4, 5, 6}));
  EXPECT_EQ(drain(this->c.findAll(V::x(), true), false), (std::vector<unsigned int>{}));
}

TYPED_TEST(ContainerTest, HashModeListsEveryMatchOnce) {
  typedef typename TestFixture::V V;
  this->makeHash();
  EXPECT_EQ(drain(this->c.findAll(V::d(), false), true), (std::vector<unsigned int>{0, 50, 100}));
  EXPECT_EQ(drain(this->c.findAll(V::v(), true), true), (std::vector<unsigned int>{0, 50}));
  EXPECT_EQ(drain(this->c.findAll(V::w(), false), true), (std::vector<unsigned int>{0, 50}));
  EXPECT_EQ(drain(this->c.findAll(V::x(), true), true), (std::vector<unsigned int>{}));
}

TYPED_TEST(ContainerTest, NextValueHandsOutTheValueOfTheIdItYields) {
  typedef typename TestFixture::V V;
  for (bool hash : {false, true}) {
    SCOPED_TRACE(hash ? "hash" : "vector");
    vlm::MutableContainer<TypeParam> c;
    c.setAll(V::d());
    c.set(2, V::v());
    c.set(4, V::w());
    c.set(5, V::x());
    if (hash) c.set(1000, V::v());
    ASSERT_EQ(Access::mode(c), hash ? HASH : VECT);
    const std::vector<unsigned int> ids = drain(c.findAll(V::d(), false), false);
    std::unique_ptr<vlm::DataMem> holder(new vlm::TypedValueContainer<TypeParam>());
    vlm::Iterator<unsigned int>* it = c.findAll(V::d(), false);
    auto* values = static_cast<vlm::IteratorValue*>(it);
    std::vector<unsigned int> seen;
    while (values->hasNext()) {
      const unsigned int id = values->nextValue(*holder);
      seen.push_back(id);
      EXPECT_TRUE(static_cast<vlm::TypedValueContainer<TypeParam>&>(*holder).value == c.get(id))
          << "id " << id;
    }
    delete it;
    EXPECT_EQ(seen, ids);
    EXPECT_EQ(seen.size(), hash ? 4u : 3u);
  }
}

TYPED_TEST(ContainerTest, EveryStoredValueSurvivesBothSwitches) {
  typedef typename TestFixture::V V;
  // Sparse stores end in hash mode, a dense fill brings vector mode back.
  for (unsigned int i = 0; i < 1000; i += 97) this->c.set(i, (i / 97) % 2 ? V::v() : V::w());
  ASSERT_EQ(Access::mode(this->c), HASH);
  for (unsigned int i = 1; i < 1000; i += 2) this->c.set(i, V::x());
  ASSERT_EQ(Access::mode(this->c), VECT);
  for (unsigned int i = 0; i < 1000; ++i) {
    const TypeParam expected =
        i % 2 ? V::x() : (i % 97 ? V::d() : ((i / 97) % 2 ? V::v() : V::w()));
    EXPECT_TRUE(this->c.get(i) == expected) << "id " << i;
  }
}

// Ownership: the pointer kinds keep one heap object per stored id.
template <typename T>
class ContainerOwnershipTest : public ContainerTest<T> {
 protected:
  const void* object(unsigned int i) const { return Access::object(this->c, i); }
  const void* defaultObject() const { return Access::defaultObject(this->c); }
};

typedef ::testing::Types<std::vector<vlm::Coord>, std::vector<double> > VectorTypes;
TYPED_TEST_SUITE(ContainerOwnershipTest, VectorTypes, storage_test::TypeNames);

TYPED_TEST(ContainerOwnershipTest, EveryStoreMakesAFreshCopyAndOnlyTheDefaultIsShared) {
  typedef typename TestFixture::V V;
  const TypeParam v = V::v();
  this->c.set(1, v);
  this->c.set(3, v);
  EXPECT_NE(this->object(1), this->object(3));
  EXPECT_NE(this->object(1), static_cast<const void*>(&v));
  EXPECT_NE(this->object(1), this->defaultObject());
  EXPECT_EQ(this->object(2), this->defaultObject());
  // Reads hand out the container's own objects.
  EXPECT_EQ(static_cast<const void*>(&this->c.get(1)), this->object(1));
  EXPECT_EQ(static_cast<const void*>(&this->c.get(2)), this->defaultObject());
  EXPECT_EQ(static_cast<const void*>(&this->c.get(500)), this->defaultObject());
  bool notDefault = false;
  EXPECT_EQ(static_cast<const void*>(&this->c.get(3, notDefault)), this->object(3));

  const void* before = this->object(3);
  this->c.set(3, v);
  EXPECT_NE(this->object(3), before);
  EXPECT_EQ(Access::elementInserted(this->c), 2u);
}

TYPED_TEST(ContainerOwnershipTest, SwitchesMoveObjectsWithoutCopying) {
  typedef typename TestFixture::V V;
  std::vector<const void*> objects;
  for (unsigned int i = 0; i < 10; ++i) {
    this->c.set(i, V::v());
    objects.push_back(this->object(i));
  }
  this->c.set(100, V::w());
  ASSERT_EQ(Access::mode(this->c), HASH);
  for (unsigned int i = 0; i < 10; ++i) EXPECT_EQ(this->object(i), objects[i]) << "id " << i;
  for (unsigned int i = 10; i < 40; ++i) this->c.set(i, V::w());
  ASSERT_EQ(Access::mode(this->c), VECT);
  for (unsigned int i = 0; i < 10; ++i) EXPECT_EQ(this->object(i), objects[i]) << "id " << i;
  EXPECT_EQ(this->object(50), this->defaultObject());
}

TYPED_TEST(ContainerOwnershipTest, ValuesReadFromTheContainerCanBeStoredBack) {
  typedef typename TestFixture::V V;
  for (bool hash : {false, true}) {
    SCOPED_TRACE(hash ? "hash" : "vector");
    vlm::MutableContainer<TypeParam> c;
    c.setAll(V::d());
    c.set(3, V::v());
    if (hash) c.set(1000, V::w());
    c.set(8, c.get(3));  // an own object as the source of a store
    c.set(3, c.get(3));  // replacing an object by a copy of itself
    EXPECT_TRUE(c.get(8) == V::v());
    EXPECT_TRUE(c.get(3) == V::v());
    c.setAll(c.get(7));  // the default object itself as the new default
    EXPECT_TRUE(c.get(3) == V::d());
    EXPECT_TRUE(c.get(7) == V::d());
  }
}

TYPED_TEST(ContainerOwnershipTest, AMovedInValueBecomesAFreshObjectOwningItsElements) {
  typedef typename TestFixture::V V;
  for (bool hash : {false, true}) {
    SCOPED_TRACE(hash ? "hash" : "vector");
    vlm::MutableContainer<TypeParam> c;
    c.setAll(V::d());
    c.set(3, V::v());
    if (hash) c.set(1000, V::w());
    ASSERT_EQ(Access::mode(c), hash ? HASH : VECT);
    for (unsigned int id : {3u, 5u}) {  // a replacement and a new id
      SCOPED_TRACE(id);
      TypeParam w = V::w();
      const void* elements = w.data();
      c.set(id, std::move(w));
      EXPECT_TRUE(c.get(id) == V::w());
      // The stored object took over the elements instead of copying them,
      // and is an object of its own.
      EXPECT_EQ(static_cast<const void*>(c.get(id).data()), elements);
      EXPECT_NE(Access::object(c, id), static_cast<const void*>(&w));
      EXPECT_NE(Access::object(c, id), Access::defaultObject(c));
      EXPECT_TRUE(w.empty());
      w = V::v();  // the moved-from vector is still usable
      EXPECT_TRUE(w == V::v());
    }
    EXPECT_EQ(Access::elementInserted(c), hash ? 3u : 2u);

    // A moved-in default resets the id and is left as it was.
    TypeParam d = V::d();
    c.set(3, std::move(d));
    bool notDefault = true;
    EXPECT_TRUE(c.get(3, notDefault) == V::d());
    EXPECT_FALSE(notDefault);
    // NOLINTNEXTLINE(bugprone-use-after-move): a moved-in default is left as it was
    EXPECT_TRUE(d == V::d());
    EXPECT_EQ(Access::elementInserted(c), hash ? 2u : 1u);
  }
}

// Hash mode through many growths of its map and erasures in every order:
// the container must agree with a plain map after every step.
TYPED_TEST(ContainerTest, HashModeAgreesWithAMapThroughGrowthAndErasure) {
  typedef typename TestFixture::V V;
  const TypeParam values[] = {V::v(), V::w(), V::x()};
  vlm::MutableContainer<TypeParam> c;
  c.setAll(V::d());
  std::map<unsigned int, int> model;
  auto store = [&](unsigned int id, int k) {
    if (k < 0) {
      c.set(id, V::d());
      model.erase(id);
    } else {
      c.set(id, values[k]);
      model[id] = k;
    }
  };
  auto agrees = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(Access::mode(c), HASH);
    ASSERT_EQ(Access::elementInserted(c), model.size());
    ASSERT_EQ(Access::entryCount(c), static_cast<long>(model.size()));
    for (const auto& entry : model)
      ASSERT_TRUE(c.get(entry.first) == values[entry.second]) << "id " << entry.first;
    std::vector<unsigned int> stored;
    stored.reserve(model.size());
    for (const auto& entry : model) stored.push_back(entry.first);
    ASSERT_EQ(drain(c.findAll(V::d(), false), true), stored);
    for (unsigned int id = 0; id < 5000; id += 7) {
      bool notDefault = false;
      c.get(id, notDefault);
      ASSERT_EQ(notDefault, model.count(id) == 1) << "id " << id;
    }
  };
  store(0, 0);
  store(50000000, 1);  // a wide range keeps the container sparse
  // Runs of neighbouring ids, multiples of a power of two and scattered ids,
  // so that entries crowd together in the table.
  unsigned int scattered = 12345;
  for (unsigned int i = 0; i < 3000; ++i) {
    store(1000 + i, i % 3);
    store(i << 12, (i + 1) % 3);
    scattered = scattered * 1103515245u + 12345u;
    store(scattered % 50000000u, (i + 2) % 3);
  }
  agrees("filled");
  // Erase every other entry, from the back, then store some again.
  std::vector<unsigned int> ids;
  ids.reserve(model.size());
  for (const auto& entry : model) ids.push_back(entry.first);
  for (size_t k = ids.size(); k-- > 0;)
    if (k % 2 == 0) store(ids[k], -1);
  agrees("half erased");
  for (size_t k = 0; k < ids.size(); k += 4) store(ids[k], 2);
  agrees("some stored again");
  for (unsigned int id : ids) store(id, -1);
  store(0, -1);
  store(50000000, -1);
  agrees("emptied");
  store(777, 1);
  agrees("one again");
}

TEST(ContainerEqualityTest, TheValueEqualityDecidesWhatIsStored) {
  using vlm::Coord;
  vlm::MutableContainer<std::vector<Coord> > points;
  points.setAll({Coord(0, 0, 0)});
  points.set(4, {Coord(0.0003f, 0, 0)});  // the default, within the tolerance
  EXPECT_EQ(Access::elementInserted(points), 0u);
  EXPECT_EQ(Access::maxIndex(points), UINT_MAX);
  points.set(4, {Coord(0.0004f, 0, 0)});
  points.set(5, {});
  points.set(6, {Coord(0, 0, 0), Coord(0, 0, 0)});
  EXPECT_EQ(Access::elementInserted(points), 3u);
  EXPECT_EQ(points.get(4), (std::vector<Coord>{Coord(0.0004f, 0, 0)}));

  vlm::MutableContainer<std::vector<double> > doubles;
  doubles.setAll({0.5});
  doubles.set(4, {0.5 + 1e-12});  // exact equality: any difference is stored
  EXPECT_EQ(Access::elementInserted(doubles), 1u);
  EXPECT_EQ(doubles.get(4), (std::vector<double>{0.5 + 1e-12}));

  vlm::MutableContainer<Coord> point;
  point.setAll(Coord(1, 1, 1));
  point.set(2, Coord(1.0003f, 1, 1));
  bool notDefault = true;
  EXPECT_EQ(point.get(2, notDefault), Coord(1, 1, 1));
  EXPECT_FALSE(notDefault);
  EXPECT_EQ(Access::elementInserted(point), 0u);
}

}  // namespace
