// The data outputs written from the shaped tree, each node's sector from the
// rules and its view values from the sector kernel as it is written: the same
// bytes as the data of the plugin's run, whose properties hold what it
// stored, and the same refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "command/RunError.h"
#include "fixtures/DataWriterCases.h"
#include "fixtures/LayoutPlugin.h"
#include "fixtures/RandomTrees.h"
#include "fixtures/RingSettings.h"
#include "layout/HiddenSectors.h"
#include "layout/LayoutRun.h"
#include "layout/LayoutStage.h"
#include "layout/PageDrawing.h"
#include "layout/PictureFolding.h"
#include "layout/SceneHints.h"
#include "read/TreeData.h"
#include "shape/ShapeStage.h"
#include "shape/TreeShaping.h"

namespace hv {
namespace {

// Builds trees node by node; node 0 is the root.
struct TreeBuilder {
  TreeData tree;
  std::uint32_t add(std::uint32_t parent, double weight, const std::string& name) {
    const std::uint32_t id = static_cast<std::uint32_t>(tree.parent.size());
    tree.parent.push_back(parent);
    tree.names.push_back(name);
    tree.weights.push_back(weight);
    tree.lines.push_back(id + 1);
    tree.ids.push_back("i" + std::to_string(id));
    return id;
  }
  TreeBuilder() { add(TreeData::NO_PARENT, NAN, "root"); }
};

// One path `n` nodes deep, each level beside a small leaf: the levels are
// nearly whole rings, whose boxes' centres come within the points' tolerance
// of the origin (the store keeps those as the origin), and the paths run
// deeper than the CSV writes whole.
TreeData levelsWithSides(std::uint32_t n) {
  TreeBuilder b;
  std::uint32_t at = 0;
  for (std::uint32_t i = 1; i <= n; ++i) {
    const std::uint32_t next = b.add(at, i == n ? 1 : NAN, "level " + std::to_string(i));
    b.add(at, i, "side " + std::to_string(i));
    at = next;
  }
  return b.tree;
}

// One path `n` nodes deep below the root, its one leaf weighing 1.
TreeData chain(std::uint32_t n) {
  TreeBuilder b;
  std::uint32_t at = 0;
  for (std::uint32_t i = 1; i <= n; ++i) at = b.add(at, i == n ? 1 : NAN, "c" + std::to_string(i));
  return b.tree;
}

// A root with many children of weights over many magnitudes, some below the
// least leaf weight, names needing quotes in CSV and escapes in JSON.
TreeData wideAndOdd(std::uint32_t n) {
  TreeBuilder b;
  const std::uint32_t folder = b.add(0, NAN, "a \"folder\", with commas");
  for (std::uint32_t i = 1; i < n; ++i) {
    const double w = i % 7 == 0 ? 1e-9 : std::pow(1.7, static_cast<double>(i % 40));
    b.add(i % 3 == 0 ? folder : 0, w, "f\t" + std::to_string(i) + "\xC3\xA9");
  }
  return b.tree;
}

ShapeOptions shaped(ChildOrder order, double groupBelow = 0) {
  ShapeOptions s;
  s.order = order;
  s.groupBelowDegrees = groupBelow;
  s.branchValues = BranchValues::Remainder;
  return s;
}
LayoutSettings equalWidth(LayoutSettings l = {}) {
  l.equalWidth = true;
  return l;
}

struct DataCase {
  const char* name;
  std::function<TreeData()> tree;
  ShapeOptions shape;
  LayoutSettings layout;
  bool compared = false;  // with old weights and item counts, as --compare gives them
  // Thousands of levels of two nodes: too narrow for a level to be cut into
  // parts on threads, and too many to start threads for each.
  bool narrow = false;
};

const std::vector<DataCase>& dataCases() {
  static const std::vector<DataCase> cases = {
      {"single node", [] { return TreeBuilder().tree; }, {}, {}},
      {"random, equal area", [] { return test::randomTree(3000); }, {}, {}},
      {"random, equal width", [] { return test::randomTree(3000); }, shaped(ChildOrder::Size),
       equalWidth()},
      {"random, ring settings", [] { return test::randomTree(3000); }, shaped(ChildOrder::Name),
       test::rings(3.5, 0.25)},
      {"random, equal width and ring settings",
       [] { return test::randomTree(3000); },
       {},
       equalWidth(test::rings(0.75, 4))},
      {"random, grouped", [] { return test::randomTree(3000); }, shaped(ChildOrder::Size, 2), {}},
      {"random, compared",
       [] { return test::randomTree(3000); },
       shaped(ChildOrder::Size),
       {},
       true},
      {"levels with sides", [] { return levelsWithSides(300); }, {}, {}},
      {"levels with sides, equal width", [] { return levelsWithSides(300); }, {}, equalWidth()},
      {"chain", [] { return chain(400); }, {}, {}},
      {"wide and odd, grouped",
       [] { return wideAndOdd(5000); },
       shaped(ChildOrder::Size, 0.5),
       {},
       true},
      // More nodes than one writer thread takes, so that several write.
      {"random, many nodes", [] { return test::randomTree(40000); }, shaped(ChildOrder::Size), {}},
      // As many, each level a ring of its own, far deeper than the paths go.
      {"levels with sides, many nodes",
       [] { return levelsWithSides(9000); },
       {},
       equalWidth(),
       false,
       true},
  };
  return cases;
}

// The hints of `input` shaped as `c` says, with old weights and item counts
// for a compared case.
SceneHints hintsOf(const TreeData& input, const ShapedTree& tree, const DataCase& c) {
  SceneHints hints = sceneHintsOf(input, tree, c.shape.equalWeights, WeightUnit{});
  hints.inputIds.resize(tree.size());
  for (std::uint32_t k = 0; k < tree.size(); ++k) {
    if (tree.source[k] < input.ids.size()) hints.inputIds[k] = input.ids[tree.source[k]];
  }
  if (c.compared) {
    hints.oldWeight.resize(tree.size());
    hints.items.resize(tree.size());
    for (std::uint32_t k = 0; k < tree.size(); ++k) {
      hints.oldWeight[k] = k % 5 == 0 ? 0 : 0.5 + k;
      hints.items[k] = k % 11;
    }
  }
  return hints;
}

// Each writer's text of `d`, by format.
std::vector<std::string> dataTexts(const Drawing& d) {
  std::vector<std::string> texts;
  for (const auto& [format, write] : test::dataWriters(d)) {
    std::ostringstream out;
    std::string error;
    EXPECT_TRUE(write(out, error)) << format << ": " << error;
    texts.push_back(out.str());
  }
  std::ostringstream out;
  std::string error;
  EXPECT_TRUE(writeJson(d, out, error, JSON_ID | JSON_VIEW_SIZE | JSON_X1)) << error;
  texts.push_back(out.str());
  return texts;
}

// Where two texts first differ, with a little around it.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i < 60 ? 0 : i - 60;
  return "at byte " + std::to_string(i) + ": ..." + a.substr(from, 120) + "... against ..." +
         b.substr(from, 120) + "...";
}

// Every float of every view value, every sector span and label mode is what
// the plugin stored, in JSON (the shortest text of each float), TSV, CSV and
// JSON of a few fields.
TEST(DataFromRules, TheDataAreTheBytesOfThePluginsRun) {
  const char* formats[] = {"json", "tsv", "csv", "json with a few fields"};
  for (const DataCase& c : dataCases()) {
    SCOPED_TRACE(c.name);
    const TreeData input = c.tree();
    const ShapedTree tree = shapeTree(input, c.shape);

    LaidOutTree run;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(tree, c.layout, test::layoutPlugin(), run, refusal, error))
        << refusal << error;
    applySceneHints(hintsOf(input, tree, c), run.drawing);
    const std::vector<std::string> expected = dataTexts(run.drawing);

    ShapedInput shapedInput{tree, hintsOf(input, tree, c), false};
    const LaidOut data = layoutStage(std::move(shapedInput), c.layout, LayoutUse::Data, 1200,
                                     test::layoutPlugin(), "t", true);
    ASSERT_EQ(data.tree.drawing.polygons, nullptr) << "the data were laid out whole";
    const std::vector<std::string> texts = dataTexts(data.tree.drawing);
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(formats[i]);
      EXPECT_TRUE(texts[i] == expected[i]) << firstDifference(texts[i], expected[i]);
    }
  }
}

