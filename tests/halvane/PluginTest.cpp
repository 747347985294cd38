// The plugin as the framework meets it: registration at load, descriptors,
// declared parameters, check, and the runs it refuses.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "HalvaneHost.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"

namespace {

using halvane_test::module;
using halvane_test::runHalvane;
using vlm::PluginLister;

// Gathers the names into a set, so a comparison of two snapshots doesn't depend on the order in
// which the graph lists its properties. The iterator belongs to the caller, hence the unique_ptr.
std::set<std::string> localProperties(const vlm::Graph* g) {
  std::set<std::string> names;
  std::unique_ptr<vlm::Iterator<std::string>> it(g->getLocalProperties());
  while (it->hasNext()) names.insert(it->next());
  return names;
}

TEST(HalvaneRegistration, LoadingRegistersOneAlgorithmOnce) {
  ASSERT_NE(module(), nullptr);
  std::string error;
  EXPECT_TRUE(PluginLister::loadPlugin(HALVANE_MODULE, error)) << error;  // again: harmless
  unsigned int found = 0;
  for (const PluginLister::PluginDescription& d : PluginLister::availablePlugins()) {
    // Other plugins may be registered in the same process; only entries of this name are counted
    // and compared.
    if (d.name != "HalVane") continue;
    ++found;
    EXPECT_EQ(d.group, "Tree");
    EXPECT_EQ(d.category, "Algorithm");
    EXPECT_EQ(d.author, "Velmora Team");
    EXPECT_EQ(d.date, "07/01/2011");
    EXPECT_EQ(d.info, "Alpha");
    EXPECT_EQ(d.release, "0.1");
  }
  // This count also guards the loop: with no matching entry none of the expectations inside it
  // would run, and a second registration by the repeated load would give 2.
  EXPECT_EQ(found, 1u);
  EXPECT_NE(halvane_test::symbol<void>("HalvaneFactoryInitializer"), nullptr);
}

TEST(HalvaneObject, NullContextGivesDescriptorsAndParameters) {
  ASSERT_NE(module(), nullptr);
  std::unique_ptr<vlm::Plugin> plugin(PluginLister::getPluginObject("HalVane", nullptr));
  // A view of the object that `plugin` keeps owning. The cast yields null both for a missing
  // plugin and for one that is not an algorithm, so the one assertion below covers both.
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  ASSERT_NE(algorithm, nullptr);
  EXPECT_EQ(algorithm->graph, nullptr);
  EXPECT_EQ(algorithm->dataSet, nullptr);
  EXPECT_EQ(algorithm->pluginProgress, nullptr);
  EXPECT_EQ(algorithm->name(), "HalVane");
  EXPECT_EQ(algorithm->group(), "Tree");
  EXPECT_EQ(algorithm->category(), vlm::ALGORITHM_CATEGORY);
  EXPECT_EQ(algorithm->icon(), ":/velmora/gui/icons/32/plugin_algorithm.png");
  EXPECT_EQ(algorithm->velmoraRelease(), "4.1");
  EXPECT_EQ(algorithm->major(), 0);
  EXPECT_EQ(algorithm->minor(), 1);

  const std::vector<vlm::ParameterDescription>& params = algorithm->getParameters().getParameters();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].getName(), "leafsize");
  // Type names are in the mangled form of the Itanium C++ ABI: this one is the class
  // vlm::DoubleProperty itself, not a pointer to it, and the "b" further down is bool. A compiler
  // with another ABI would give other strings.
  EXPECT_EQ(params[0].getTypeName(), "N3vlm14DoublePropertyE");
  EXPECT_EQ(params[0].getDefaultValue(), "none");
  EXPECT_FALSE(params[0].isMandatory());
  EXPECT_EQ(params[0].getDirection(), vlm::IN_PARAM);
  EXPECT_EQ(params[1].getName(), "Real surface");
  EXPECT_EQ(params[1].getTypeName(), "b");
  EXPECT_EQ(params[1].getHelp(), "");
  EXPECT_EQ(params[1].getDefaultValue(), "true");
  EXPECT_FALSE(params[1].isMandatory());
  EXPECT_EQ(params[1].getDirection(), vlm::IN_PARAM);

  // Without a graph, check and run refuse instead of touching null.
  std::string message;
  EXPECT_FALSE(algorithm->check(message));
  EXPECT_EQ(message, "There is no graph to lay out");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(algorithm->run());
  // Ends the capture begun before run(), which reports the same text as check() but on standard
  // output and with a newline.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "There is no graph to lay out\n");

  // A second declaration of a name leaves the list as it was.
  algorithm->addInParameter<int>("leafsize", "other", "3", true);
  // The list is read anew after the addition. Still two entries, with the first keeping its type,
  // means the int declaration was neither appended nor put in place of the old one.
  ASSERT_EQ(algorithm->getParameters().size(), 2u);
  EXPECT_EQ(algorithm->getParameters().getParameters()[0].getTypeName(), "N3vlm14DoublePropertyE");
}

