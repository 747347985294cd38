// The parameter set: typed storage, type-checked reads, replacement, ownership
// and copies, and the defaults a host builds from a parameter list.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmora/DataSet.h"
#include "velmora/DoubleProperty.h"
#include "velmora/Graph.h"
#include "velmora/LayoutProperty.h"
#include "velmora/WithParameter.h"

namespace vlm {
// The tests store or declare just pointers to this class and compare addresses, so an empty body
// is enough.
class TestProperty {};
}  // namespace vlm

namespace {

using vlm::DataSet;

/// The value stored under `key` when it is a T; nothing otherwise.
template <typename T>
std::optional<T> stored(const DataSet& set, const std::string& key) {
  // The result of get decides, not the value: a stored 0 or false comes back as an engaged
  // optional, while a missing key and a value of another type both give nullopt.
  T value{};
  if (!set.get(key, value)) return std::nullopt;
  return value;
}

// Every read must name the type that was stored, which is why the string and the vector are built
// explicitly instead of being passed as a literal or a braced list.
TEST(DataSet, ReadsBackEachStoredType) {
  vlm::TestProperty property;
  DataSet set;
  set.set("flag", true);
  set.set("count", 42);
  set.set("ratio", 0.25);
  set.set("text", std::string("abc"));
  set.set("property", &property);
  set.set("list", std::vector<int>{1, 2, 3});

  EXPECT_EQ(stored<bool>(set, "flag"), true);
  EXPECT_EQ(stored<int>(set, "count"), 42);
  EXPECT_EQ(stored<double>(set, "ratio"), 0.25);
  EXPECT_EQ(stored<std::string>(set, "text"), "abc");
  EXPECT_EQ(stored<vlm::TestProperty*>(set, "property"), &property);
  EXPECT_EQ(stored<std::vector<int>>(set, "list"), (std::vector<int>{1, 2, 3}));
  // Keys come back in the order they were first set, not sorted: "flag" stays ahead of "count".
  EXPECT_EQ(set.getKeys(),
            (std::vector<std::string>{"flag", "count", "ratio", "text", "property", "list"}));
}

// A missing name, a name differing by case or length, or a value of another
// type: false, and `out` keeps what it held.
TEST(DataSet, AbsentOrOtherTypeLeavesOutUnchanged) {
  vlm::TestProperty property;
  DataSet set;
  set.set("Real surface", true);
  set.set("leafsize", &property);  // stored as TestProperty*
  set.set("count", 3);

  // The stored value is true and flag starts as false, so a lookup that wrongly matched one of
  // these near-miss names would flip it and fail the last check.
  bool flag = false;
  EXPECT_FALSE(set.get("real surface", flag));
  EXPECT_FALSE(set.get("Real surface ", flag));
  EXPECT_FALSE(set.get("Real", flag));
  EXPECT_FALSE(set.get("", flag));
  EXPECT_FALSE(flag);

  int asInt = -7;
  EXPECT_FALSE(set.get("Real surface", asInt));  // a bool is not an int
  EXPECT_EQ(asInt, -7);
  // The stored 3 would fit an unsigned int or a double without loss; the reads still fail because
  // the type decides, not the value.
  unsigned int asUnsigned = 9;
  EXPECT_FALSE(set.get("count", asUnsigned));
  EXPECT_EQ(asUnsigned, 9u);
  double asDouble = 1.5;
  EXPECT_FALSE(set.get("count", asDouble));
  EXPECT_EQ(asDouble, 1.5);

  // C++ converts TestProperty* to a const pointer or to void* implicitly, but a read from the set
  // does not: the pointer type must match exactly.
  const vlm::TestProperty* constPointer = nullptr;  // another pointer type
  EXPECT_FALSE(set.get("leafsize", constPointer));
  void* untyped = &asInt;
  EXPECT_FALSE(set.get("leafsize", untyped));
  EXPECT_EQ(untyped, &asInt);
}

// Setting an existing name swaps value and type but keeps its slot, so "a" stays ahead of "b" and
// the size stays 2. The old int can no longer be read.
TEST(DataSet, SetReplacesInPlaceWhateverTheType) {
  DataSet set;
  set.set("a", 1);
  set.set("b", 2);
  set.set("a", std::string("one"));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.getKeys(), (std::vector<std::string>{"a", "b"}));
  int asInt = 0;
  EXPECT_FALSE(set.get("a", asInt));
  std::string text;
  EXPECT_TRUE(set.get("a", text));
  EXPECT_EQ(text, "one");
  // This has to be an ASSERT, since the next line dereferences the result.
  ASSERT_NE(set.getData("a"), nullptr);
  EXPECT_EQ(set.getData("a")->valueType(), typeid(std::string));
}