// The level walks in one part each: the drawings of one thread.
constexpr std::size_t ONE_PART = std::numeric_limits<std::size_t>::max();

// Whether two vectors hold the same bytes.
template <typename T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// What the data's and the page's drawings hold, compared byte for byte.
void expectSameDrawing(const Drawing& got, const Drawing& one) {
  EXPECT_TRUE(sameBytes(got.sectors, one.sectors)) << "sectors";
  EXPECT_TRUE(sameBytes(got.weight, one.weight)) << "weights";
  EXPECT_TRUE(sameBytes(got.depth, one.depth)) << "depths";
  EXPECT_TRUE(sameBytes(got.branch, one.branch)) << "branches";
  EXPECT_TRUE(sameBytes(got.graphNodes, one.graphNodes)) << "the graph's numbers";
  EXPECT_EQ(got.parent, one.parent);
  EXPECT_EQ(got.names, one.names);
  EXPECT_EQ(got.branchCount, one.branchCount);
  EXPECT_EQ(got.root, one.root);
}

// The drawings made from the tree walk it a level at a time, each level in
// parts on several threads. Levels cut into parts of a node or a few, on as
// many threads as the cores, give every double and number of one thread's
// walk, and the same data in every format; so do the check tree and the
// ring test that come of the same walks. (The narrowest parts are written
// out in every format too.)
TEST(DataFromTreeOnThreads, PartsGiveTheOneThreadBytes) {
  const std::size_t parts[] = {1, 100};
  for (const DataCase& c : dataCases()) {
    if (c.narrow) continue;
    SCOPED_TRACE(c.name);
    const TreeData input = c.tree();
    const ShapedTree tree = shapeTree(input, c.shape);
    const Drawing one = dataDrawing(ShapedTree(tree), c.layout, ONE_PART);
    const Drawing onePage = pageDrawing(ShapedTree(tree), c.layout, ONE_PART);
    const bool alike = foldedRunRefusesAlike(tree, c.layout, ONE_PART);
    ASSERT_TRUE(alike);
    Drawing withHints = dataDrawing(ShapedTree(tree), c.layout, ONE_PART);
    applySceneHints(hintsOf(input, tree, c), withHints);
    const std::vector<std::string> oneTexts = dataTexts(withHints);
    for (const std::size_t part : parts) {
      SCOPED_TRACE("parts of " + std::to_string(part) + " nodes");
      {
        SCOPED_TRACE("data");
        expectSameDrawing(dataDrawing(ShapedTree(tree), c.layout, part), one);
      }
      {
        SCOPED_TRACE("page");
        expectSameDrawing(pageDrawing(ShapedTree(tree), c.layout, part), onePage);
      }
      EXPECT_EQ(foldedRunRefusesAlike(tree, c.layout, part), alike);
      ShapedTree taken = tree;
      std::optional<DataFromTree> data = dataFromTree(taken, c.layout, part);
      ASSERT_TRUE(data.has_value());
      EXPECT_EQ(taken.size(), 0u) << "the tree is taken";
      const ShapedTree check = checkTreeOf(tree);
      EXPECT_TRUE(sameBytes(data->check.leafWeight, check.leafWeight));
      EXPECT_EQ(data->check.totalWeight, check.totalWeight);
      EXPECT_EQ(data->check.names, check.names);
      {
        SCOPED_TRACE("data with the check");
        expectSameDrawing(data->drawing, one);
      }
      if (part != 1) continue;
      applySceneHints(hintsOf(input, tree, c), data->drawing);
      const std::vector<std::string> texts = dataTexts(data->drawing);
      ASSERT_EQ(texts.size(), oneTexts.size());
      for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(texts[i] == oneTexts[i]) << firstDifference(texts[i], oneTexts[i]);
      }
    }
  }
}

