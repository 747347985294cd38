/*
 * Pins down how vector-valued graph properties store, copy, list and compare their values, using
 * CoordVectorProperty and DoubleVectorProperty over small chain graphs or over no graph at all. A
 * property keeps a default for nodes and another for edges, plus the values set on single
 * elements, and much of what is tested turns on whether an element is set or falls back to the
 * default. The assignment tests go through the graphs of both sides, since these decide which
 * elements are taken. Element copy, listing and comparison are driven by tables of cases, each row
 * holding the inputs and the expected answer. The last tests attach calculators to a property and
 * check that one of the wrong class ends the process.
 */
#include "velmora/AbstractProperty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "TestHelpers.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing_core::ids;
using testing_core::makeGraph;
using vlm::Coord;
using vlm::CoordVectorProperty;
using vlm::DoubleVectorProperty;
using vlm::edge;
using vlm::Graph;
using vlm::node;

namespace {

using Doubles = std::vector<double>;
using Coords = std::vector<Coord>;

// An element that was never set reads as the empty vector, written "()". The value holder for
// non-default values is then null rather than a holder of an empty vector, so a caller can tell
// unset from set.
TEST(VectorProperty, NewPropertyHoldsEmptyVectors) {
  auto g = makeGraph(2, {{0, 1}});
  CoordVectorProperty p(g.get(), "p");
  EXPECT_THAT(p.getNodeValue(node(1)), IsEmpty());
  EXPECT_THAT(p.getEdgeValue(edge(0)), IsEmpty());
  EXPECT_EQ(p.getNodeStringValue(node(0)), "()");
  EXPECT_EQ(p.getEdgeDefaultStringValue(), "()");
  EXPECT_EQ(p.getNonDefaultDataMemValue(node(0)), nullptr);
  EXPECT_THAT(ids(p.getNonDefaultValuatedNodes(nullptr)), IsEmpty());
  EXPECT_EQ(p.getGraph(), g.get());
  EXPECT_EQ(p.getName(), "p");
  EXPECT_EQ(p.getMetaValueCalculator(), nullptr);
}

// Values are kept by element id and need no graph, so node 1000 can be asked although no node was
// ever made.
TEST(VectorProperty, SetAllChangesTheDefaultOfUnsetElements) {
  DoubleVectorProperty p(nullptr, "p");
  p.setNodeValue(node(3), {1});
  p.setAllNodeValue({7, 8});
  EXPECT_EQ(p.getNodeValue(node(3)), Doubles({7, 8}));  // set values are dropped too
  EXPECT_EQ(p.getNodeValue(node(1000)), Doubles({7, 8}));
  EXPECT_EQ(p.getNodeDefaultValue(), Doubles({7, 8}));
  p.setNodeValue(node(2), {1});
  // Erasing puts the node back on the default {7, 8}, not on an empty vector. The listing below is
  // therefore empty for two reasons: node 3 was dropped by the set-all and node 2 by this erase.
  p.erase(node(2));
  EXPECT_EQ(p.getNodeValue(node(2)), Doubles({7, 8}));
  EXPECT_THAT(ids(p.getNonDefaultValuatedNodes(nullptr)), IsEmpty());
  // Nodes and edges have separate defaults: after the set-all on nodes, edge 4 still reads as
  // empty.
  p.setEdgeValue(edge(5), {2});
  EXPECT_THAT(ids(p.getNonDefaultValuatedEdges(nullptr)), ElementsAre(5u));
  EXPECT_THAT(p.getEdgeValue(edge(4)), IsEmpty());
}

// Follows one node's vector: two pushes give [1, 2], the write at index 0 gives [3, 2], and three
// pops on two elements leave it empty. The node starts unset, so the first push works from the
// empty default.
TEST(VectorProperty, ElementOperations) {
  CoordVectorProperty p(nullptr, "p");
  const node n(1);
  p.pushBackNodeEltValue(n, Coord(1, 1, 1));
  p.pushBackNodeEltValue(n, Coord(2, 2, 2));
  p.setNodeEltValue(n, 0, Coord(3, 3, 3));
  p.setNodeEltValue(n, 5, Coord(9, 9, 9));  // out of range: nothing
  EXPECT_EQ(p.getNodeValue(n), Coords({Coord(3, 3, 3), Coord(2, 2, 2)}));
  EXPECT_EQ(p.getNodeEltValue(n, 1), Coord(2, 2, 2));
  // Index 2 is one past the last element: the read answers a zero Coord instead of reaching
  // outside the vector.
  EXPECT_EQ(p.getNodeEltValue(n, 2), Coord(0, 0, 0));
  p.popBackNodeEltValue(n);
  p.popBackNodeEltValue(n);
  p.popBackNodeEltValue(n);  // already empty: nothing
  EXPECT_THAT(p.getNodeValue(n), IsEmpty());
  // Edge 0 was unset, so both elements come from the fill value given to the resize.
  p.resizeEdgeValue(edge(0), 2, Coord(4, 4, 4));
  EXPECT_EQ(p.getEdgeValue(edge(0)), Coords(2, Coord(4, 4, 4)));
}

TEST(VectorProperty, TakenValuesAreStoredWithoutACopy) {
  DoubleVectorProperty p(nullptr, "p");
  p.setAllNodeValue({0.5});
  Doubles v = {1, 2, 3};
  // The address is noted before the move. Finding it again in the stored vector shows that the
  // buffer itself changed hands; it also needs the getter to return the stored vector by
  // reference, as a copy would have a buffer of its own.
  const double* elements = v.data();
  p.takeNodeValue(node(4), std::move(v));
  EXPECT_EQ(p.getNodeValue(node(4)), Doubles({1, 2, 3}));
  EXPECT_EQ(p.getNodeValue(node(4)).data(), elements);
  // NOLINTNEXTLINE(bugprone-use-after-move): a taken value is left empty
  EXPECT_THAT(v, IsEmpty());
  // The node counts as set because {1, 2, 3} differs from the default {0.5}.
  EXPECT_THAT(ids(p.getNonDefaultValuatedNodes(nullptr)), ElementsAre(4u));
  // The default resets the node and stays with the caller.
  Doubles d = {0.5};
  // The value is compared with the default first: {0.5} equals it, so the node is unset and
  // nothing is moved out of d.
  p.takeNodeValue(node(4), std::move(d));
  EXPECT_THAT(ids(p.getNonDefaultValuatedNodes(nullptr)), IsEmpty());
  // NOLINTNEXTLINE(bugprone-use-after-move): a taken default is left as it was
  EXPECT_EQ(d, Doubles({0.5}));
  Doubles e = {7};
  p.takeEdgeValue(edge(2), std::move(e));
  EXPECT_EQ(p.getEdgeValue(edge(2)), Doubles({7}));
  // Node 2 has the same id as the edge just set and must still give the node default.
  EXPECT_EQ(p.getNodeValue(node(2)), Doubles({0.5}));
}

//-----------------------------------------------------------------------------
// Whole-property assignment

TEST(Assignment, WithinOneGraphTakesDefaultsAndValues) {
  // With one graph on both sides, the source's defaults come along with its values. The target
  // starts with a node value and an edge default of its own, so that the test sees both replaced.
  auto g = makeGraph(4, {{0, 1}, {1, 2}, {2, 3}});
  DoubleVectorProperty src(g.get(), "src"), dst(g.get(), "dst");
  src.setAllNodeValue({9});
  src.setNodeValue(node(1), {1});
  src.setEdgeValue(edge(2), {2});
  dst.setNodeValue(node(3), {3});
  dst.setAllEdgeValue({5});

  dst = src;
  EXPECT_EQ(dst.getNodeDefaultValue(), Doubles({9}));
  EXPECT_EQ(dst.getNodeValue(node(1)), Doubles({1}));
  // Node 3 held {3}, but it is unset in the source and so ends on the source's default {9}.
  EXPECT_EQ(dst.getNodeValue(node(3)), Doubles({9}));
  EXPECT_THAT(dst.getEdgeDefaultValue(), IsEmpty());
  EXPECT_EQ(dst.getEdgeValue(edge(2)), Doubles({2}));
  EXPECT_THAT(dst.getEdgeValue(edge(0)), IsEmpty());
  // The name identifies the property in its graph and is not part of what is assigned.
  EXPECT_EQ(dst.getName(), "dst");
}

// The root has nodes 0..3 and edges 0..2; the source's graph only 0, 1 and edge 0.
TEST(Assignment, BetweenGraphsCopiesSharedElementsOnly) {
  auto g = makeGraph(4, {{0, 1}, {1, 2}, {2, 3}});
  Graph* sub = g->addSubGraph();
  sub->addEdge(edge(0));
  DoubleVectorProperty src(sub, "src"), dst(g.get(), "dst");
  src.setAllNodeValue({7});
  src.setNodeValue(node(0), {1});
  src.setNodeValue(node(3), {4});  // not in src's graph: not taken
  dst.setAllNodeValue({5});
  dst.setNodeValue(node(1), {2});
  dst.setNodeValue(node(3), {3});
  dst.setEdgeValue(edge(1), {6});

  // Node 0 is set in the source and gives {1}. Node 1 is shared but unset there, so it gets {7} as
  // a value of its own. Nodes 2 and 3 are outside the source's graph and keep {5} and {3}, even
  // though the source holds {4} for node 3. The target's default must stay {5}: taking {7} would
  // change node 2 as well.
  dst = src;
  EXPECT_EQ(dst.getNodeValue(node(0)), Doubles({1}));
  EXPECT_EQ(dst.getNodeValue(node(1)), Doubles({7}));  // src's default
  EXPECT_EQ(dst.getNodeValue(node(2)), Doubles({5}));
  EXPECT_EQ(dst.getNodeValue(node(3)), Doubles({3}));
  EXPECT_EQ(dst.getNodeDefaultValue(), Doubles({5}));
  // Edge 0 is shared and unset in the source, whose edge default is empty; edge 1 is not shared
  // and keeps {6}.
  EXPECT_THAT(dst.getEdgeValue(edge(0)), IsEmpty());
  EXPECT_EQ(dst.getEdgeValue(edge(1)), Doubles({6}));
}

TEST(Assignment, MissingGraphs) {
  auto g = makeGraph(2, {{0, 1}});
  DoubleVectorProperty src(g.get(), "src");
  src.setNodeValue(node(1), {1});

  // Without a graph the target takes the source's.
  DoubleVectorProperty adopted(nullptr, "a");
  // The adopted graph is the source's, so from here the assignment runs as within one graph.
  adopted = src;
  EXPECT_EQ(adopted.getGraph(), g.get());
  EXPECT_EQ(adopted.getNodeValue(node(1)), Doubles({1}));

  // A source without a graph counts as having every element.
  DoubleVectorProperty loose(nullptr, "loose");
  loose.setNodeValue(node(0), {2});
  DoubleVectorProperty dst(g.get(), "dst");
  dst.setAllNodeValue({9});
  // Node 1 goes from {9} to empty, because every element of the target's graph counts as shared
  // and the source's default is the empty vector. The target keeps {9} as its default all the
  // same, since the two graphs differ.
  dst = loose;
  EXPECT_EQ(dst.getNodeValue(node(0)), Doubles({2}));
  EXPECT_THAT(dst.getNodeValue(node(1)), IsEmpty());
  EXPECT_EQ(dst.getNodeDefaultValue(), Doubles({9}));
}

TEST(Assignment, CopyOfAWholePropertyWantsTheSameClass) {
  DoubleVectorProperty src(nullptr, "src"), dst(nullptr, "dst");
  src.setNodeValue(node(2), {1});
  dst.copy(&src);
  EXPECT_EQ(dst.getNodeValue(node(2)), Doubles({1}));
  vlm::DoubleProperty other(nullptr, "o");
  // Neither a property of another class nor a null source touches the target: node 2 keeps the {1}
  // copied before.
  dst.copy(&other);
  dst.copy(nullptr);
  EXPECT_EQ(dst.getNodeValue(node(2)), Doubles({1}));
}

//-----------------------------------------------------------------------------
// Copying one element

enum class Source { NONE, OTHER_CLASS, SAME_CLASS, ITSELF };

// One row for copying element 2 of a source onto element 1 of the target. The values {0}, {1} and
// {8} stand for untouched, copied from a set value and copied from the source's default, so the
// outcome shows which path was taken.
struct CopyCase {
  const char* name;
  Source source;
  // When false, element 2 of the source is left on the default {8}.
  bool sourceHasValue;
  // Asks for the copy only if the source element is set; an element on its default is then
  // refused.
  bool ifNotDefault;
  // What copy returns: false goes with a target left as it was.
  bool result;
  Doubles destination;  // afterwards; it held {0} before
};

class ElementCopy : public testing::TestWithParam<CopyCase> {};

// Runs each row on a node and on an edge, with the same expectations for both.
TEST_P(ElementCopy, NodeAndEdge) {
  const CopyCase& c = GetParam();
  DoubleVectorProperty dst(nullptr, "dst"), src(nullptr, "src");
  vlm::DoubleProperty other(nullptr, "other");
  src.setAllNodeValue({8});
  src.setAllEdgeValue({8});
  // For ITSELF the value is set on the target's own element 2, so the copy goes from one element
  // to another within a single property.
  DoubleVectorProperty& from = c.source == Source::ITSELF ? dst : src;
  if (c.sourceHasValue) {
    from.setNodeValue(node(2), {1});
    from.setEdgeValue(edge(2), {1});
  }
  dst.setNodeValue(node(1), {0});
  dst.setEdgeValue(edge(1), {0});
  // The reference above stays bound to a real property even when no source or another class is
  // wanted; only the pointer handed to copy is changed, so the setup is the same for all rows.
  vlm::PropertyInterface* property = &from;
  if (c.source == Source::NONE) property = nullptr;
  if (c.source == Source::OTHER_CLASS) property = &other;
  EXPECT_EQ(dst.copy(node(1), node(2), property, c.ifNotDefault), c.result);
  EXPECT_EQ(dst.getNodeValue(node(1)), c.destination);
  EXPECT_EQ(dst.copy(edge(1), edge(2), property, c.ifNotDefault), c.result);
  EXPECT_EQ(dst.getEdgeValue(edge(1)), c.destination);
}

// The two rows without a set value differ only in ifNotDefault: without it the default {8} is
// copied and the answer is true, with it {0} stays and the answer is false.
INSTANTIATE_TEST_SUITE_P(
    Property, ElementCopy,
    testing::Values(CopyCase{"nullSource", Source::NONE, false, false, false, {0}},
                    CopyCase{"otherClass", Source::OTHER_CLASS, false, false, false, {0}},
                    CopyCase{"value", Source::SAME_CLASS, true, false, true, {1}},
                    CopyCase{"valueIfNotDefault", Source::SAME_CLASS, true, true, true, {1}},
                    CopyCase{"default", Source::SAME_CLASS, false, false, true, {8}},
                    CopyCase{"defaultIfNotDefault", Source::SAME_CLASS, false, true, false, {0}},
                    CopyCase{"fromItself", Source::ITSELF, true, true, true, {1}}),
    [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

//-----------------------------------------------------------------------------
// Listing the non-default elements

enum class Filter { NONE, OWN, OTHER };

// One row: how the property is made, which graph is passed as filter, and the ids expected back in
// that exact order.
struct EnumerationCase {
  const char* name;
  // An unnamed property is one made with an empty name.
  bool named;
  bool hasGraph;
  Filter filter;
  std::vector<unsigned int> nodes;
  std::vector<unsigned int> edges;
};

class NonDefaultEnumeration : public testing::TestWithParam<EnumerationCase> {};

// The root has nodes 0..5 and edges 0..4 along a chain. The property's own
// graph holds nodes 0..3 and edges 0..2, then loses node 2 (with edges 1 and
// 2); the other graph holds edge 3 and its ends 3 and 4. Values are set on nodes 1, 2, 4
// and edges 1, 3.
TEST_P(NonDefaultEnumeration, FiltersAsNamedAndGraphSay) {
  const EnumerationCase& c = GetParam();
  auto g = makeGraph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
  Graph* own = g->addSubGraph();
  for (unsigned int e = 0; e < 3; ++e) own->addEdge(edge(e));
  // Deletes in the subgraph only; the root keeps node 2. The property's graph is left with nodes
  // 0, 1 and 3 and edge 0.
  own->delNode(node(2));
  Graph* other = g->addSubGraph();
  other->addEdge(edge(3));

  DoubleVectorProperty p(c.hasGraph ? own : nullptr, c.named ? "p" : "");
  // Set out of id order on purpose: the expected lists are ascending, so the order of the sets
  // must not show in the listing.
  for (unsigned int n : {1u, 4u, 2u}) p.setNodeValue(node(n), {1});
  for (unsigned int e : {1u, 3u}) p.setEdgeValue(edge(e), {1});

  const Graph* filter = c.filter == Filter::NONE ? nullptr : c.filter == Filter::OWN ? own : other;
  EXPECT_THAT(ids(p.getNonDefaultValuatedNodes(filter)), ElementsAreArray(c.nodes));
  EXPECT_THAT(ids(p.getNonDefaultValuatedEdges(filter)), ElementsAreArray(c.edges));
}

// Filtering keeps the set elements that the graph holds. The own graph has nodes 0, 1, 3 and edge
// 0, which leaves node 1 and no edge of the set ones; the other graph has nodes 3, 4 and edge 3,
// which leaves node 4 and edge 3. The named rows for no filter and for the own graph still list
// node 2 and edge 1, which that graph lost, and node 4 and edge 3, which it never had.
INSTANTIATE_TEST_SUITE_P(
    Property, NonDefaultEnumeration,
    testing::Values(
        // A named property filters only for a graph other than its own.
        EnumerationCase{"namedNoFilter", true, true, Filter::NONE, {1, 2, 4}, {1, 3}},
        EnumerationCase{"namedOwnGraph", true, true, Filter::OWN, {1, 2, 4}, {1, 3}},
        EnumerationCase{"namedOtherGraph", true, true, Filter::OTHER, {4}, {3}},
        // An unnamed property is always filtered, by its own graph at least.
        EnumerationCase{"unnamedNoFilter", false, true, Filter::NONE, {1}, {}},
        EnumerationCase{"unnamedOwnGraph", false, true, Filter::OWN, {1}, {}},
        EnumerationCase{"unnamedOtherGraph", false, true, Filter::OTHER, {4}, {3}},
        EnumerationCase{"unnamedWithoutAnyGraph", false, false, Filter::NONE, {1, 2, 4}, {1, 3}}),
    [](const testing::TestParamInfo<EnumerationCase>& info) {
      return std::string(info.param.name);
    });

//-----------------------------------------------------------------------------
// Value holders

TEST(ValueHolders, CarryCopiesOfTheValueType) {
  CoordVectorProperty p(nullptr, "p");
  p.setAllNodeValue({Coord(1, 1, 1)});
  p.setNodeValue(node(2), {Coord(2, 2, 2)});

  using Holder = vlm::TypedValueContainer<Coords>;
  // The caller owns the holders that the getters return, hence the unique_ptr around each one.
  std::unique_ptr<vlm::DataMem> v(p.getNodeDataMemValue(node(2)));
  ASSERT_NE(dynamic_cast<Holder*>(v.get()), nullptr);
  EXPECT_EQ(dynamic_cast<Holder*>(v.get())->value, Coords({Coord(2, 2, 2)}));
  std::unique_ptr<vlm::DataMem> d(p.getNodeDefaultDataMemValue());
  EXPECT_EQ(dynamic_cast<Holder&>(*d).value, Coords({Coord(1, 1, 1)}));
  // Node 3 is unset, so there is no non-default holder, while the default itself can be had
  // through the getter above.
  EXPECT_EQ(p.getNonDefaultDataMemValue(node(3)), nullptr);
  std::unique_ptr<vlm::DataMem> nd(p.getNonDefaultDataMemValue(node(2)));
  ASSERT_NE(nd, nullptr);

  // A holder on the stack: the setters read through the pointer and must neither keep nor delete
  // it. They also copy, as the value is still compared, and used a second time, afterwards.
  Holder three(Coords{Coord(3, 3, 3)});
  p.setNodeDataMemValue(node(5), &three);
  EXPECT_EQ(p.getNodeValue(node(5)), three.value);
  p.setAllEdgeDataMemValue(&three);
  EXPECT_EQ(p.getEdgeValue(edge(9)), three.value);
  // Edge 9 was never set by itself; the plain getter hands out a holder of the default in that
  // case, not null.
  std::unique_ptr<vlm::DataMem> e(p.getEdgeDataMemValue(edge(9)));
  EXPECT_EQ(dynamic_cast<Holder&>(*e).value, three.value);

  // A holder of another type, or none, changes nothing.
  vlm::TypedValueContainer<Doubles> wrong(Doubles{1});
  p.setNodeDataMemValue(node(5), &wrong);
  p.setNodeDataMemValue(node(5), nullptr);
  p.setAllNodeDataMemValue(&wrong);
  EXPECT_EQ(p.getNodeValue(node(5)), three.value);
  EXPECT_EQ(p.getNodeDefaultValue(), Coords({Coord(1, 1, 1)}));
}

//-----------------------------------------------------------------------------
// Comparison

struct CoordCompareCase {
  const char* name;
  Coords first, second;
  // The expected answer of compare(first, second): -1, 0 or 1.
  int result;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the case. Both suites that take CoordCompareCase use it.
void PrintTo(const CoordCompareCase& c, std::ostream* os) {
  *os << c.name;
}

class CoordCompare : public testing::TestWithParam<CoordCompareCase> {};

// The edges hold the two values the other way round, so edge 1 is compared with edge 0 to get the
// same sign. An answer that went by id, or looked at nodes for edges, would come out reversed.
TEST_P(CoordCompare, TolerantLexicographicOrder) {
  const CoordCompareCase& c = GetParam();
  CoordVectorProperty p(nullptr, "p");
  p.setNodeValue(node(0), c.first);
  p.setNodeValue(node(1), c.second);
  p.setEdgeValue(edge(0), c.second);
  p.setEdgeValue(edge(1), c.first);
  EXPECT_EQ(p.compare(node(0), node(1)), c.result);
  EXPECT_EQ(p.compare(edge(1), edge(0)), c.result);
}

// The first two rows hold the tolerance between 0.0003 and 0.0004. A difference within it counts
// as a tie and the next coordinate is looked at: in "tiedXThenYDecides" x differs by 0.0002 and
// ties, y is 1 against 0 and gives 1, and the larger z of the second point is never reached. When
// all shared points tie, the shorter vector is the lesser.
INSTANTIATE_TEST_SUITE_P(
    Property, CoordCompare,
    testing::Values(
        CoordCompareCase{"withinToleranceIsEqual", {Coord(0, 0, 0)}, {Coord(0.0003f, 0, 0)}, 0},
        CoordCompareCase{"beyondToleranceIsLess", {Coord(0, 0, 0)}, {Coord(0.0004f, 0, 0)}, -1},
        CoordCompareCase{
            "tolerantPrefixIsLess", {Coord(1, 2, 3)}, {Coord(1.0001f, 2, 3), Coord(0, 0, 0)}, -1},
        CoordCompareCase{"firstCoordinateDecides", {Coord(1, 0, 0)}, {Coord(0, 5, 5)}, 1},
        CoordCompareCase{"tiedXThenYDecides", {Coord(0, 1, 0)}, {Coord(0.0002f, 0, 9)}, 1},
        CoordCompareCase{"secondPointDecides",
                         {Coord(1, 1, 1), Coord(0, 0, 0)},
                         {Coord(1, 1, 1), Coord(0, 0, 1)},
                         -1},
        CoordCompareCase{"bothEmpty", {}, {}, 0},
        CoordCompareCase{"emptyIsLess", {}, {Coord(0, 0, 0)}, -1}),
    [](const testing::TestParamInfo<CoordCompareCase>& info) {
      return std::string(info.param.name);
    });

// A NaN coordinate never decides: its difference is neither beyond +eps nor
// beyond -eps, so it ties like a difference within the tolerance. Each case is
// held both ways and each value against itself.
const float NaN = std::numeric_limits<float>::quiet_NaN();

class CoordCompareWithNaN : public testing::TestWithParam<CoordCompareCase> {};

TEST_P(CoordCompareWithNaN, AnswersAreConsistent) {
  const CoordCompareCase& c = GetParam();
  CoordVectorProperty p(nullptr, "p");
  p.setNodeValue(node(0), c.first);
  p.setNodeValue(node(1), c.second);
  EXPECT_EQ(p.compare(node(0), node(1)), c.result);
  // Swapping the sides must flip the sign, and a tie must stay a tie.
  EXPECT_EQ(p.compare(node(1), node(0)), -c.result);
  EXPECT_EQ(p.compare(node(0), node(0)), 0);
  EXPECT_EQ(p.compare(node(1), node(1)), 0);
  // The same points one by one, in a layout's positions.
  if (c.first.size() != 1 || c.second.size() != 1) return;
  // A layout holds a single position for each node, so rows with no or several points have
  // returned already. The two classes must agree on how NaN is ordered.
  vlm::LayoutProperty layout(nullptr, "l", false);
  layout.setNodeValue(node(0), c.first[0]);
  layout.setNodeValue(node(1), c.second[0]);
  EXPECT_EQ(layout.compare(node(0), node(1)), c.result);
  EXPECT_EQ(layout.compare(node(1), node(0)), -c.result);
  EXPECT_EQ(layout.compare(node(0), node(0)), 0);
}

// A NaN skips its own coordinate, not the whole point: in "nanTiesThenYDecides" x ties and y, 1
// against 0, gives 1. In "nanPointThenSecondPointDecides" the first points tie altogether, and z
// in the second points, 0 against 1, gives -1.
INSTANTIATE_TEST_SUITE_P(
    Property, CoordCompareWithNaN,
    testing::Values(
        CoordCompareCase{"nanAgainstNanTies", {Coord(NaN, 0, 0)}, {Coord(NaN, 0, 0)}, 0},
        CoordCompareCase{"nanAgainstNumberTies", {Coord(NaN, 1, 2)}, {Coord(5, 1, 2)}, 0},
        CoordCompareCase{"nanTiesThenYDecides", {Coord(NaN, 1, 0)}, {Coord(0, 0, 0)}, 1},
        CoordCompareCase{"allNan", {Coord(NaN, NaN, NaN)}, {Coord(1, 2, 3)}, 0},
        CoordCompareCase{"nanPointThenSecondPointDecides",
                         {Coord(NaN, 0, 0), Coord(0, 0, 0)},
                         {Coord(0, 0, 0), Coord(0, 0, 1)},
                         -1},
        CoordCompareCase{
            "nanTolerantPrefixIsLess", {Coord(0, NaN, 0)}, {Coord(0, 0, 0), Coord(0, 0, 0)}, -1}),
    [](const testing::TestParamInfo<CoordCompareCase>& info) {
      return std::string(info.param.name);
    });

struct DoubleCompareCase {
  const char* name;
  Doubles first, second;
  int result;
};

class DoubleCompare : public testing::TestWithParam<DoubleCompareCase> {};

// Doubles are compared without a tolerance, unlike the coordinates above.
TEST_P(DoubleCompare, ExactLexicographicOrder) {
  const DoubleCompareCase& c = GetParam();
  DoubleVectorProperty p(nullptr, "p");
  p.setNodeValue(node(0), c.first);
  p.setNodeValue(node(1), c.second);
  EXPECT_EQ(p.compare(node(0), node(1)), c.result);
  EXPECT_EQ(p.compare(node(1), node(0)), -c.result);
}

// "tinyDifference" uses 1 + 1e-12, which a double can tell from 1, so the answer must be -1 and
// not a tie. In "firstElementDecides" 2 against 1 settles it although the first vector is shorter.
INSTANTIATE_TEST_SUITE_P(Property, DoubleCompare,
                         testing::Values(DoubleCompareCase{"prefixIsLess", {1}, {1, 0}, -1},
                                         DoubleCompareCase{"firstElementDecides", {2}, {1, 5}, 1},
                                         DoubleCompareCase{"tinyDifference", {1}, {1 + 1e-12}, -1},
                                         DoubleCompareCase{"equal", {1, 2}, {1, 2}, 0}),
                         [](const testing::TestParamInfo<DoubleCompareCase>& info) {
                           return std::string(info.param.name);
                         });

//-----------------------------------------------------------------------------
// Meta-value calculators

template <typename P>
class Calculator : public P::MetaValueCalculator {
 public:
  // Only the node overload is overridden. It writes through the string setter, so the text "(7)"
  // is parsed into the property's own value type, {7} for doubles.
  void computeNodeMetaValue(typename P::AbstractProperty* property, node n, Graph*,
                            Graph*) override {
    property->setNodeStringValue(n, "(7)");
    ++calls;
  }
  // Tells a calculator that ran from one that was left out.
  int calls = 0;
};

// Derives from the general calculator class, not from that of a property type. The setter takes it
// at compile time, so only its check at run time can turn it down.
class Foreign : public vlm::PropertyInterface::MetaValueCalculator {};

TEST(MetaValueCalculator, OwnClassIsStoredAndCalled) {
  DoubleVectorProperty p(nullptr, "p");
  Calculator<DoubleVectorProperty> calc;
  p.setMetaValueCalculator(&calc);
  EXPECT_EQ(p.getMetaValueCalculator(), &calc);
  // The graphs may be null here because this calculator ignores them.
  p.computeMetaValue(node(3), nullptr, nullptr);
  EXPECT_EQ(calc.calls, 1);
  EXPECT_EQ(p.getNodeValue(node(3)), Doubles({7}));

  // Null is accepted and detaches the calculator. Later requests for a node or an edge then do
  // nothing: the count stays at 1 and node 4 stays unset.
  p.setMetaValueCalculator(nullptr);
  EXPECT_EQ(p.getMetaValueCalculator(), nullptr);
  p.computeMetaValue(node(4), nullptr, nullptr);
  p.computeMetaValue(edge(4), nullptr, nullptr);
  EXPECT_EQ(calc.calls, 1);
  EXPECT_THAT(p.getNodeValue(node(4)), IsEmpty());
}

// Turns a literal text into a regular expression that matches it.
std::string literal(const std::string& text) {
  std::string out;
  for (char ch : text) {
    // Each character with a meaning in a regular expression gets a backslash, so "[with" becomes
    // "\[with". Without it the brackets, stars and parentheses of the warnings would be read as a
    // pattern and not match themselves.
    if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) out += '\\';
    out += ch;
  }
  return out;
}

// Builds the text expected on stderr. The descriptor goes in twice, as these property classes use
// one type for nodes and edges. The signature is spelled as GCC spells it, with the names of the
// method and of its template parameters, so renaming any of those changes the text expected here.
std::string warning(const std::string& descriptor, const std::string& calculatorType) {
  return "Warning :  void vlm::AbstractProperty<Tnode, Tedge>::setMetaValueCalculator("
         "vlm::PropertyInterface::MetaValueCalculator*) [with Tnode = " +
         descriptor + ", Tedge = " + descriptor +
         "]  ... invalid conversion of  PN3vlm17PropertyInterface19MetaValueCalculatorE into  " +
         calculatorType;
}

using MetaValueCalculatorDeathTest = testing::Test;

// GoogleTest runs suites whose name ends in DeathTest before the others. Each statement runs in a
// child process, which must die and leave the matching text on stderr; the test's own process goes
// on.
TEST_F(MetaValueCalculatorDeathTest, AnotherClassWarnsAndAborts) {
  const std::string coordWarning =
      warning("vlm::SerializableVectorType<vlm::Vector<float, 3u, double>, 1>",
              "PN3vlm16AbstractPropertyINS_22SerializableVectorTypeINS_6VectorIfLj3EdEELi1EEES4_"
              "E19MetaValueCalculatorE");
  const std::string doubleWarning =
      warning("vlm::SerializableVectorType<double, 0>",
              "PN3vlm16AbstractPropertyINS_22SerializableVectorTypeIdLi0EEES2_"
              "E19MetaValueCalculatorE");
  // A calculator made for another property class is refused as well, although it is a proper
  // calculator for that class.
  EXPECT_DEATH(
      {
        CoordVectorProperty p(nullptr, "p");
        Calculator<DoubleVectorProperty> calc;
        p.setMetaValueCalculator(&calc);
      },
      literal(coordWarning));
  EXPECT_DEATH(
      {
        DoubleVectorProperty p(nullptr, "p");
        Foreign calc;
        p.setMetaValueCalculator(&calc);
      },
      literal(doubleWarning));
}

}  // namespace