TEST(DataSet, ExistsAndRemove) {
  DataSet set;
  set.set("a", 1);
  set.set("b", 2.0);
  EXPECT_TRUE(set.exists("a"));
  EXPECT_FALSE(set.exists("c"));
  set.remove("c");  // no such name: nothing happens
  EXPECT_EQ(set.size(), 2u);
  set.remove("a");
  EXPECT_FALSE(set.exists("a"));
  EXPECT_TRUE(set.exists("b"));
  // For an absent name getData gives a null pointer, so callers must check it before use.
  EXPECT_EQ(set.getData("a"), nullptr);
  int out = 5;
  EXPECT_FALSE(set.get("a", out));
  EXPECT_EQ(out, 5);
}

TEST(DataSet, StoresACopyOfTheValue) {
  std::string text = "before";
  DataSet set;
  set.set("text", text);
  text = "after";
  std::string out;
  ASSERT_TRUE(set.get("text", out));
  EXPECT_EQ(out, "before");
}

TEST(DataSet, CopiesAreIndependent) {
  DataSet original;
  original.set("text", std::string("first"));
  original.set("n", 1);

  // The copy then replaces, removes and adds an entry, and the original must show none of the
  // three changes.
  DataSet copy(original);
  copy.set("text", std::string("changed"));
  copy.remove("n");
  copy.set("extra", true);

  std::string text;
  int n = 0;
  ASSERT_TRUE(original.get("text", text));
  EXPECT_EQ(text, "first");
  EXPECT_TRUE(original.get("n", n));
  EXPECT_FALSE(original.exists("extra"));

  DataSet assigned;
  assigned.set("old", 1);
  // Assignment replaces the whole content and does not merge: "old" has to disappear.
  assigned = original;
  EXPECT_FALSE(assigned.exists("old"));
  EXPECT_EQ(assigned.getKeys(), original.getKeys());
  original.set("text", std::string("later"));
  ASSERT_TRUE(assigned.get("text", text));
  EXPECT_EQ(text, "first");

  // Self-assignment must keep the entries; an operator that cleared its target before copying
  // would lose "text" here.
  const DataSet& self = assigned;
  assigned = self;
  ASSERT_TRUE(assigned.get("text", text));
  EXPECT_EQ(text, "first");

  // From here on only the destination of each move is read, so nothing is required of the
  // moved-from sets.
  DataSet moved(std::move(assigned));
  ASSERT_TRUE(moved.get("text", text));
  EXPECT_EQ(text, "first");
  DataSet target;
  target.set("gone", 2);
  target = std::move(moved);
  EXPECT_FALSE(target.exists("gone"));
  EXPECT_TRUE(target.exists("n"));
}

// The third argument is the default as text, which buildDefaultDataSet must turn into a value of
// the declared type. The "bad", "big" and "negative" entries hold text that does not convert.
class DefaultsDeclaring : public vlm::WithParameter {
 public:
  DefaultsDeclaring() {
    addInParameter<bool>("yes", "", "true");
    addInParameter<bool>("no", "", "false");
    // The spelling counts: "true" is accepted, "True" is not.
    addInParameter<bool>("bad bool", "", "True");
    addInParameter<int>("int", "", "-12");
    // The whole text must be a number; reading the leading 12 and dropping the x would be wrong.
    addInParameter<int>("bad int", "", "12x");
    // This is above 2147483647, the largest 32-bit int, and must be refused, not clipped or
    // wrapped.
    addInParameter<int>("big int", "", "99999999999");
    addInParameter<unsigned int>("unsigned", "", "7");
    // Functions such as strtoul accept a minus sign and wrap the result, so a negative text needs
    // its own refusal.
    addInParameter<unsigned int>("negative unsigned", "", "-7");
    addInParameter<double>("double", "", "0.5");
    addInParameter<double>("empty double", "", "");
    addInParameter<float>("float", "", "2.25");
    addInParameter<std::string>("string", "", "some text");
    addInParameter<vlm::TestProperty*>("property", "", "viewSize");
    addInParameter<int>("preset", "", "1");
  }
};

