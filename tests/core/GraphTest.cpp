#include "velmora/Graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TestHelpers.h"
#include "velmora/DoubleProperty.h"
#include "velmora/IntegerProperty.h"
#include "velmora/Observable.h"
#include "velmora/PropertyInterface.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing_core::collect;
using testing_core::ids;
using testing_core::makeGraph;
using vlm::edge;
using vlm::Graph;
using vlm::node;

namespace {

TEST(NodeEdge, DefaultIsInvalidAllBitsSet) {
  EXPECT_EQ(node().id, 4294967295u);
  EXPECT_FALSE(node().isValid());
  EXPECT_FALSE(edge().isValid());
  EXPECT_TRUE(node(0).isValid());
  EXPECT_TRUE(node(1) < node(2));
  EXPECT_NE(std::hash<node>()(node(1)), std::hash<node>()(node(2)));
}

// A root 0 whose children are added out of id order, plus a grandchild:
//   e0: 0->3, e1: 0->1, e2: 0->2, e3: 1->4
class SmallGraph : public testing::Test {
 protected:
  std::unique_ptr<Graph> g = makeGraph(5, {{0, 3}, {0, 1}, {0, 2}, {1, 4}});
};

TEST_F(SmallGraph, ChildrenComeInEdgeOrder) {
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 1u, 2u));
  EXPECT_THAT(ids(g->getOutEdges(node(0))), ElementsAre(0u, 1u, 2u));
  EXPECT_THAT(ids(g->childNodes(node(4))), IsEmpty());
  EXPECT_EQ(g->childCount(node(0)), 3u);
  EXPECT_EQ(g->childCount(node(3)), 0u);
}

TEST_F(SmallGraph, EndsAndDegrees) {
  EXPECT_EQ(g->source(edge(3)), node(1));
  EXPECT_EQ(g->target(edge(3)), node(4));
  EXPECT_EQ(g->indeg(node(4)), 1u);
  EXPECT_EQ(g->outdeg(node(1)), 1u);
  EXPECT_EQ(g->indeg(node(0)), 0u);
  EXPECT_THAT(ids(g->getInNodes(node(4))), ElementsAre(1u));
  EXPECT_THAT(ids(g->getInEdges(node(2))), ElementsAre(2u));
  EXPECT_EQ(g->rootNode(), node(0));
  EXPECT_EQ(g->numberOfNodes(), 5u);
  EXPECT_EQ(g->numberOfEdges(), 4u);
}

TEST_F(SmallGraph, ForeignElements) {
  EXPECT_FALSE(g->containsNode(node(5)));
  EXPECT_FALSE(g->containsNode(node()));
  EXPECT_FALSE(g->containsEdge(edge(4)));
  EXPECT_FALSE(g->source(edge(99)).isValid());
  EXPECT_EQ(g->outdeg(node(1000)), 0u);
  EXPECT_THAT(ids(g->childNodes(node(1000))), IsEmpty());
  // An edge to a node the graph does not have is refused.
  EXPECT_FALSE(g->addEdge(node(0), node(77)).isValid());
  EXPECT_EQ(g->numberOfEdges(), 4u);
}

TEST_F(SmallGraph, DeletingANodeTakesItsEdges) {
  g->delNode(node(1));
  EXPECT_FALSE(g->containsNode(node(1)));
  EXPECT_FALSE(g->containsEdge(edge(1)));
  EXPECT_FALSE(g->containsEdge(edge(3)));
  EXPECT_EQ(g->indeg(node(4)), 0u);
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 2u));
  EXPECT_THAT(ids(g->allNodes()), UnorderedElementsAre(0u, 2u, 3u, 4u));
  EXPECT_THAT(ids(g->allEdges()), UnorderedElementsAre(0u, 2u));
  // Ids are not reused.
  EXPECT_EQ(g->addNode(), node(5));
  EXPECT_EQ(g->addEdge(node(0), node(5)), edge(4));
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 2u, 5u));
}

TEST_F(SmallGraph, SelfLoopDeletedOnce) {
  const edge loop = g->addEdge(node(2), node(2));
  EXPECT_EQ(g->indeg(node(2)), 2u);
  g->delNode(node(2));
  EXPECT_FALSE(g->containsEdge(loop));
  EXPECT_EQ(g->numberOfEdges(), 3u);
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 1u));
}

