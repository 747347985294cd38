#include "Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "../../cli/Visibility.h"
#include "SectorFixture.h"

namespace hv {
namespace {

using testing_fixture::sector;
using testing_fixture::SmallTree;

constexpr double PI = 3.141592653589793;

TEST(SceneFrameTest, FitsTheOuterRingAndTurnsYDownwards) {
  SmallTree tree;
  PictureFrame frame = frameFor(tree.geometry, 600);
  // The outermost ring ends at radius 42: it just fits inside the margin.
  PathPoint top = frame.map(PathPoint{0, 42});
  PathPoint right = frame.map(PathPoint{42, 0});
  EXPECT_NEAR(top.x, 300, 1e-9);
  EXPECT_GT(top.y, 0);
  EXPECT_LT(top.y, 12);
  EXPECT_NEAR(right.y, 300, 1e-9);
  EXPECT_NEAR(right.x, 600 - top.y, 1e-9);
  // Up in the layout is up in the picture.
  EXPECT_LT(frame.map(PathPoint{0, 10}).y, frame.map(PathPoint{0, -10}).y);
}

TEST(SceneTest, ShowsEverySectorOfASmallTreeParentsFirst) {
  SmallTree tree;
  Scene scene = buildScene(tree.drawing, tree.geometry, 600);
  ASSERT_EQ(scene.order.size(), 6u);
  std::vector<bool> seen(6, false);
  for (std::uint32_t n : scene.order) {
    std::uint32_t p = tree.drawing.parent[n];
    if (p != Drawing::NO_PARENT) {
      EXPECT_TRUE(seen[p]) << "node " << n << " before its parent";
    }
    seen[n] = true;
    EXPECT_EQ(scene.shape[n].size(), 100u);
    Rgb expected = nodeColour(tree.drawing.branch[n], 3, tree.drawing.depth[n]);
    EXPECT_EQ(scene.fill[n], expected) << n;
  }
}

TEST(SceneTest, LeavesOutSpecksAndEverythingInsideThem) {
  SmallTree tree;
  // Node 4 becomes a sliver far thinner than a picture unit; its sibling 5
  // keeps its size. A child added under the sliver would be large, but it
  // still must not show on its own.
  tree.geometry[4] = sector(0, 1e-5, 32, 10);
  tree.drawing.names.push_back("inside");
  tree.drawing.parent.push_back(4);
  tree.drawing.depth.push_back(3);
  tree.drawing.weight.push_back(1);
  tree.drawing.branch.push_back(2);
  tree.geometry.push_back(sector(0, 1, 43, 10));
  Scene scene = buildScene(tree.drawing, tree.geometry, 600);
  EXPECT_TRUE(scene.shape[4].empty());
  EXPECT_TRUE(scene.shape[6].empty());
  EXPECT_FALSE(scene.shape[5].empty());
  for (std::uint32_t n : scene.order) {
    EXPECT_TRUE(n != 4 && n != 6) << n;
  }
}

TEST(SceneTest, LabelsStandUprightWithTheFontTheirRoomAllows) {
  SmallTree tree;
  Scene scene = buildScene(tree.drawing, tree.geometry, 600);
  double scale = scene.frame.scale;
  for (std::uint32_t n : scene.order) {
    const SceneLabel& label = scene.label[n];
    ASSERT_FALSE(label.path.empty()) << n;
    EXPECT_FALSE(readsUpsideDown(label.path)) << n;
    double height = tree.geometry[n].labelSizes.front() * scale;
    double expected = labelFontSize(displayLength(tree.drawing.names[n]),
                                    polylineLength(label.path), height, maxLabelFont(600));
    EXPECT_NEAR(label.fontSize, expected, 1e-9) << n;
  }
  // Node 2 spans the right and the top: its label path runs with growing
  // angle, right to left over the top of the picture, and must be turned round.
  const std::vector<PathPoint>& path = scene.label[2].path;
  EXPECT_LT(path.front().x, path.back().x);
  EXPECT_EQ(path.front().x, scene.frame.map(tree.geometry[2].labelPath.back()).x);
}

TEST(SceneTest, DropsLabelsThatDoNotFitButKeepsThemForAZoomingPage) {
  SmallTree tree;
  tree.drawing.names[1] = std::string(60, 'x');
  Scene picture = buildScene(tree.drawing, tree.geometry, 600);
  EXPECT_TRUE(picture.label[1].path.empty());
  Scene page = buildScene(tree.drawing, tree.geometry, 600, 12);
  ASSERT_FALSE(page.label[1].path.empty());
  // Readable only once zoomed in: at zoom 12 the font reaches the smallest size.
  EXPECT_LT(page.label[1].fontSize, SMALLEST_LABEL_FONT);
  EXPECT_GE(page.label[1].fontSize * 12, SMALLEST_LABEL_FONT - 1e-9);
  // Labels that fit anyway are the same on the page.
  EXPECT_NEAR(page.label[2].fontSize, picture.label[2].fontSize, 1e-9);
}

TEST(SceneTest, LimitsTheLabelsThatNeedZoomingToTheLargest) {
  SmallTree tree;
  tree.drawing.names[1] = std::string(60, 'x');  // needs zooming in
  tree.drawing.names[4] = std::string(80, 'x');  // on a longer path: a larger font
  Scene scene = buildScene(tree.drawing, tree.geometry, 600, 12);
  ASSERT_LT(scene.label[1].fontSize, SMALLEST_LABEL_FONT);
  ASSERT_LT(scene.label[4].fontSize, SMALLEST_LABEL_FONT);
  ASSERT_GT(scene.label[4].fontSize, scene.label[1].fontSize);
  limitZoomLabels(scene, 2);
  EXPECT_FALSE(scene.label[1].path.empty());
  limitZoomLabels(scene, 1);
  EXPECT_TRUE(scene.label[1].path.empty());
  EXPECT_FALSE(scene.label[4].path.empty());
  limitZoomLabels(scene, 0);
  EXPECT_TRUE(scene.label[4].path.empty());
  // Labels readable without zooming are never dropped.
  for (std::uint32_t n : {0u, 2u, 3u, 5u}) EXPECT_FALSE(scene.label[n].path.empty()) << n;
}

TEST(SceneTest, RadialLabelsUseTheirSmallestHeight) {
  SmallTree tree;
  tree.geometry[1] = sector(-PI / 2, -PI / 2 + 0.2, 21, 10, true);
  tree.drawing.names[1] = "ab";
  Scene scene = buildScene(tree.drawing, tree.geometry, 600);
  ASSERT_EQ(scene.label[1].path.size(), 4u);
  double smallest = tree.geometry[1].labelSizes.back() * scene.frame.scale;
  EXPECT_LE(scene.label[1].fontSize, smallest * LABEL_FONT_PER_HEIGHT + 1e-9);
}

TEST(SceneTest, IsFullRingOnlyForTheWholeTurn) {
  SmallTree tree;
  Scene scene = buildScene(tree.drawing, tree.geometry, 600);
  EXPECT_TRUE(isFullRing(scene.shape[0]));
  for (std::uint32_t n = 1; n < 6; ++n) {
    EXPECT_FALSE(isFullRing(scene.shape[n])) << n;
  }
  EXPECT_FALSE(isFullRing({}));
}

}  // namespace
}  // namespace hv
