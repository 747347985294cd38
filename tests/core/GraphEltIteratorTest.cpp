/*
 * Checks that GraphEltIterator passes on just the elements its graph contains, in the order they
 * arrive, and lets everything through when the graph is null. A ListIterator supplies fixed raw
 * ids, vlm::UINTIterator turns them into nodes or edges, and GraphEltIterator filters the result.
 * The filter stays one accepted element ahead of its caller, so membership is judged before next()
 * hands that element out. Ownership runs from the outside in: deleting the outer iterator frees
 * the chain beneath it.
 */
#include "velmora/GraphEltIterator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestHelpers.h"
#include "velmora/MutableContainer.h"

using testing::ElementsAreArray;
using testing_core::ids;
using testing_core::makeGraph;
using vlm::node;

namespace {

// Yields fixed ids; tells when it is destroyed.
class ListIterator : public vlm::Iterator<unsigned int> {
 public:
  // In the initializer, items inside std::move is the parameter, which hides the member. The flag,
  // if given, must outlive the iterator, as the destructor writes to it.
  ListIterator(std::vector<unsigned int> items, bool* destroyed = nullptr)
      : items(std::move(items)), destroyed(destroyed) {}
  ~ListIterator() override {
    if (destroyed != nullptr) *destroyed = true;
  }
  // There is no bounds check, so hasNext() must be true before each call.
  unsigned int next() override { return items[pos++]; }
  bool hasNext() override { return pos < items.size(); }
  std::size_t consumed() const { return pos; }

 private:
  std::vector<unsigned int> items;
  std::size_t pos = 0;
  bool* destroyed;
};

struct FilterCase {
  const char* name;
  std::vector<unsigned int> underlying;
  bool nullGraph;
  std::vector<unsigned int> expected;
};

// The graph has the nodes 0..4; ids from 10 up are foreign.
class FilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterCases, YieldsTheMembersInUnderlyingOrder) {
  const FilterCase& c = GetParam();
  auto g = makeGraph(5, {});
  auto* it = new GraphEltIterator<node>(
      c.nullGraph ? nullptr : g.get(), new vlm::UINTIterator<node>(new ListIterator(c.underlying)));
  // Asked before any next(): "noneBelongs" must already answer false here although three ids were
  // supplied.
  EXPECT_EQ(it->hasNext(), !c.expected.empty());
  EXPECT_THAT(ids<node>(it), ElementsAreArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    GraphEltIterator, FilterCases,
    testing::Values(FilterCase{"empty", {}, false, {}},
                    FilterCase{"nullGraphLetsAllThrough", {12, 3, 11}, true, {12, 3, 11}},
                    FilterCase{"mixed", {10, 3, 11, 0, 4, 12}, false, {3, 0, 4}},
                    FilterCase{"noneBelongs", {10, 11, 12}, false, {}},
                    FilterCase{"onlyLastBelongs", {10, 11, 2}, false, {2}},
                    FilterCase{"onlyFirstBelongs", {1, 11, 12}, false, {1}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(GraphEltIterator, ConstructionConsumesUpToTheFirstMember) {
  auto g = makeGraph(5, {});
  auto* under = new ListIterator({10, 11, 12});
  GraphEltIterator<node> it(g.get(), new vlm::UINTIterator<node>(under));
  EXPECT_FALSE(it.hasNext());
  // All three foreign ids were read in search of a member, though next() was never called.
  EXPECT_EQ(under->consumed(), 3u);
}

// The membership test happens one call ahead of the caller.
TEST(GraphEltIterator, ElementRemovedAfterTheLookAheadIsStillReturned) {
  auto g = makeGraph(5, {});
  GraphEltIterator<node> it(g.get(), new vlm::UINTIterator<node>(new ListIterator({1, 2, 3})));
  EXPECT_EQ(it.next(), node(1));  // now looking at 2
  g->delNode(node(2));
  g->delNode(node(3));
  ASSERT_TRUE(it.hasNext());
  // Returning 2 moves the look-ahead to 3, which is tested only now, after its deletion, and so is
  // dropped.
  EXPECT_EQ(it.next(), node(2));
  EXPECT_FALSE(it.hasNext());
}

TEST(GraphEltIterator, EdgesAreFilteredByTheirOwnMembership) {
  auto g = makeGraph(3, {{0, 1}, {1, 2}, {0, 2}});
  // Node 1 stays in the graph, so testing the ids as nodes would wrongly let id 1 through.
  g->delEdge(vlm::edge(1));
  auto* it = new GraphEltIterator<vlm::edge>(
      g.get(), new vlm::UINTIterator<vlm::edge>(new ListIterator({0, 1, 2})));
  EXPECT_THAT(ids<vlm::edge>(it), ElementsAreArray({0u, 2u}));
}

TEST(GraphEltIterator, DestroyingTheOuterIteratorFreesTheChain) {
  bool destroyed = false;
  delete new GraphEltIterator<node>(
      nullptr, new vlm::UINTIterator<node>(new ListIterator({1, 2}, &destroyed)));
  EXPECT_TRUE(destroyed);

  // A container's own id iterator at the bottom, half consumed; ASan reports
  // whatever is left behind.
  vlm::MutableContainer<std::vector<double>> values;
  values.setAll({});
  values.set(3, {1.0});
  values.set(7, {2.0});
  // Ids 3 and 7 differ from the empty default; one next() takes 3 and leaves 7 pending when the
  // chain is deleted.
  auto* it = new GraphEltIterator<node>(
      nullptr, new vlm::UINTIterator<node>(values.findAll(std::vector<double>(), false)));
  EXPECT_EQ(it->next(), node(3));
  delete it;
}

}  // namespace