TEST_F(SmallGraph, DeletingTheMiddleOfAnAdjacencyList) {
  g->delEdge(edge(1));
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 2u));
  g->delEdge(edge(2));
  g->delEdge(edge(0));
  EXPECT_THAT(ids(g->childNodes(node(0))), IsEmpty());
  g->addEdge(node(0), node(4));
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(4u));
  EXPECT_EQ(g->indeg(node(4)), 2u);
}

// Subgraphs hold a subset of their parent; what a subgraph lacks is skipped.
TEST_F(SmallGraph, SubgraphHoldsASubset) {
  Graph* sub = g->addSubGraph("sub");
  EXPECT_EQ(sub->getSuperGraph(), g.get());
  EXPECT_EQ(sub->getRoot(), g.get());
  EXPECT_EQ(sub->getName(), "sub");
  EXPECT_EQ(sub->numberOfNodes(), 0u);

  sub->addEdge(edge(2));  // brings its ends along
  sub->addEdge(edge(0));
  EXPECT_THAT(ids(sub->allNodes()), UnorderedElementsAre(0u, 2u, 3u));
  EXPECT_THAT(ids(sub->childNodes(node(0))), ElementsAre(3u, 2u));
  EXPECT_EQ(sub->childCount(node(0)), 2u);
  EXPECT_FALSE(sub->containsEdge(edge(1)));
  EXPECT_FALSE(sub->source(edge(1)).isValid());

  // Elements unknown to the root are ignored.
  sub->addNode(node(42));
  sub->addEdge(edge(42));
  EXPECT_EQ(sub->numberOfNodes(), 3u);

  // A new node made in a subgraph lands in every ancestor.
  Graph* subsub = sub->addSubGraph();
  const node n = subsub->addNode();
  const edge e = subsub->addEdge(node(2), n);
  for (const Graph* h : {static_cast<const Graph*>(g.get()), static_cast<const Graph*>(sub),
                         static_cast<const Graph*>(subsub)}) {
    EXPECT_TRUE(h->containsNode(n));
    EXPECT_TRUE(h->containsEdge(e));
    EXPECT_TRUE(h->containsNode(node(2)));
  }
  EXPECT_EQ(subsub->numberOfNodes(), 2u);

  // Adding to a grandchild what its parent lacks adds it to the parent too.
  subsub->addNode(node(4));
  EXPECT_TRUE(sub->containsNode(node(4)));
}

TEST_F(SmallGraph, DeletionInASubgraphReachesDescendantsOnly) {
  Graph* sub = g->addSubGraph();
  Graph* subsub = sub->addSubGraph();
  Graph* sibling = g->addSubGraph();
  for (unsigned int i = 0; i < 4; ++i) {
    subsub->addEdge(edge(i));
    sibling->addEdge(edge(i));
  }

  sub->delNode(node(1));
  for (const Graph* h : {sub, subsub}) {
    EXPECT_FALSE(h->containsNode(node(1)));
    EXPECT_FALSE(h->containsEdge(edge(1)));
    EXPECT_FALSE(h->containsEdge(edge(3)));
    EXPECT_EQ(h->indeg(node(4)), 0u);
    EXPECT_THAT(ids(h->childNodes(node(0))), ElementsAre(3u, 2u));
  }
  EXPECT_TRUE(g->containsNode(node(1)));
  EXPECT_TRUE(sibling->containsEdge(edge(3)));
  EXPECT_THAT(ids(g->childNodes(node(0))), ElementsAre(3u, 1u, 2u));

  // In the root the node is gone everywhere.
  g->delEdge(edge(2));
  EXPECT_FALSE(sibling->containsEdge(edge(2)));
  EXPECT_FALSE(subsub->containsEdge(edge(2)));
  g->delNode(node(0));
  EXPECT_FALSE(sibling->containsNode(node(0)));
  EXPECT_EQ(sibling->numberOfEdges(), 1u);
  EXPECT_EQ(subsub->numberOfEdges(), 0u);
}

