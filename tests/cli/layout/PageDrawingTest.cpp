// The page written from the shaped tree, without the layout: the same bytes as
// the page of the laid-out tree, the same note on what its first view leaves
// out, and the same refusals.
#include "layout/PageDrawing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command/Host.h"
#include "draw/PictureWriters.h"
#include "fixtures/LayoutPlugin.h"
#include "fixtures/RingSettings.h"
#include "fixtures/SameFoldings.h"
#include "fixtures/SameTrees.h"
#include "fixtures/TempFolder.h"
#include "layout/HiddenSectors.h"
#include "layout/LayoutRun.h"
#include "layout/PictureFolding.h"
#include "layout/SceneHints.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"

namespace hv {
namespace {

// Builds trees node by node; node 0 is the root, named and weighed as given.
struct TreeBuilder {
  TreeData tree;
  std::uint32_t add(std::uint32_t parent, double weight, const std::string& name = "") {
    const std::uint32_t id = static_cast<std::uint32_t>(tree.parent.size());
    tree.parent.push_back(parent);
    tree.names.push_back(name.empty() ? "n" + std::to_string(id) : name);
    tree.weights.push_back(weight);
    tree.lines.push_back(id + 1);
    tree.ids.push_back(std::to_string(id));
    return id;
  }
  TreeBuilder() { add(TreeData::NO_PARENT, NAN, "root"); }
};

// Each node below a random earlier one, names in random order (so that a
// sort by name moves them), weights over many orders of magnitude with some
// zero, tiny or missing, and some inner nodes carrying a value of their own
// (`innerValues`), so that sums show the order of their additions.
TreeData randomTree(std::uint32_t n, unsigned seed, bool innerValues) {
  TreeBuilder b;
  std::mt19937 random(seed);
  for (std::uint32_t i = 1; i < n; ++i) {
    // Towards the root, so that a few nodes have many children.
    const double u = std::uniform_real_distribution<double>(0, 1)(random);
    const std::uint32_t parent = static_cast<std::uint32_t>(u * u * u * i);
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    const double weight = kind == 0   ? 0.0
                          : kind == 1 ? 3e-6
                          : kind == 2
                              ? NAN
                              : std::exp(std::uniform_real_distribution<double>(-3, 9)(random));
    b.add(parent, weight, "e" + std::to_string((i * 7919u) % n));
  }
  // Inner nodes have no value, or with `innerValues`, every fifth has one:
  // read as its own part, or as its subtree's total, which holds its
  // children's and some more.
  std::vector<double> sum(n, 0);
  std::vector<bool> inner(n, false);
  for (std::uint32_t i = 1; i < n; ++i) inner[b.tree.parent[i]] = true;
  for (std::uint32_t i = n; i-- > 1;) {
    double& w = b.tree.weights[i];
    if (inner[i]) w = innerValues && i % 5 == 0 ? 1.5 * sum[i] + 1 : NAN;
    sum[i] = std::isnan(w) ? sum[i] : w;
    sum[b.tree.parent[i]] += sum[i];
  }
  return b.tree;
}

// One path `n` nodes deep below a heavy leaf: the path is far too thin to see.
TreeData heavyLeafAndThinChain(std::uint32_t n) {
  TreeBuilder b;
  b.add(0, 1e9);
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < n; ++i) at = b.add(at, i + 1 == n ? 1e-5 : NAN);
  return b.tree;
}

struct PageCase {
  const char* name;
  std::function<TreeData()> tree;
  ShapeOptions shape;
  LayoutSettings layout;
  double size;
};

ShapeOptions shapeOf(ChildOrder order, std::uint32_t maxDepth = UINT32_MAX, double groupBelow = 0,
                     BranchValues values = BranchValues::Remainder) {
  ShapeOptions s;
  s.order = order;
  s.maxDepth = maxDepth;
  s.groupBelowDegrees = groupBelow;
  s.branchValues = values;
  return s;
}
ShapeOptions equalLeaves() {
  ShapeOptions s = shapeOf(ChildOrder::Size);
  s.equalWeights = true;
  s.branchValues = BranchValues::Ignore;
  return s;
}
LayoutSettings layoutOf(bool equalWidth, bool equalWeights = false) {
  LayoutSettings l;
  l.equalWidth = equalWidth;
  l.equalWeights = equalWeights;
  return l;
}
using test::rings;

const std::vector<PageCase>& pageCases() {
  static const std::vector<PageCase> cases = {
      {"single node", [] { return TreeBuilder().tree; }, {}, {}, 1200},
      {"random, input order", [] { return randomTree(6000, 1, false); }, {}, {}, 1200},
      {"random, by size",
       [] { return randomTree(6000, 2, false); },
       shapeOf(ChildOrder::Size),
       {},
       600},
      {"random, by name",
       [] { return randomTree(6000, 3, false); },
       shapeOf(ChildOrder::Name),
       {},
       1200},
      {"random, max depth",
       [] { return randomTree(6000, 4, false); },
       shapeOf(ChildOrder::Size, 3),
       {},
       1200},
      {"random, grouped",
       [] { return randomTree(6000, 5, false); },
       shapeOf(ChildOrder::Size, UINT32_MAX, 1.5),
       {},
       800},
      {"random, grouped and max depth",
       [] { return randomTree(6000, 6, true); },
       shapeOf(ChildOrder::Input, 4, 0.5),
       {},
       1200},
      {"random, equal leaves", [] { return randomTree(6000, 7, false); }, equalLeaves(),
       layoutOf(false, true), 1200},
      {"random, equal width", [] { return randomTree(6000, 8, false); }, shapeOf(ChildOrder::Size),
       layoutOf(true), 1200},
      {"random, ring settings",
       [] { return randomTree(6000, 9, false); },
       {},
       rings(3.5, 0.25),
       500},
      {"random, own values as fillers",
       [] { return randomTree(6000, 10, true); },
       shapeOf(ChildOrder::Size),
       {},
       1200},
      {"random, totals on inner nodes",
       [] { return randomTree(6000, 11, true); },
       shapeOf(ChildOrder::Input, UINT32_MAX, 0, BranchValues::Total),
       {},
       1200},
      {"random, totals grouped", [] { return randomTree(6000, 12, true); },
       shapeOf(ChildOrder::Size, UINT32_MAX, 1, BranchValues::Total), layoutOf(true), 300},
      {"thin chain", [] { return heavyLeafAndThinChain(300); }, {}, {}, 1200},
  };
  return cases;
}

// The page, as the command wrote it from the laid-out tree: the layout's
// drawing with the scene hints.
std::string pageOfLayout(const TreeData& input, const PageCase& c) {
  const ShapedTree shaped = shapeTree(input, c.shape);
  LaidOutTree laidOut;
  std::string refusal, error;
  EXPECT_TRUE(runLayout(shaped, c.layout, test::layoutPlugin(), laidOut, refusal, error))
      << refusal << error;
  applySceneHints(sceneHintsOf(input, shaped, c.shape.equalWeights, WeightUnit{}), laidOut.drawing);
  laidOut.drawing.weightsAreBytes = true;
  PictureOptions options;
  options.size = c.size;
  options.title = "t";
  std::ostringstream out;
  EXPECT_TRUE(writeHtml(laidOut.drawing, options, out, error)) << error;
  return out.str();
}

std::string pageOfTree(const TreeData& input, const PageCase& c) {
  ShapedTree shaped = shapeTree(input, c.shape);
  SceneHints hints = sceneHintsOf(input, shaped, c.shape.equalWeights, WeightUnit{});
  Drawing drawing = pageDrawing(std::move(shaped), c.layout);
  drawing.branchHue = std::move(hints.branchHue);
  drawing.kind = std::move(hints.kind);
  drawing.colourValue = std::move(hints.colourValue);
  drawing.weightsAreBytes = true;
  PictureOptions options;
  options.size = c.size;
  options.title = "t";
  std::ostringstream out;
  std::string error;
  EXPECT_TRUE(writeHtml(drawing, options, out, error)) << error;
  return out.str();
}

// Where two texts first differ, with a little around it.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i < 40 ? 0 : i - 40;
  return "at byte " + std::to_string(i) + ": ..." + a.substr(from, 80) + "... against ..." +
         b.substr(from, 80) + "...";
}

