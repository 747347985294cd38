// The plugin and algorithm bases: release numbers, id, the category names, the
// algorithm's defaults and what it takes from its context.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "velmora/Algorithm.h"
#include "velmora/DataSet.h"
#include "velmora/Plugin.h"
#include "velmora/PluginContext.h"
#include "velmora/PluginProgress.h"

namespace {

// Exercises the plugin base, the algorithm base and the progress recorder through a minimal
// algorithm whose name and two release strings are constructor arguments. A test builds this
// object with the strings or context it needs, then reads back what the bases derived or copied.
// Release texts go in through the overridden methods and come out as integers from the base's
// accessors. The context tests hand over contexts of different kinds and compare the three
// pointers afterwards. Apart from the deletion test, objects live on the stack, and a null context
// is enough wherever no graph or data is involved.
class Probe : public vlm::Algorithm {
 public:
  explicit Probe(const vlm::PluginContext* context, std::string name = "Probe",
                 std::string release = "0.1", std::string velmoraRelease = "4.1")
      : vlm::Algorithm(context),
        _name(std::move(name)),
        _release(std::move(release)),
        _velmoraRelease(std::move(velmoraRelease)) {}

  std::string name() const override { return _name; }
  std::string group() const override { return "Test"; }
  std::string author() const override { return "Tester"; }
  std::string date() const override { return "22/12/2026"; }
  std::string info() const override { return ""; }
  std::string release() const override { return _release; }
  std::string velmoraRelease() const override { return _velmoraRelease; }
  bool run() override { return true; }

