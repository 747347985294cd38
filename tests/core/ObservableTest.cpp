/*
 * Checks what the observers of a property hear, in which order, and that delivery copes with an
 * observer or the sender disappearing midway. Recorder turns each event into a short text, and its
 * onEvent callback lets a test act from inside a delivery, for instance to remove another observer
 * or delete the property. One table runs the setters and expects before and after events, or none
 * where nothing is changed; another deletes the property at a chosen event and compares what two
 * observers recorded. The order of the addObserver calls matters, because the expected lists rely
 * on the first one added being told first.
 */
#include "velmora/Observable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TestHelpers.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/PropertyInterface.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing_core::makeGraph;
using vlm::CoordVectorProperty;
using vlm::edge;
using vlm::node;
using vlm::PropertyEvent;

namespace {

// What an observer saw: "type:id", with id the node or edge (or "-").
class Recorder : public vlm::Observable {
 public:
  // An event that is not a PropertyEvent is recorded without an id and returns early, so onEvent
  // does not run for it. That keeps a callback which deletes the sender from being entered again
  // by the resulting DELETION.
  void treatEvent(const vlm::Event& event) override {
    const auto* pe = dynamic_cast<const PropertyEvent*>(&event);
    if (pe == nullptr) {
      seen.push_back(event.type() == vlm::Event::DELETION ? "deleted" : "other");
      return;
    }
    // Indexed directly by getType(), so the order here must match the numbering of the event
    // types, and a ninth type would need a ninth name.
    static const char* const names[] = {"beforeNode",     "afterNode",    "beforeAllNodes",
                                        "afterAllNodes",  "beforeEdge",   "afterEdge",
                                        "beforeAllEdges", "afterAllEdges"};
    // Stays "-" when neither the node nor the edge is valid, as with the events for all nodes or
    // all edges.
    std::string id = "-";
    if (pe->getNode().isValid()) id = std::to_string(pe->getNode().id);
    if (pe->getEdge().isValid()) id = std::to_string(pe->getEdge().id);
    seen.push_back(std::string(names[pe->getType()]) + ":" + id);
    // Runs last: the callback looks at seen.back(), so the record must be there already, and it
    // may destroy the sender, so nothing of the event is read afterwards.
    if (onEvent) onEvent();
  }
  std::vector<std::string> seen;
  std::function<void()> onEvent;
};

using Coords = std::vector<vlm::Coord>;

// The first argument of change is the observed property, the second a source to copy or assign
// from. An empty expected list means that the call must send nothing at all.
struct SetterCase {
  const char* name;
  std::function<void(CoordVectorProperty&, CoordVectorProperty&)> change;
  std::vector<std::string> expected;
};

class Notifications : public testing::TestWithParam<SetterCase> {};

// Node 1 holds a value in both properties before the change.
TEST_P(Notifications, EverySetterTellsBeforeAndAfter) {
  auto g = makeGraph(3, {{0, 1}, {1, 2}});
  CoordVectorProperty prop(g.get(), "p");
  CoordVectorProperty other(g.get(), "q");
  prop.setNodeValue(node(1), {vlm::Coord(1, 2, 3)});
  other.setNodeValue(node(1), {vlm::Coord(4, 5, 6)});
  other.setEdgeValue(edge(0), {vlm::Coord(7, 8, 9)});
  // Attached only after the starting values are set, so their events stay out of the record.
  // Declared after prop, it is also destroyed first and has to unlink itself.
  Recorder r;
  prop.addObserver(&r);
  GetParam().change(prop, other);
  EXPECT_THAT(r.seen, ElementsAreArray(GetParam().expected));
}

// The pairs shared by the table below; a setter that sent its events twice, or left one out, would
// not match them.
const std::vector<std::string> node1 = {"beforeNode:1", "afterNode:1"};
const std::vector<std::string> edge0 = {"beforeEdge:0", "afterEdge:0"};
const std::vector<std::string> allNodes = {"beforeAllNodes:-", "afterAllNodes:-"};
const std::vector<std::string> allEdges = {"beforeAllEdges:-", "afterAllEdges:-"};

// Events follow the call, not a difference in value: writing (1,2,3) over the same (1,2,3) still
// sends the pair. The rows with an empty list are those where no write happens: a string that does
// not parse, a value of another type, a default skipped by copy, and self-assignment.
INSTANTIATE_TEST_SUITE_P(
    Property, Notifications,
    testing::Values(
        SetterCase{"setNodeValue",
                   [](auto& p, auto&) { p.setNodeValue(node(1), {vlm::Coord(0, 0, 1)}); }, node1},
        SetterCase{"setNodeValueUnchanged",
                   [](auto& p, auto&) { p.setNodeValue(node(1), {vlm::Coord(1, 2, 3)}); }, node1},
        SetterCase{"setNodeValueToDefault", [](auto& p, auto&) { p.setNodeValue(node(1), {}); },
                   node1},
        SetterCase{"takeNodeValue",
                   [](auto& p, auto&) { p.takeNodeValue(node(1), Coords{vlm::Coord(0, 0, 1)}); },
                   node1},
        SetterCase{"takeNodeValueToDefault",
                   [](auto& p, auto&) { p.takeNodeValue(node(1), Coords{}); }, node1},
        SetterCase{"takeEdgeValue",
                   [](auto& p, auto&) { p.takeEdgeValue(edge(0), Coords{vlm::Coord(1, 0, 0)}); },
                   edge0},
        SetterCase{"erase", [](auto& p, auto&) { p.erase(node(1)); }, node1},
        SetterCase{"setEdgeValue", [](auto& p, auto&) { p.setEdgeValue(edge(0), {}); }, edge0},
        SetterCase{"eraseEdge", [](auto& p, auto&) { p.erase(edge(0)); }, edge0},
        SetterCase{"setAllNodeValue", [](auto& p, auto&) { p.setAllNodeValue({}); }, allNodes},
        SetterCase{"setAllEdgeValue", [](auto& p, auto&) { p.setAllEdgeValue({}); }, allEdges},
        SetterCase{"setNodeStringValue",
                   [](auto& p, auto&) { EXPECT_TRUE(p.setNodeStringValue(node(1), "()")); }, node1},
        SetterCase{"setNodeStringValueRejected",
                   [](auto& p, auto&) { EXPECT_FALSE(p.setNodeStringValue(node(1), "(1,2,3)")); },
                   {}},
        SetterCase{"setAllEdgeStringValue",
                   [](auto& p, auto&) { EXPECT_TRUE(p.setAllEdgeStringValue("((1,1,1))")); },
                   allEdges},
        SetterCase{"setNodeDataMemValue",
                   [](auto& p, auto&) {
                     vlm::TypedValueContainer<Coords> v(Coords{vlm::Coord(5, 5, 5)});
                     p.setNodeDataMemValue(node(1), &v);
                   },
                   node1},
        SetterCase{"setNodeDataMemValueOfAnotherType",
                   [](auto& p, auto&) {
                     // Holds a double while the property stores coordinate vectors, so the value
                     // must be ignored without any event.
                     vlm::TypedValueContainer<double> v(1.0);
                     p.setNodeDataMemValue(node(1), &v);
                   },
                   {}},
        SetterCase{"copyNode", [](auto& p, auto& o) { p.copy(node(1), node(1), &o, false); },
                   node1},
        SetterCase{"copyDefaultIfNotDefault",
                   [](auto& p, auto& o) { EXPECT_FALSE(p.copy(node(1), node(2), &o, true)); },
                   {}},
        SetterCase{"copyEdge", [](auto& p, auto& o) { p.copy(edge(0), edge(0), &o, true); }, edge0},
        SetterCase{"assignToItself",
                   [](auto& p, auto&) {
                     // A reference to p itself, so both sides of the assignment are one object.
                     auto& same = p;
                     p = same;
                   },
                   {}},
        // Within one graph: both defaults, then the source's non-default values.
        SetterCase{"assign",
                   [](auto& p, auto& o) { p = o; },
                   {"beforeAllNodes:-", "afterAllNodes:-", "beforeAllEdges:-", "afterAllEdges:-",
                    "beforeNode:1", "afterNode:1", "beforeEdge:0", "afterEdge:0"}},
        SetterCase{"pushBackElement",
                   [](auto& p, auto&) { p.pushBackNodeEltValue(node(1), vlm::Coord(0, 0, 0)); },
                   node1}),
    [](const testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

TEST(Observable, RemovedObserverHearsNothing) {
  // The property has no graph here, and node 0 can still be given a value.
  vlm::DoubleProperty prop(nullptr, "p");
  Recorder a, b;
  prop.addObserver(&a);
  prop.addObserver(&a);  // once only
  prop.addObserver(&b);
  EXPECT_EQ(prop.countObservers(), 2u);
  prop.setNodeValue(node(0), 1.0);
  prop.removeObserver(&a);
  // Removing an observer that is no longer attached has no effect.
  prop.removeObserver(&a);
  prop.setNodeValue(node(0), 2.0);
  // Each setNodeValue sends two events. Observer a hears the first call only, 2 in all; b hears
  // both calls, 2 + 2 = 4.
  EXPECT_EQ(a.seen.size(), 2u);
  EXPECT_EQ(b.seen.size(), 4u);
}

TEST(Observable, ObserverMayLeaveWhileBeingTold) {
  vlm::DoubleProperty prop(nullptr, "p");
  Recorder a, b;
  // Runs at both of a's events; the first removes b before its turn, so b misses even beforeNode,
  // and the second finds nothing to remove.
  a.onEvent = [&] { prop.removeObserver(&b); };
  prop.addObserver(&a);
  prop.addObserver(&b);
  prop.setNodeValue(node(0), 1.0);
  EXPECT_THAT(a.seen, ElementsAre("beforeNode:0", "afterNode:0"));
  EXPECT_THAT(b.seen, IsEmpty());
}

// Destroying either side unlinks it; no dangling pointer is left (ASan).
TEST(Observable, DestructionUnlinksBothWays) {
  auto prop = std::make_unique<vlm::DoubleProperty>(nullptr, "p");
  {
    Recorder gone;
    prop->addObserver(&gone);
  }
  // The observer died at the closing brace and must have taken itself off the list; otherwise the
  // next setter would call into a dead object.
  EXPECT_EQ(prop->countObservers(), 0u);
  prop->setNodeValue(node(0), 1.0);

  Recorder r;
  prop->addObserver(&r);
  // The property goes first this time, so r hears of the deletion and must not reach back to it
  // when destroyed later.
  prop.reset();
  EXPECT_THAT(r.seen, ElementsAre("deleted"));
}

// An observer that destroys the sender while it is told: every observer hears
// of the DELETION, the delivery under way stops (the observers after the one
// that destroyed it are not told of that event), and the setter that sent it
// touches nothing more (ASan tells any read of the freed property).
struct DestroyCase {
  const char* name;
  // The change that sends the events; `prop` is the property.
  std::function<void(CoordVectorProperty& prop)> change;
  // The event, as the first observer records it, on which it destroys the property.
  const char* destroyOn;
  // The second observer is told after the first, so its list lacks the event named by destroyOn
  // and goes straight to "deleted".
  std::vector<std::string> first, second;  // what the two observers saw
};

// Found by GoogleTest through the namespace of DestroyCase, so that a failure prints the case's
// name instead of its raw bytes.
void PrintTo(const DestroyCase& c, std::ostream* os) {
  *os << c.name;
}

class SenderDestroyed : public testing::TestWithParam<DestroyCase> {};

TEST_P(SenderDestroyed, DeliveryStopsSafely) {
  const DestroyCase& c = GetParam();
  auto g = makeGraph(3, {{0, 1}, {1, 2}});
  CoordVectorProperty* prop = new CoordVectorProperty(g.get(), "p");
  Recorder first, second;
  // Captures prop by reference, so that setting it to null below is seen by the test body too. For
  // "insideAnotherDelivery", beforeNode:1 leads to the change of node 2, whose beforeNode:2
  // re-enters this callback and deletes the property.
  first.onEvent = [&] {
    // A change made while told sends events of its own, one delivery inside
    // the other.
    if (first.seen.back() == "beforeNode:1" && std::string(c.destroyOn) == "beforeNode:2")
      prop->setNodeValue(node(2), {vlm::Coord(2, 2, 2)});
    // Back in the outer call after a nested deletion, the last record is "deleted", so this does
    // not match and the property is not deleted twice.
    if (first.seen.back() == c.destroyOn) {
      delete prop;
      prop = nullptr;
    }
  };
  prop->addObserver(&first);
  prop->addObserver(&second);
  c.change(*prop);
  // Null only if the chosen event came and the callback deleted the property; an event that never
  // arrived fails here.
  EXPECT_EQ(prop, nullptr);
  EXPECT_THAT(first.seen, ElementsAreArray(c.first));
  EXPECT_THAT(second.seen, ElementsAreArray(c.second));
  // Does nothing on the expected path, where prop is null; it frees the property if the event
  // never came.
  delete prop;
}

const auto setNode1 = [](CoordVectorProperty& p) {
  p.setNodeValue(node(1), {vlm::Coord(1, 1, 1)});
};

// In "afterSetNode" both observers hear beforeNode:1, then the first deletes the property on
// afterNode:1, so the second gets "deleted" in its place. Where the deletion falls on a before
// event, the second hears nothing but "deleted", and no after event follows for either.
INSTANTIATE_TEST_SUITE_P(
    Property, SenderDestroyed,
    testing::Values(
        DestroyCase{"afterSetNode",
                    setNode1,
                    "afterNode:1",
                    {"beforeNode:1", "afterNode:1", "deleted"},
                    {"beforeNode:1", "deleted"}},
        DestroyCase{
            "beforeSetNode", setNode1, "beforeNode:1", {"beforeNode:1", "deleted"}, {"deleted"}},
        DestroyCase{"beforeTakeNode",
                    [](CoordVectorProperty& p) { p.takeNodeValue(node(1), {vlm::Coord(1, 1, 1)}); },
                    "beforeNode:1",
                    {"beforeNode:1", "deleted"},
                    {"deleted"}},
        DestroyCase{"beforeSetEdge",
                    [](CoordVectorProperty& p) { p.setEdgeValue(edge(0), {vlm::Coord(1, 1, 1)}); },
                    "beforeEdge:0",
                    {"beforeEdge:0", "deleted"},
                    {"deleted"}},
        DestroyCase{"beforeSetAllNodes",
                    [](CoordVectorProperty& p) { p.setAllNodeValue({vlm::Coord(1, 1, 1)}); },
                    "beforeAllNodes:-",
                    {"beforeAllNodes:-", "deleted"},
                    {"deleted"}},
        DestroyCase{"afterSetAllEdges",
                    [](CoordVectorProperty& p) { p.setAllEdgeValue({vlm::Coord(1, 1, 1)}); },
                    "afterAllEdges:-",
                    {"beforeAllEdges:-", "afterAllEdges:-", "deleted"},
                    {"beforeAllEdges:-", "deleted"}},
        // Both deliveries stop: the inner one where the property went, the
        // outer one when the first observer returns from the inner change.
        DestroyCase{"insideAnotherDelivery",
                    setNode1,
                    "beforeNode:2",
                    {"beforeNode:1", "beforeNode:2", "deleted"},
                    {"deleted"}}),
    [](const testing::TestParamInfo<DestroyCase>& info) { return std::string(info.param.name); });

}  // namespace