// Every node's name, parent, weight (to the last bit), place and the ring
// settings come out as the layout's run gives them to the page.
TEST(PageDrawing, ThePageIsTheSameBytesWithoutTheLayout) {
  for (const PageCase& c : pageCases()) {
    SCOPED_TRACE(c.name);
    const TreeData input = c.tree();
    const std::string expected = pageOfLayout(input, c);
    const std::string page = pageOfTree(input, c);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(page == expected) << firstDifference(page, expected);
  }
}

// What the page's first view leaves out, counted on the tree folded for it,
// is what the full layout's drawing counts.
TEST(PageDrawing, TheFoldedTreeCountsWhatTheFirstViewLeavesOut) {
  for (const PageCase& c : pageCases()) {
    SCOPED_TRACE(c.name);
    const TreeData input = c.tree();
    const ShapedTree shaped = shapeTree(input, c.shape);
    std::string refusal, error;
    LaidOutTree full;
    ASSERT_TRUE(runLayout(shaped, c.layout, test::layoutPlugin(), full, refusal, error))
        << refusal << error;
    const HiddenSectors expected = countHiddenSectors(full.drawing, c.size);

    ASSERT_TRUE(foldedRunRefusesAlike(shaped, c.layout));
    const FoldedTree folded = foldForPicture(shaped, c.layout, c.size);
    LaidOutTree view;
    ASSERT_TRUE(runLayout(folded.tree, c.layout, test::layoutPlugin(), view, refusal, error))
        << refusal << error;
    ASSERT_TRUE(completeFoldedDrawing(folded, view, error)) << error;
    const HiddenSectors hidden = countHiddenSectors(view.drawing, c.size, foldedAwayOf(folded));
    EXPECT_EQ(hidden.sectors, expected.sectors);
    EXPECT_EQ(hidden.hidden, expected.hidden);
    EXPECT_EQ(hiddenSectorsNote(hidden, c.size), hiddenSectorsNote(expected, c.size));
  }
}