TEST(HalvaneObject, LeafsizeHelpIsOneHtmlFrame) {
  ASSERT_NE(module(), nullptr);
  std::unique_ptr<vlm::Plugin> plugin(PluginLister::getPluginObject("HalVane", nullptr));
  ASSERT_NE(plugin, nullptr);
  const std::string help = plugin->getParameters().getParameters().at(0).getHelp();
  const std::string head =
      "<!DOCTYPE html><html><head><style type=\"text/css\">"
      ".body { font-family: \"Segoe UI\", Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", "
      "\"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", sans-serif; }    "
      ".paramtable { width: 100%; border: 0px; border-bottom: 1px solid #C9C9C9; padding: 5px; }"
      "    .help { font-style: italic; font-size: 90%; }</style></head><body>"
      "<table border=\"0\" class=\"paramtable\">"
      "<tr><td><b>type</b><td>DoubleProperty</td></tr>"
      "<tr><td><b>values</b><td>";
  // Has to be an assertion that stops the test: the substr(head.size()) below throws if the help
  // is shorter than the head.
  ASSERT_EQ(help.substr(0, head.size()), head);
  // Leaves the wording of the two free texts open but wants each non-empty and without tags or
  // newlines. Since regex_match must consume the whole remainder, nothing may follow the closing
  // html tag.
  const std::regex rest(
      "[^<>\n]+</td></tr><tr><td><b>default</b><td>none</td></tr></table>"
      "<p class=\"help\">[^<>\n]+</p></body></html>");
  EXPECT_TRUE(std::regex_match(help.substr(head.size()), rest)) << help;
}