// A tree whose rings the layout refuses deep down leaves the tree as it
// was, whatever the parts, for the layout of the whole to refuse.
TEST(DataFromTreeOnThreads, ARefusedTreeIsLeftWhole) {
  const ShapedTree tree = shapeTree(chain(60), ShapeOptions{});
  for (const std::size_t part : {std::size_t(1), ONE_PART}) {
    for (const LayoutSettings& layout : {test::rings(0, 1), equalWidth(test::rings(1e37, 1))}) {
      ShapedTree kept = tree;
      EXPECT_FALSE(dataFromTree(kept, layout, part).has_value());
      EXPECT_EQ(kept.names, tree.names);
      EXPECT_EQ(kept.child, tree.child);
      EXPECT_FALSE(foldedRunRefusesAlike(tree, layout, part));
    }
  }
}

// Settings that the layout refuses are refused for the data with the
// layout's own message, whether its rings are refused at once or only deep
// down the tree.
TEST(DataFromRules, TheLayoutsRefusalsStand) {
  const TreeData deep = chain(60);
  const struct {
    const char* what;
    LayoutSettings layout;
  } cases[] = {
      {"a ring width of 0", test::rings(0, 1)},
      {"a negative gap", test::rings(10, -1)},
      {"a width that is not a number", test::rings(NAN, 1)},
      {"equal-width rings outgrowing floats deep down", equalWidth(test::rings(1e37, 1))},
      {"equal-area rings outgrowing floats", test::rings(5e37, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ShapedTree tree = shapeTree(deep, ShapeOptions{});
    LaidOutTree run;
    std::string refusal, error;
    ASSERT_FALSE(runLayout(tree, c.layout, test::layoutPlugin(), run, refusal, error));
    const std::string expected = "t: " + (refusal.empty() ? error : refusal);
    try {
      layoutStage(ShapedInput{tree, SceneHints{}, false}, c.layout, LayoutUse::Data, 1200,
                  test::layoutPlugin(), "t", true);
      ADD_FAILURE() << "not refused; the layout says: " << expected;
    } catch (const RunError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

// Folders too small to see, of files on the outermost ring: any of them
// could hold the point farthest from the centre. The folded first view of
// the page puts back only the one that sets its frame, and what it leaves
// out is counted as the whole tree's layout counts it.
TEST(DataFromRules, TheFirstViewPutsBackOnlyTheSectorThatFramesIt) {
  TreeBuilder b;
  for (int t = 0; t < 10; ++t) {
    const std::uint32_t top = b.add(0, NAN, "t" + std::to_string(t));
    for (int f = 0; f < 2000; ++f) {
      const std::uint32_t folder = b.add(top, NAN, "d" + std::to_string(f));
      for (int i = 0; i < 2; ++i) b.add(folder, 1 + (i * 37 + f) % 3, "x" + std::to_string(i));
    }
  }
  for (const LayoutSettings& layout : {LayoutSettings{}, equalWidth()}) {
    const ShapedTree tree = shapeTree(b.tree, shaped(ChildOrder::Size));
    const FoldedTree folded = foldForPicture(tree, layout, 1200);
    EXPECT_LE(folded.hidden.size(), 1u);
    LaidOutTree view, whole;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(folded.tree, layout, test::layoutPlugin(), view, refusal, error))
        << refusal << error;
    ASSERT_TRUE(completeFoldedDrawing(folded, view, error)) << error;
    ASSERT_TRUE(runLayout(tree, layout, test::layoutPlugin(), whole, refusal, error))
        << refusal << error;
    EXPECT_EQ(
        hiddenSectorsNote(countHiddenSectors(view.drawing, 1200, foldedAwayOf(folded)), 1200, true),
        hiddenSectorsNote(countHiddenSectors(whole.drawing, 1200), 1200, true));
  }
}

}  // namespace
}  // namespace hv