TEST(DataSet, DefaultsFromAParameterList) {
  DefaultsDeclaring plugin;
  DataSet set;
  set.set("preset", 99);
  plugin.getParameters().buildDefaultDataSet(set);

  EXPECT_EQ(stored<bool>(set, "yes"), true);
  EXPECT_EQ(stored<bool>(set, "no"), false);
  EXPECT_EQ(stored<int>(set, "int"), -12);
  EXPECT_EQ(stored<unsigned int>(set, "unsigned"), 7u);
  EXPECT_EQ(stored<double>(set, "double"), 0.5);
  EXPECT_EQ(stored<float>(set, "float"), 2.25f);
  EXPECT_EQ(stored<std::string>(set, "string"), "some text");
  EXPECT_EQ(stored<int>(set, "preset"), 99);  // a value already given is kept

  // A default that cannot be converted leaves no entry at all, so a later get returns false
  // instead of delivering a made-up zero.
  for (const char* left :
       {"bad bool", "bad int", "big int", "negative unsigned", "empty double", "property"}) {
    EXPECT_FALSE(set.exists(left)) << left;
  }
}

// The parameters are declared with the property class itself, yet the data set receives a pointer
// to it, as the reads in the test below show. The default text is the name of the property to look
// up.
class PropertyDeclaring : public vlm::WithParameter {
 public:
  PropertyDeclaring() {
    addInParameter<vlm::DoubleProperty>("metric", "", "size", false);
    addInParameter<vlm::LayoutProperty>("layout", "", "viewLayout", false);
    // A property called "viewLayout" does exist on the graph used below, but as a LayoutProperty,
    // so the name alone is not enough for a match.
    addInParameter<vlm::DoubleProperty>("other class", "", "viewLayout", false);
    addInParameter<vlm::DoubleProperty>("missing", "", "none", false);
  }
};

TEST(DataSet, PropertyDefaultsAreFoundOnTheGraph) {
  // Only the root is held by a smart pointer; the subgraph and both properties are used through
  // plain pointers and must not be used after root is gone.
  std::unique_ptr<vlm::Graph> root(vlm::newGraph());
  vlm::DoubleProperty* size = root->getLocalProperty<vlm::DoubleProperty>("size");
  vlm::Graph* sub = root->addSubGraph("sub");
  vlm::LayoutProperty* layout = sub->getLocalProperty<vlm::LayoutProperty>("viewLayout");
  ASSERT_NE(size, nullptr);
  ASSERT_NE(layout, nullptr);

  PropertyDeclaring plugin;
  DataSet set;
  plugin.getParameters().buildDefaultDataSet(set, sub);  // "size" is inherited from the root
  vlm::DoubleProperty* metric = nullptr;
  vlm::LayoutProperty* foundLayout = nullptr;
  EXPECT_TRUE(set.get("metric", metric));
  // The pointer must be the very property created on the root, not a new one of the same name made
  // on the subgraph.
  EXPECT_EQ(metric, size);
  EXPECT_TRUE(set.get("layout", foundLayout));
  EXPECT_EQ(foundLayout, layout);
  EXPECT_FALSE(set.exists("other class"));
  EXPECT_FALSE(set.exists("missing"));

  // Without a graph there is nowhere to look up the names, so all four parameters are left out and
  // the set stays empty.
  DataSet withoutGraph;
  plugin.getParameters().buildDefaultDataSet(withoutGraph);
  EXPECT_EQ(withoutGraph.size(), 0u);
}

}  // namespace