// check() on each kind of graph; its message is overwritten every time.
struct CheckCase {
  const char* name;
  // Fills a fresh graph, including any property that is to have the wrong class.
  void (*build)(vlm::Graph*);
  // When false, the graph is still built but the algorithm gets a null pointer instead.
  bool hasGraph;
  bool ok;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

void oneNode(vlm::Graph* g) {
  g->addNode();
}
// Each node has an incoming edge, so neither can serve as a root.
void cycle(vlm::Graph* g) {
  vlm::node a = g->addNode(), b = g->addNode();
  g->addEdge(a, b);
  g->addEdge(b, a);
}
void twoRoots(vlm::Graph* g) {
  g->addNode();
  g->addNode();
}
void nothing(vlm::Graph*) {}
// The graph itself is a valid tree here, which leaves the class of the property as the only reason
// to refuse.
void sizeIsInteger(vlm::Graph* g) {
  oneNode(g);
  g->getLocalProperty<vlm::IntegerProperty>("size");
}
void shapeIsDouble(vlm::Graph* g) {
  oneNode(g);
  g->getLocalProperty<vlm::DoubleProperty>("viewShape");
}

class HalvaneCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(HalvaneCheck, OverwritesTheMessage) {
  const CheckCase& c = GetParam();
  ASSERT_NE(module(), nullptr);
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  c.build(g.get());
  // Declared before `plugin`, and the graph before both, so that destruction in reverse order
  // removes the plugin first, while the context and graph it was given still exist.
  vlm::AlgorithmContext context(c.hasGraph ? g.get() : nullptr);
  std::unique_ptr<vlm::Plugin> plugin(PluginLister::getPluginObject("HalVane", &context));
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  ASSERT_NE(algorithm, nullptr);
  // A stale text, so that a check() that leaves the message alone shows up, on success as well as
  // on refusal.
  std::string message = "left over from before";
  EXPECT_EQ(algorithm->check(message), c.ok);
  EXPECT_EQ(message, c.message);
}

// The context carries no leafsize, so the weights come from "size" and its class matters.
const CheckCase CHECK_CASES[] = {
    {"Tree", oneNode, true, true, ""},
    {"Cycle", cycle, true, false, "The graph is not a tree"},
    {"TwoRoots", twoRoots, true, false, "The graph is not a tree"},
    {"Empty", nothing, true, false, "The graph is not a tree"},
    {"NoGraph", oneNode, false, false, "There is no graph to lay out"},
    {"SizeOfOtherClass", sizeIsInteger, true, false,
     "The property \"size\" is not of the class vlm::DoubleProperty"},
    {"OutputOfOtherClass", shapeIsDouble, true, false,
     "The property \"viewShape\" is not of the class vlm::IntegerProperty"},
};

INSTANTIATE_TEST_SUITE_P(Graphs, HalvaneCheck, ::testing::ValuesIn(CHECK_CASES),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           // Becomes part of the test's name, so names must be unique within the
                           // table and consist of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Runs that refuse: one line on standard output, false, and no property made,
// removed or written.
struct RefusalCase {
  const char* name;
  const char* taken;      // a property name bound to a property of another class
  const char* className;  // the class the run expects under that name
  void (*build)(vlm::Graph*);
  bool hasGraph;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class HalvaneRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(HalvaneRefusal, WritesOneLineAndTouchesNothing) {
  const RefusalCase& c = GetParam();
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  c.build(g.get());
  // A weight property given by parameter, except when "size" is the one at fault.
  vlm::DoubleProperty* weights = nullptr;
  vlm::DataSet dataSet;
  // With a leafsize parameter the class of "size" would not matter and the run would succeed, so
  // that case goes without one.
  if (std::string(c.taken) != "size") {
    weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
    // A marker value: a weight pass that stored sums or clamped weights would replace it, which
    // the loop at the end would notice.
    weights->setAllNodeValue(-1.0);
    dataSet.set("leafsize", weights);
  }
  vlm::PropertyInterface* other = nullptr;
  if (*c.taken != '\0') {
    // The run wants an IntegerProperty for "viewShape", so an integer one would be no conflict
    // there and a double one is used; for the other names an integer property is the wrong class.
    // The cast gives both branches a common type.
    other = std::string(c.taken) == "viewShape"
                ? static_cast<vlm::PropertyInterface*>(
                      g->getLocalProperty<vlm::DoubleProperty>(c.taken))
                : g->getLocalProperty<vlm::IntegerProperty>(c.taken);
  }
  // Taken once the weights and the conflicting property exist, so the set differs afterwards only
  // by what the run itself adds or removes.
  const std::set<std::string> before = localProperties(g.get());

  const halvane_test::RunResult r = runHalvane(c.hasGraph ? g.get() : nullptr, &dataSet);
  EXPECT_FALSE(r.ok);
  std::string expected =
      c.hasGraph ? "The graph is not a tree\n" : "There is no graph to lay out\n";
  // A conflicting class decides the message. It names the class the run expects, not the one it
  // found.
  if (*c.taken != '\0')
    expected =
        "The property \"" + std::string(c.taken) + "\" is not of the class " + c.className + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(localProperties(g.get()), before);
  if (other != nullptr) {
    // Equal name sets would not reveal a property deleted and made again under its old name; the
    // pointer comparison is there for that.
    EXPECT_EQ(g->getLocalProperty(c.taken), other);
  }
  if (weights != nullptr) {
    std::unique_ptr<vlm::Iterator<vlm::node>> it(g->allNodes());
    while (it->hasNext()) EXPECT_EQ(weights->getNodeValue(it->next()), -1.0);
  }
}

// A root with two leaves: valid as a tree, so that a refusal comes from the missing graph or the
// property class.
void smallTree(vlm::Graph* g) {
  vlm::node r = g->addNode();
  g->addEdge(r, g->addNode());
  g->addEdge(r, g->addNode());
}

const RefusalCase REFUSAL_CASES[] = {
    {"NotATree", "", "", cycle, true},
    {"EmptyGraph", "", "", nothing, true},
    {"NoGraph", "", "", smallTree, false},
    {"Size", "size", "vlm::DoubleProperty", smallTree, true},
    {"PolygonCoords", "viewPolygonCoords", "vlm::CoordVectorProperty", smallTree, true},
    {"Layout", "viewLayout", "vlm::LayoutProperty", smallTree, true},
    {"Size2D", "viewSize", "vlm::SizeProperty", smallTree, true},
    {"Shape", "viewShape", "vlm::IntegerProperty", smallTree, true},
    {"LabelPaths", "viewLabelPaths", "vlm::CoordVectorProperty", smallTree, true},
    {"LabelPathsSize", "viewLabelPathsSize", "vlm::DoubleVectorProperty", smallTree, true},
};

INSTANTIATE_TEST_SUITE_P(Causes, HalvaneRefusal, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

// Counterpart of the "Size" case above: the same tree and the same conflicting property, but with
// leafsize given, and the run succeeds. As a plain TEST it is listed under HalvaneRefusal, while
// the parameterized ones are listed under Causes/HalvaneRefusal, which matters for test filters.
TEST(HalvaneRefusal, SizeOfOtherClassIsIrrelevantWithLeafsize) {
  std::unique_ptr<vlm::Graph> g(vlm::newGraph());
  smallTree(g.get());
  g->getLocalProperty<vlm::IntegerProperty>("size");
  vlm::DataSet dataSet;
  dataSet.set("leafsize", g->getLocalProperty<vlm::DoubleProperty>("weights"));
  const halvane_test::RunResult r = runHalvane(g.get(), &dataSet);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "");
}

// A total weight that is not finite: refused after the weight pass, before
// any output property is made.
TEST(HalvaneRefusal, NonFiniteTotalWeight) {
  const double inf = std::numeric_limits<double>::infinity();
  // Two ways to an infinite total: a leaf that is infinite itself, and two finite leaves whose
  // sum, 2e308, exceeds the largest double of about 1.8e308.
  const std::vector<std::vector<double>> leafWeights = {{1.0, inf}, {1e308, 1e308}};
  for (const std::vector<double>& leaves : leafWeights) {
    std::unique_ptr<vlm::Graph> g(vlm::newGraph());
    vlm::node root = g->addNode();
    auto* weights = g->getLocalProperty<vlm::DoubleProperty>("weights");
    for (double w : leaves) {
      vlm::node leaf = g->addNode();
      g->addEdge(root, leaf);
      weights->setNodeValue(leaf, w);
    }
    vlm::DataSet dataSet;
    dataSet.set("leafsize", weights);
    const halvane_test::RunResult r = runHalvane(g.get(), &dataSet);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "The total weight of the tree is not finite\n");
    // Only the property made by the test is there, so the refusal came before the outputs were
    // created.
    EXPECT_EQ(localProperties(g.get()), std::set<std::string>{"weights"});
    // The test never sets the root's weight, so infinity here can only be the stored sum of the
    // leaves. Unlike the refusals above, this one therefore leaves the given weight property
    // changed.
    EXPECT_EQ(weights->getNodeValue(root), inf);  // the weight pass has run
  }
}

}  // namespace