TEST_F(SmallGraph, DeletedSubgraphLeavesItsParent) {
  Graph* a = g->addSubGraph("a");
  Graph* b = g->addSubGraph("b");
  a->addSubGraph("a1")->addNode(node(0));
  a->getLocalProperty<vlm::DoubleProperty>("w");
  EXPECT_THAT(collect(g->getSubGraphs()), ElementsAre(a, b));
  delete a;  // with its subgraph and property; ASan tells a leak
  EXPECT_THAT(collect(g->getSubGraphs()), ElementsAre(b));
  EXPECT_TRUE(g->containsNode(node(0)));
}

TEST_F(SmallGraph, PropertiesAreSeenFromDescendants) {
  Graph* sub = g->addSubGraph();
  Graph* subsub = sub->addSubGraph();
  auto* rootWeight = new vlm::DoubleProperty(g.get(), "w");
  g->attachLocalProperty("w", rootWeight);
  auto* subWeight = new vlm::DoubleProperty(sub, "w");
  sub->attachLocalProperty("w", subWeight);

  EXPECT_EQ(subsub->getProperty("w"), subWeight);  // the nearest one
  EXPECT_TRUE(subsub->hasProperty("w"));
  EXPECT_FALSE(subsub->hasLocalProperty("w"));
  EXPECT_EQ(subsub->getLocalProperty("w"), nullptr);
  EXPECT_EQ(g->getProperty("w"), rootWeight);
  EXPECT_FALSE(g->hasProperty("nothing"));
  EXPECT_EQ(g->getProperty("nothing"), nullptr);

  sub->delLocalProperty("w");
  EXPECT_EQ(subsub->getProperty("w"), rootWeight);

  // Attaching under a taken name replaces (and deletes) the old property and
  // names the new one so.
  auto* other = new vlm::IntegerProperty(g.get(), "");
  g->attachLocalProperty("w", other);
  EXPECT_EQ(g->getProperty("w"), other);
  EXPECT_EQ(other->getName(), "w");
  g->attachLocalProperty("w", other);  // the same one again: kept
  EXPECT_EQ(g->getProperty("w"), other);
  g->attachLocalProperty("v", new vlm::DoubleProperty(g.get(), "v"));
  EXPECT_THAT(collect(g->getLocalProperties()), ElementsAre("v", "w"));
}

// A property is held by one graph under one name: attaching it a second time
// would give it two owners, which would both delete it.
std::vector<std::string>* capturedWarnings = nullptr;

void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (capturedWarnings != nullptr && type == QtWarningMsg)
    capturedWarnings->push_back(message.toStdString());
}

// Collects the Qt warnings written while it lives.
class WarningCapture {
 public:
  WarningCapture() : previous(qInstallMessageHandler(captureWarning)) {
    capturedWarnings = &messages;
  }
  ~WarningCapture() {
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;
  }
  std::vector<std::string> messages;

 private:
  QtMessageHandler previous;
};

const std::string ATTACH =
    "virtual void vlm::Graph::attachLocalProperty(const std::string&, vlm::PropertyInterface*) ";

struct SecondAttachCase {
  const char* name;
  // Where the property held by `holder` as "w" is attached again; returns the
  // graph it is offered to.
  std::function<Graph*(Graph& holder, Graph& other)> target;
  const char* newName;
  const char* warning;
};

void PrintTo(const SecondAttachCase& c, std::ostream* os) {
  *os << c.name;
}

class SecondAttach : public testing::TestWithParam<SecondAttachCase> {};

TEST_P(SecondAttach, IsRefusedAndLeavesBothGraphsAsTheyWere) {
  const SecondAttachCase& c = GetParam();
  std::unique_ptr<Graph> holder = makeGraph(2, {{0, 1}});
  std::unique_ptr<Graph> other = makeGraph(2, {{0, 1}});
  auto* prop = new vlm::DoubleProperty(holder.get(), "w");
  holder->attachLocalProperty("w", prop);
  prop->setNodeValue(node(1), 4.0);
  Graph* target = c.target(*holder, *other);
  auto* kept = new vlm::IntegerProperty(target, c.newName);
  target->attachLocalProperty(c.newName, kept);
  const std::vector<std::string> holderNames = collect(holder->getLocalProperties());
  const std::vector<std::string> targetNames = collect(target->getLocalProperties());
  {
    WarningCapture warnings;
    target->attachLocalProperty(c.newName, prop);
    EXPECT_EQ(warnings.messages, std::vector<std::string>{ATTACH + c.warning});
  }
  EXPECT_EQ(collect(holder->getLocalProperties()), holderNames);
  EXPECT_EQ(collect(target->getLocalProperties()), targetNames);
  EXPECT_EQ(holder->getLocalProperty("w"), prop);
  EXPECT_EQ(target->getLocalProperty(c.newName), kept);  // not deleted
  EXPECT_EQ(prop->getName(), "w");
  EXPECT_EQ(prop->getNodeValue(node(1)), 4.0);
  // Both graphs die here, each deleting what it holds once (ASan tells more).
}

