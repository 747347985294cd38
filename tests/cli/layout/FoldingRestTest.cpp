// What the picture folding leaves of a tree it consumes, freed on another
// core while the folded tree is laid out; and folding trees around the depth
// where a subtree's deepest level no longer fits a byte.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "draw/PictureWriters.h"
#include "fixtures/LayoutPlugin.h"
#include "fixtures/TreeBuilder.h"
#include "layout/LayoutRun.h"
#include "layout/PictureFolding.h"
#include "layout/SceneHints.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"

namespace hv {
namespace {

// `levels` levels, the root's included: a spine whose nodes each carry a fan
// of leaves, and beside it at the root light branches, each a thin chain
// down to the last level or a few levels short of it that ends in one leaf:
// too thin to see near the centre, wide enough far out, so that whether a
// branch shows depends on how deep it reaches. At least 6 levels.
TreeData deepTree(std::uint32_t levels) {
  TreeBuilder b;
  std::uint32_t spine = 0;
  for (std::uint32_t level = 1; level + 1 < levels; ++level) {
    for (int leaf = 0; leaf < 4; ++leaf) b.add(spine, 1 + (leaf * 7 + level) % 5);
    spine = b.add(spine, 0);
  }
  b.add(spine, 2);
  for (std::uint32_t branch = 0; branch < 40; ++branch) {
    std::uint32_t thin = b.add(0, 0);
    const std::uint32_t below = levels - 3 - branch % 4;
    for (std::uint32_t level = 0; level < below; ++level) thin = b.add(thin, 0);
    b.add(thin, 0.5 + 0.4 * (branch % 9));
  }
  return b.tree;
}

// The PNG of `drawing`, or a message on why there is none.
std::string png(const Drawing& drawing, double size) {
  PictureOptions options;
  options.size = size;
  std::ostringstream out;
  std::string error;
  if (!writePng(drawing, options, out, error)) return "no picture: " + error;
  return out.str();
}

// The PNG of the layout of `tree`, shaped from `input`, folded first or not.
std::string pictureOf(const TreeData& input, const ShapedTree& tree, double size, bool fold) {
  FoldedTree folded;
  if (fold) {
    folded = foldForPicture(ShapedTree(tree), LayoutSettings{}, size);
  } else {
    folded.tree = tree;
  }
  LaidOutTree laidOut;
  std::string refusal, error;
  bool laid = false;
  freeSpentWhile(folded, [&]() {
    laid = runLayout(folded.tree, LayoutSettings{}, test::layoutPlugin(), laidOut, refusal, error);
  });
  if (!laid) return "no layout: " + refusal + error;
  if (!completeFoldedDrawing(folded, laidOut, error)) return "not completed: " + error;
  // The branches' hues follow the nodes.
  SceneHints hints = sceneHintsOf(input, tree, false, WeightUnit{});
  foldSceneHints(folded, hints);
  applySceneHints(std::move(hints), laidOut.drawing);
  return png(laidOut.drawing, size);
}

TEST(FoldingRest, TreesAroundAByteOfLevelsFoldToTheSamePicture) {
  struct Case {
    std::uint32_t levels;
    double size;
  };
  const std::vector<Case> cases = {{120, 1200}, {255, 1200}, {256, 1200},
                                   {257, 1200}, {258, 600},  {300, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels at " + std::to_string(c.size) + " px");
    const TreeData input = deepTree(c.levels);
    const ShapedTree shaped = shapeTree(input, ShapeOptions{});
    const FoldedTree folded = foldForPicture(shaped, LayoutSettings{}, c.size);
    ASSERT_EQ(folded.treeLevels, c.levels);
    // Some branches fold and some do not, so the depth each reaches counts.
    EXPECT_GT(folded.removed, 0u);
    EXPECT_LT(folded.tree.size(), shaped.size());
    const std::string whole = pictureOf(input, shaped, c.size, false);
    ASSERT_NE(whole.rfind("no ", 0), 0u) << whole;
    EXPECT_TRUE(pictureOf(input, shaped, c.size, true) == whole);
  }
}

TEST(FoldingRest, AConsumedTreeLeavesTheRestToTheCaller) {
  const ShapedTree shaped = shapeTree(deepTree(120), ShapeOptions{});
  ShapedTree given = shaped;
  const FoldedTree consumed = foldForPicture(std::move(given), LayoutSettings{}, 1200);
  // The folding took the tree over and left it empty.
  EXPECT_EQ(given.size(), 0u);  // NOLINT(bugprone-use-after-move)
  ASSERT_LT(consumed.tree.size(), shaped.size());
  // The names of the nodes folded away are still there, to be freed.
  EXPECT_EQ(consumed.spent.size(), shaped.size());
  // A tree folded from a copy leaves nothing.
  EXPECT_EQ(foldForPicture(shaped, LayoutSettings{}, 1200).spent.size(), 0u);
}

TEST(FoldingRest, TheRestIsFreedWhileTheWorkRunsHere) {
  struct Case {
    const char* name;
    std::uint32_t spentNodes;
    bool throws;
  };
  const std::vector<Case> cases = {
      {"nothing to free", 0, false},
      {"a tree to free", 50000, false},
      {"the work fails, nothing to free", 0, true},
      {"the work fails, a tree to free", 50000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoldedTree folded;
    folded.tree = shapeTree(deepTree(20), ShapeOptions{});
    folded.spent.names.assign(c.spentNodes, std::string(40, 'x'));
    folded.spent.parent.assign(c.spentNodes, 0);
    const std::thread::id here = std::this_thread::get_id();
    int runs = 0;
    std::thread::id ranOn;
    std::size_t treeSeen = 0;
    auto work = [&]() {
      ++runs;
      ranOn = std::this_thread::get_id();
      treeSeen = folded.tree.size();
      if (c.throws) throw std::runtime_error("layout failed");
    };
    if (c.throws) {
      EXPECT_THROW(freeSpentWhile(folded, work), std::runtime_error);
    } else {
      freeSpentWhile(folded, work);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, here);
    // The folded tree itself is left alone.
    EXPECT_EQ(treeSeen, folded.tree.size());
    EXPECT_GT(folded.tree.size(), 0u);
    EXPECT_EQ(folded.spent.size(), 0u);
    EXPECT_TRUE(folded.spent.parent.empty());
  }
}

}  // namespace
}  // namespace hv