 private:
  std::string _name, _release, _velmoraRelease;
};

struct ReleaseCase {
  const char* text;
  int major;
  int minor;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter. The quotes
// keep the empty text visible.
void PrintTo(const ReleaseCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ReleaseNumbers : public testing::TestWithParam<ReleaseCase> {};

// One text serves as both the plugin's release and the framework's, so each case checks both pairs
// of accessors.
TEST_P(ReleaseNumbers, SplitAtTheFirstDot) {
  const ReleaseCase& c = GetParam();
  Probe plugin(nullptr, "Probe", c.text, c.text);
  EXPECT_EQ(plugin.major(), c.major);
  EXPECT_EQ(plugin.minor(), c.minor);
  EXPECT_EQ(plugin.velmoraMajor(), c.major);
  EXPECT_EQ(plugin.velmoraMinor(), c.minor);
}

// In "12.34.5" the second dot ends the minor number, giving 12 and 34. A missing or empty part
// counts as 0, and digits are read up to the first other character, so "0rc1" gives 0. 99999999999
// does not fit an int and is held at INT_MAX, while the 3 after the dot is still read.
INSTANTIATE_TEST_SUITE_P(Plugin, ReleaseNumbers,
                         testing::Values(ReleaseCase{"0.1", 0, 1}, ReleaseCase{"4.1", 4, 1},
                                         ReleaseCase{"12.34.5", 12, 34}, ReleaseCase{"7", 7, 0},
                                         ReleaseCase{"3.", 3, 0}, ReleaseCase{".9", 0, 9},
                                         ReleaseCase{"", 0, 0}, ReleaseCase{"beta", 0, 0},
                                         ReleaseCase{"2.0rc1", 2, 0},
                                         ReleaseCase{"99999999999.3", INT_MAX, 3}));

// Two different texts are needed here: with equal ones, accessors that read the wrong release
// would still pass.
TEST(Plugin, ReleaseAndFrameworkReleaseAreReadSeparately) {
  Probe plugin(nullptr, "Probe", "0.1", "4.2");
  EXPECT_EQ(plugin.major(), 0);
  EXPECT_EQ(plugin.minor(), 1);
  EXPECT_EQ(plugin.velmoraMajor(), 4);
  EXPECT_EQ(plugin.velmoraMinor(), 2);
}

// The first two objects differ in release alone and share an id, while the third differs by the
// case of one letter and gets another. Ids must also not be negative.
TEST(Plugin, IdFollowsTheName) {
  Probe a(nullptr, "HalVane"), b(nullptr, "HalVane", "9.9"), c(nullptr, "Halvane");
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a.id(), c.id());
  EXPECT_GE(a.id(), 0);
  EXPECT_GE(c.id(), 0);
}

TEST(Plugin, CategoryNamesAreTheEnglishWordsWithoutATranslator) {
  // The references bind to the library's own constants, so the loop compares those strings and not
  // copies. "Metric" stands twice because the double and integer categories share the word.
  const struct {
    const std::string& constant;
    const char* word;
  } cases[] = {
      {vlm::ALGORITHM_CATEGORY, "Algorithm"},
      {vlm::PROPERTY_ALGORITHM_CATEGORY, "Property"},
      {vlm::BOOLEAN_ALGORITHM_CATEGORY, "Filtering"},
      {vlm::COLOR_ALGORITHM_CATEGORY, "Coloring"},
      {vlm::DOUBLE_ALGORITHM_CATEGORY, "Metric"},
      {vlm::INTEGER_ALGORITHM_CATEGORY, "Metric"},
      {vlm::LAYOUT_ALGORITHM_CATEGORY, "Layout"},
      {vlm::SIZE_ALGORITHM_CATEGORY, "Resizing"},
      {vlm::STRING_ALGORITHM_CATEGORY, "Labeling"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.constant, c.word);
}

TEST(Algorithm, DefaultsOfTheBase) {
  Probe plugin(nullptr);
  EXPECT_EQ(plugin.icon(), ":/velmora/gui/icons/32/plugin_algorithm.png");
  EXPECT_EQ(plugin.category(), "Algorithm");
  std::string msg;
  EXPECT_TRUE(plugin.check(msg));
  EXPECT_EQ(plugin.getParameters().size(), 0u);
  EXPECT_TRUE(plugin.getDependencies().empty());
}

// Not an algorithm context: the algorithm must not read it as one.
class OtherContext : public vlm::PluginContext {
 public:
  // Same member names as the algorithm context, but with distinct non-null values that are never
  // dereferenced. If an algorithm took its pointers from here, they would show up as non-null.
  void* graph = reinterpret_cast<void*>(0x1);
  void* dataSet = reinterpret_cast<void*>(0x2);
  void* pluginProgress = reinterpret_cast<void*>(0x3);
};

TEST(Algorithm, CopiesTheThreePointersOfAnAlgorithmContextOnly) {
  alignas(8) char graphStandIn[8];  // only the address is copied, never used
  auto* graph = reinterpret_cast<vlm::Graph*>(graphStandIn);
  vlm::DataSet dataSet;
  vlm::PluginProgress progress;

  vlm::AlgorithmContext context(graph, &dataSet, &progress);
  EXPECT_EQ(context.graph, graph);
  EXPECT_EQ(context.dataSet, &dataSet);
  EXPECT_EQ(context.pluginProgress, &progress);

  Probe withContext(&context);
  EXPECT_EQ(withContext.graph, graph);
  EXPECT_EQ(withContext.dataSet, &dataSet);
  EXPECT_EQ(withContext.pluginProgress, &progress);

  // The constructor parameter is a pointer to the base context in every case, so the algorithm has
  // to recognise its own kind of context from the object's run-time type.
  const vlm::PluginContext* asBase = &context;
  Probe throughBase(asBase);
  EXPECT_EQ(throughBase.graph, graph);

  Probe withNull(nullptr);
  EXPECT_EQ(withNull.graph, nullptr);
  EXPECT_EQ(withNull.dataSet, nullptr);
  EXPECT_EQ(withNull.pluginProgress, nullptr);

  OtherContext other;
  Probe withOther(&other);
  EXPECT_EQ(withOther.graph, nullptr);
  EXPECT_EQ(withOther.dataSet, nullptr);
  EXPECT_EQ(withOther.pluginProgress, nullptr);

  vlm::AlgorithmContext empty;
  EXPECT_EQ(empty.graph, nullptr);
  EXPECT_EQ(empty.dataSet, nullptr);
  EXPECT_EQ(empty.pluginProgress, nullptr);
}

TEST(Algorithm, DeletingThroughThePluginBaseFreesTheDeclarations) {
  // Leaks or a non-virtual destructor show under the sanitizers.
  vlm::Plugin* plugin = new Probe(nullptr);
  // Gives the object one parameter and one dependency, so that its destruction has declarations to
  // release.
  plugin->addInParameter<double>("x", "help", "1.5");
  plugin->addDependency("Other", "1.0");
  ASSERT_EQ(plugin->getDependencies().size(), 1u);
  EXPECT_EQ(plugin->getDependencies().front().pluginName, "Other");
  EXPECT_EQ(plugin->getDependencies().front().pluginRelease, "1.0");
  delete plugin;
}

TEST(PluginProgress, RecordsStepsAndRequests) {
  vlm::PluginProgress progress;
  EXPECT_EQ(progress.progress(3, 10), vlm::VLM_CONTINUE);
  EXPECT_EQ(progress.step(), 3);
  EXPECT_EQ(progress.maxStep(), 10);
  // A running algorithm learns of the request from the return value of its next progress() call,
  // which is why step 4 now gets VLM_STOP.
  progress.stop();
  EXPECT_EQ(progress.progress(4, 10), vlm::VLM_STOP);
  // A cancel after a stop replaces the earlier state.
  progress.cancel();
  EXPECT_EQ(progress.state(), vlm::VLM_CANCEL);
}

}  // namespace