INSTANTIATE_TEST_SUITE_P(
    Graph, SecondAttach,
    testing::Values(
        SecondAttachCase{"AnotherGraph", [](Graph&, Graph& other) { return &other; }, "w",
                         "the property is already attached to another graph as \"w\"; it is not "
                         "attached as \"w\""},
        SecondAttachCase{"AnotherName", [](Graph& holder, Graph&) { return &holder; }, "v",
                         "the property is already attached to this graph as \"w\"; it is not "
                         "attached as \"v\""},
        SecondAttachCase{"ASubgraph",
                         [](Graph& holder, Graph&) { return holder.addSubGraph("sub"); }, "w",
                         "the property is already attached to another graph as \"w\"; it is not "
                         "attached as \"w\""}),
    [](const testing::TestParamInfo<SecondAttachCase>& info) {
      return std::string(info.param.name);
    });

// What counts is being held, not the graph a property was made for: one made
// for a but never attached goes to b, and once b has deleted it the name is
// free again.
TEST(Attach, AnUnattachedPropertyGoesAnywhereOnce) {
  std::unique_ptr<Graph> a = makeGraph(1, {});
  std::unique_ptr<Graph> b = makeGraph(1, {});
  auto* prop = new vlm::DoubleProperty(a.get(), "w");
  b->attachLocalProperty("x", prop);
  EXPECT_EQ(b->getLocalProperty("x"), prop);
  EXPECT_EQ(prop->getName(), "x");
  EXPECT_FALSE(a->hasLocalProperty("w"));
  b->delLocalProperty("x");
  auto* again = new vlm::DoubleProperty(a.get(), "w");
  a->attachLocalProperty("w", again);
  EXPECT_EQ(a->getLocalProperty("w"), again);
}

}  // namespace

// ---------------------------------------------------------------------------
// A property destroyed while a graph holds it leaves that graph: the name is
// free again, a subgraph sees the ancestor's property of that name, and the
// graph deletes only what it still holds (ASan and UBSan tell any read of the
// freed property).

// Tells the observer's test when a property event of the wanted type comes.
class EventHook : public vlm::Observable {
 public:
  void treatEvent(const vlm::Event& event) override {
    if (event.type() == vlm::Event::DELETION) {
      onDeletion();
      return;
    }
    const auto* pe = dynamic_cast<const vlm::PropertyEvent*>(&event);
    if (pe != nullptr && pe->getType() == on) onEvent();
  }
  vlm::PropertyEvent::PropertyEventType on = vlm::PropertyEvent::BEFORE_SET_NODE_VALUE;
  std::function<void()> onEvent = [] {};
  std::function<void()> onDeletion = [] {};
};

struct DestroyedPropertyCase {
  const char* name;
  // Destroys `prop`, held by `holder`, a subgraph of `root`. Deletes the root
  // itself, and then returns true, when that is how the property goes.
  std::function<bool(Graph* root, Graph* holder, vlm::DoubleProperty* prop, EventHook& hook)>
      destroy;
};

void PrintTo(const DestroyedPropertyCase& c, std::ostream* os) {
  *os << c.name;
}

class DestroyedProperty : public testing::TestWithParam<DestroyedPropertyCase> {};