// Rings whose schedule the layout refuses somewhere down the tree are judged
// on the whole tree's depth, not on a folded tree's.
TEST(PageDrawing, RingsNearTheLayoutsLimitsAreNotJudgedOnAFoldedTree) {
  const ShapedTree chain = shapeTree(heavyLeafAndThinChain(40), ShapeOptions{});
  const ShapedTree shallow = shapeTree(heavyLeafAndThinChain(2), ShapeOptions{});
  auto equalWidthRings = [](double width, double gap) {
    LayoutSettings l = rings(width, gap);
    l.equalWidth = true;
    return l;
  };
  const struct {
    const char* what;
    const ShapedTree& tree;
    LayoutSettings layout;
    bool alike;
  } cases[] = {
      {"the module's rings", chain, LayoutSettings{}, true},
      {"rings outgrowing floats deep down", chain, equalWidthRings(1e37, 1), false},
      {"the same rings on a shallow tree", shallow, equalWidthRings(1e37, 1), true},
      {"a gap outgrowing floats", chain, equalWidthRings(1, 1e37), false},
      {"equal-area rings outgrowing floats", chain, rings(5e37, 0), false},
      {"a ring width of 0", chain, rings(0, 1), false},
      {"a negative gap", chain, rings(10, -1), false},
      {"a width that is not a number", chain, rings(NAN, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(foldedRunRefusesAlike(c.tree, c.layout), c.alike);
  }
}

// Whether two vectors hold the same bytes.
template <typename T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// What the page carries of a drawing, compared byte for byte.
void expectSamePage(const Drawing& got, const Drawing& want) {
  EXPECT_TRUE(sameBytes(got.weight, want.weight)) << "weights";
  EXPECT_TRUE(sameBytes(got.graphNodes, want.graphNodes)) << "the graph's numbers";
  EXPECT_EQ(got.parent, want.parent);
  EXPECT_EQ(got.names, want.names);
  EXPECT_EQ(got.root, want.root);
  EXPECT_EQ(got.equalSurface, want.equalSurface);
  EXPECT_TRUE(sameBytes(std::vector<double>{got.ringWidth, got.ringGap},
                        std::vector<double>{want.ringWidth, want.ringGap}));
  EXPECT_EQ(got.folded.names, want.folded.names);
  EXPECT_EQ(got.folded.parent, want.folded.parent);
  EXPECT_TRUE(sameBytes(got.folded.weight, want.folded.weight));
}

// The page and its first view made from one walk of the tree, against the
// check, the folding and the page's drawing each made on its own: the same
// choice of what to lay out, the same folded tree and the same page, whether
// the levels are cut into parts of a node on as many threads as the cores or
// walked in one part.
TEST(PageFromTreeOnThreads, OneWalkGivesWhatEachStepGivesAlone) {
  struct Case {
    const char* name;
    ShapedTree tree;
    LayoutSettings layout;
    double size;
  };
  std::vector<Case> cases;
  for (const PageCase& c : pageCases()) {
    cases.push_back({c.name, shapeTree(c.tree(), c.shape), c.layout, c.size});
  }
  // Levels wide enough for the folding to walk them in parts, and a first
  // view that shows nearly all, so that the whole tree is laid out.
  cases.push_back({"wide and random", shapeTree(randomTree(150000, 31, false), ShapeOptions{}),
                   LayoutSettings{}, 1200});
  cases.push_back({"wide, a big first view",
                   shapeTree(randomTree(150000, 32, true), shapeOf(ChildOrder::Size)),
                   LayoutSettings{}, 1e7});
  // Weights that only the layout's sums give, its tiny leaves raised.
  for (ShapedTree tree : {shapeTree(randomTree(6000, 33, false), ShapeOptions{}),
                          shapeTree(randomTree(150000, 34, false), ShapeOptions{})}) {
    std::fill(tree.reportedWeight.begin(), tree.reportedWeight.end(), NAN);
    cases.push_back({"no weights of the input's", std::move(tree), LayoutSettings{}, 1200});
  }
  // Rings that the check refuses to judge on a folded tree.
  LayoutSettings farRings = rings(1e37, 1);
  farRings.equalWidth = true;
  cases.push_back({"rings outgrowing floats", shapeTree(heavyLeafAndThinChain(40), ShapeOptions{}),
                   farRings, 1200});
  cases.push_back({"a ring width of 0", shapeTree(heavyLeafAndThinChain(40), ShapeOptions{}),
                   rings(0, 1), 1200});
  constexpr std::size_t ONE_PART = std::numeric_limits<std::size_t>::max();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool alike = foldedRunRefusesAlike(c.tree, c.layout, ONE_PART);
    const FoldedTree folded = foldForPicture(c.tree, c.layout, c.size);
    const bool fromTree = alike && pageFromTreeSavesMemory(c.tree.size(), folded.tree.size());
    const Drawing page = pageDrawing(ShapedTree(c.tree), c.layout, ONE_PART);
    for (const std::size_t part : {std::size_t(1), ONE_PART}) {
      SCOPED_TRACE("parts of " + std::to_string(part) + " nodes");
      ShapedTree taken = c.tree;
      std::optional<PageFromTree> got = pageFromTree(taken, c.layout, c.size, part);
      ASSERT_EQ(got.has_value(), fromTree);
      if (!got) {
        SCOPED_TRACE("the tree is left as it was");
        expectSameShapedTree(taken, c.tree);
        continue;
      }
      EXPECT_EQ(taken.size(), 0u) << "the tree is taken";
      EXPECT_EQ(test::foldingDifference(got->firstView, folded), "");
      expectSamePage(got->page, page);
    }
  }
}

/// The command run in this process, its standard error kept.
struct Command {
  int status = 0;
  std::string err;
};
Command runCommand(std::vector<std::string> args) {
  args.insert(args.begin(), "halvane");
  args.push_back("--plugins");
  args.push_back(VELMORA_PLUGIN_DIR);
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream err;
  std::streambuf* former = std::cerr.rdbuf(err.rdbuf());
  Command c;
  c.status = runHost(static_cast<int>(argv.size()), argv.data());
  std::cerr.rdbuf(former);
  c.err = err.str();
  return c;
}

class PageCommand : public test::TempFolderTest {
 protected:
  // `tree` as a CSV file.
  std::string csv(const std::string& name, const TreeData& tree) {
    std::string file = path(name);
    std::ofstream out(file);
    out << "id,parent,name,value\n";
    for (std::uint32_t i = 0; i < tree.size(); ++i) {
      out << i << ',';
      if (tree.parent[i] != TreeData::NO_PARENT) out << tree.parent[i];
      out << ',' << tree.names[i] << ',';
      if (!std::isnan(tree.weights[i])) out << tree.weights[i];
      out << '\n';
    }
    return file;
  }
};

// The page's command says what its first view leaves out, as it did from the
// laid-out tree.
TEST_F(PageCommand, TheNoteCountsWhatTheFirstViewLeavesOut) {
  const TreeData tree = randomTree(20000, 21, false);
  const std::string input = csv("random.csv", tree);
  const std::string page = path("random.html");
  for (const char* size : {"300", "1200"}) {
    SCOPED_TRACE(size);
    // The count of the full layout, at the command's own shaping.
    ShapedTree shaped = shapeTree(tree, shapeOf(ChildOrder::Input));
    LaidOutTree full;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(shaped, LayoutSettings{}, test::layoutPlugin(), full, refusal, error));
    ASSERT_TRUE(pageFromTreeSavesMemory(
        shaped.size(), foldForPicture(shaped, LayoutSettings{}, std::stod(size)).tree.size()))
        << "the first view shows so much that the page is written from the whole layout";
    const std::string expected =
        hiddenSectorsNote(countHiddenSectors(full.drawing, std::stod(size)), std::stod(size), true);
    ASSERT_FALSE(expected.empty());
    const Command c = runCommand({input, "-o", page, "-s", size});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.err.find("halvane: note: " + expected + "\n"), std::string::npos) << c.err;
  }
}

}  // namespace
}  // namespace hv