TEST_P(DestroyedProperty, LeavesTheGraphThatHeldIt) {
  for (bool inSubgraph : {false, true}) {
    SCOPED_TRACE(inSubgraph ? "held by a subgraph" : "held by the root");
    Graph* root = makeGraph(3, {{0, 1}, {1, 2}}).release();
    Graph* holder = root;
    vlm::DoubleProperty* inherited = nullptr;
    if (inSubgraph) {
      inherited = root->getLocalProperty<vlm::DoubleProperty>("p");
      holder = root->addSubGraph("sub");
    }
    auto* prop = holder->getLocalProperty<vlm::DoubleProperty>("p");
    ASSERT_NE(prop, inherited);
    holder->getLocalProperty<vlm::IntegerProperty>("kept")->setNodeValue(node(1), 7);
    EventHook hook;
    // Told of the destruction, an observer finds the graph without it.
    bool heldWhenTold = true;
    hook.onDeletion = [&] { heldWhenTold = holder->getLocalProperty("p") == prop; };
    prop->addObserver(&hook);

    if (GetParam().destroy(root, holder, prop, hook)) {
      EXPECT_FALSE(heldWhenTold);
      continue;
    }
    EXPECT_FALSE(heldWhenTold);
    EXPECT_FALSE(holder->hasLocalProperty("p"));
    EXPECT_EQ(holder->getLocalProperty("p"), nullptr);
    EXPECT_EQ(holder->getProperty("p"), inherited);
    EXPECT_THAT(collect(holder->getLocalProperties()), ElementsAre("kept"));
    auto* again = holder->getLocalProperty<vlm::DoubleProperty>("p");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getNodeValue(node(1)), 0.0) << "a new property, not the freed one";
    EXPECT_EQ(holder->getLocalProperty<vlm::IntegerProperty>("kept")->getNodeValue(node(1)), 7);
    delete root;  // deletes `again` and the rest once each
  }
}

// The observer destroys on the event of `type` that the set sends.
DestroyedPropertyCase destroyedOnEvent(const char* name, vlm::PropertyEvent::PropertyEventType type,
                                       bool graph) {
  return {name, [type, graph](Graph* root, Graph*, vlm::DoubleProperty* prop, EventHook& hook) {
            hook.on = type;
            hook.onEvent = [=] {
              if (graph)
                delete root;
              else
                delete prop;
            };
            if (type == vlm::PropertyEvent::BEFORE_SET_ALL_NODE_VALUE ||
                type == vlm::PropertyEvent::AFTER_SET_ALL_NODE_VALUE)
              prop->setAllNodeValue(2.0);
            else
              prop->setNodeValue(node(1), 2.0);
            return graph;
          }};
}

INSTANTIATE_TEST_SUITE_P(
    Graph, DestroyedProperty,
    testing::Values(
        DestroyedPropertyCase{"ByTheCaller",
                              [](Graph*, Graph*, vlm::DoubleProperty* prop, EventHook&) {
                                delete prop;
                                return false;
                              }},
        destroyedOnEvent("BeforeASetNode", vlm::PropertyEvent::BEFORE_SET_NODE_VALUE, false),
        destroyedOnEvent("AfterASetNode", vlm::PropertyEvent::AFTER_SET_NODE_VALUE, false),
        destroyedOnEvent("BeforeASetAll", vlm::PropertyEvent::BEFORE_SET_ALL_NODE_VALUE, false),
        destroyedOnEvent("AfterASetAll", vlm::PropertyEvent::AFTER_SET_ALL_NODE_VALUE, false),
        destroyedOnEvent("WithTheGraphBeforeASetNode", vlm::PropertyEvent::BEFORE_SET_NODE_VALUE,
                         true),
        destroyedOnEvent("WithTheGraphAfterASetNode", vlm::PropertyEvent::AFTER_SET_NODE_VALUE,
                         true)),
    [](const testing::TestParamInfo<DestroyedPropertyCase>& info) {
      return std::string(info.param.name);
    });

// Replacing or deleting a property by its name deletes it once, and the
// graph holds the new one (ASan tells a second delete).
TEST(Attach, ReplacedAndDeletedPropertiesGoOnce) {
  std::unique_ptr<Graph> g = makeGraph(2, {{0, 1}});
  g->attachLocalProperty("p", new vlm::DoubleProperty(g.get(), "p"));
  auto* second = new vlm::DoubleProperty(g.get(), "p");
  g->attachLocalProperty("p", second);
  EXPECT_EQ(g->getLocalProperty("p"), second);
  g->delLocalProperty("p");
  EXPECT_FALSE(g->hasLocalProperty("p"));
  g->attachLocalProperty("p", new vlm::DoubleProperty(g.get(), "p"));
  EXPECT_TRUE(g->hasLocalProperty("p"));
}
