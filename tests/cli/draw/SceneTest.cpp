#include "draw/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "SectorFixture.h"
#include "layout/Visibility.h"

namespace hv {
namespace {

using testing_fixture::sector;
using testing_fixture::SmallTree;

constexpr double PI = 3.141592653589793;

TEST(SceneFrameTest, FitsTheOuterRingWithTheFirstChildAtTwelveOClock) {
  SmallTree tree;
  PictureFrame frame = frameFor(tree.geometry, 600);
  // The outermost ring ends at radius 42: it just fits inside the margin.
  // The layout's first angle, -pi/2 (layout point (0, -42)), is at the top.
  PathPoint top = frame.map(PathPoint{0, -42});
  PathPoint right = frame.map(PathPoint{42, 0});
  EXPECT_NEAR(top.x, 300, 1e-9);
  EXPECT_GT(top.y, 0);
  EXPECT_LT(top.y, 12);
  // A quarter turn later, clockwise: 3 o'clock.
  EXPECT_NEAR(right.y, 300, 1e-9);
  EXPECT_NEAR(right.x, 600 - top.y, 1e-9);
  EXPECT_NEAR(frame.angle(-PI / 2), -PI / 2, 1e-12);
}

TEST(SceneFrameTest, StartAngleAndDirectionTurnThePictureOnly) {
  SmallTree tree;
  // Where the layout's angles 0 (a quarter turn after the first child's
  // start) and -pi/2 land, as clock positions in picture units.
  struct Case {
    double startAngle;
    bool counterclockwise;
    double firstX, firstY;      // layout angle -pi/2, as a direction
    double quarterX, quarterY;  // layout angle 0
  } cases[] = {
      {0, false, 0, -1, 1, 0},   // 12 o'clock, then 3 o'clock
      {90, false, 1, 0, 0, 1},   // 3 o'clock, then 6 o'clock
      {0, true, 0, -1, -1, 0},   // 12 o'clock, then 9 o'clock
      {-90, true, -1, 0, 0, 1},  // 9 o'clock, then 6 o'clock
      {180, true, 0, 1, 1, 0},   // the page's: 6 o'clock, then 3 o'clock
  };
  for (const Case& c : cases) {
    PictureFrame frame = frameFor(tree.geometry, 600);
    frame.turn = c.startAngle * PI / 180;
    frame.mirrored = c.counterclockwise;
    for (auto [angle, x, y] :
         {std::tuple{-PI / 2, c.firstX, c.firstY}, std::tuple{0.0, c.quarterX, c.quarterY}}) {
      PathPoint p = frame.map(PathPoint{40 * std::cos(angle), 40 * std::sin(angle)});
      EXPECT_NEAR((p.x - 300) / (40 * frame.scale), x, 1e-9) << c.startAngle << " " << angle;
      EXPECT_NEAR((p.y - 300) / (40 * frame.scale), y, 1e-9) << c.startAngle << " " << angle;
      // The frame's angles agree with its points.
      double a = frame.angle(angle);
      EXPECT_NEAR(std::cos(a), x, 1e-9) << c.startAngle << " " << angle;
      EXPECT_NEAR(std::sin(a), y, 1e-9) << c.startAngle << " " << angle;
    }
  }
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

TEST(SceneTest, CutsLabelsThatDoNotFitButKeepsThemWholeForAZoomingPage) {
  SmallTree tree;
  tree.drawing.names[1] = std::string(60, 'x');
  Scene picture = buildScene(tree.drawing, tree.geometry, 600);
  // A picture cuts the name with an ellipsis rather than shrinking it away.
  ASSERT_FALSE(picture.label[1].path.empty());
  ASSERT_EQ(picture.label[1].lines.size(), 1u);
  const std::string& cut = picture.label[1].lines[0].text;
  EXPECT_LT(displayLength(cut), 60u);
  EXPECT_GE(displayLength(cut), 5u);
  EXPECT_EQ(cut.substr(cut.size() - 3), ELLIPSIS);
  EXPECT_GE(picture.label[1].fontSize, SMALLEST_LABEL_FONT);
  Scene page = buildScene(tree.drawing, tree.geometry, 600, 12);
  ASSERT_FALSE(page.label[1].path.empty());
  EXPECT_EQ(page.label[1].lines[0].text, tree.drawing.names[1]);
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

TEST(FitLabelTest, ValueBelowBesideOrLeftOutNameWholeShrunkOrCut) {
  // Picture units: a font of 0.82 * height at most, 20 at most.
  struct Case {
    const char* what;
    std::string name, value;
    double length, height;
    std::size_t fewest;
    std::vector<std::string> lines;  // empty: no label
  } cases[] = {
      {"two lines", "alpha", "1,234", 200, 40, 4, {"alpha", "1,234"}},
      {"thin ring: value beside", "alpha", "12", 200, 10, 4, {"alpha \xC2\xB7 12"}},
      {"short path: name only", "alpha", "1,234,567", 60, 10, 4, {"alpha"}},
      {"too short: cut", "constellations", "", 60, 14, 4, {"conste\xE2\x80\xA6"}},
      {"a little short: smaller, whole", "constellations", "", 71, 14, 4, {"constellations"}},
      {"cut below the fewest", "constellations", "", 30, 14, 4, {}},
      {"the largest keeps three", "constellations", "", 30, 14, 2, {"co\xE2\x80\xA6"}},
      {"too thin", "alpha", "1", 200, 5, 4, {}},
      {"shrunk onto two lines rather than cut",
       "x86_64-linux-gnu",
       "1.2 MB",
       100,
       30,
       4,
       {"x86_64-linux-gnu", "1.2 MB"}},
      {"shrunk whole rather than cut", "x86_64-linux-gnu", "", 80, 14, 4, {"x86_64-linux-gnu"}},
      {"cut where even the smallest font is too large",
       "x86_64-linux-gnu",
       "1.2 MB",
       60,
       14,
       4,
       {"x86_64\xE2\x80\xA6"}},
      {"a page shrinks instead",
       "constellations",
       "",
       71,
       14,
       std::numeric_limits<std::size_t>::max(),
       {"constellations"}},
  };
  for (const Case& c : cases) {
    double font = -1;
    std::vector<SceneLine> lines =
        fitLabel(c.name, c.value, c.length, c.height, 20, c.fewest, font);
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (const SceneLine& l : lines) texts.push_back(l.text);
    EXPECT_EQ(texts, c.lines) << c.what;
    if (lines.empty()) {
      EXPECT_EQ(font, 0) << c.what;
      continue;
    }
    EXPECT_GE(font, SMALLEST_LABEL_FONT) << c.what;
    EXPECT_LE(font, 0.82 * c.height + 1e-9) << c.what;
    // Every line fits its path at the estimated character width.
    for (const SceneLine& l : lines) {
      EXPECT_LE((displayLength(l.text) + 2 * LABEL_END_PADDING) * LABEL_CHARACTER_WIDTH * font,
                c.length + 1e-9)
          << c.what;
    }
    // Two lines sit on either side of the path, apart by more than a font.
    if (lines.size() == 2) {
      EXPECT_GT(lines[1].shift - lines[0].shift, 1.0) << c.what;
    }
  }
}

TEST(SceneTest, TheCentreCarriesTheRootsNameAndTotal) {
  SmallTree tree({"home", "alpha", "beta", "gamma", "delta", "epsilon"});
  tree.drawing.weight = {2657297066.0, 1e9, 657297066.0, 1e9, 4e8, 6e8};
  SceneOptions options;
  options.size = 600;
  Scene scene = buildScene(tree.drawing, tree.geometry, options);
  std::vector<std::string> captions;
  for (const SceneText& t : scene.captions) {
    captions.push_back(t.text);
    // In the hole of the rings.
    double r = std::hypot(t.x - scene.frame.centre, t.y - scene.frame.centreY());
    EXPECT_LT(r, 10 * scene.frame.scale) << t.text;
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"home", "2,657,297,066"}));
  // The name moved to the centre: the root's ring has no label of its own.
  EXPECT_TRUE(scene.label[0].path.empty());
  // Labels with room carry their value; bytes in binary units.
  tree.drawing.weightsAreBytes = true;
  options.unit.bytes = true;
  scene = buildScene(tree.drawing, tree.geometry, options);
  EXPECT_EQ(scene.captions.back().text, "2.47 GiB");
  ASSERT_EQ(scene.label[3].lines.size(), 2u);
  EXPECT_EQ(scene.label[3].lines[1].text, "954 MiB");
  EXPECT_NE(scene.tooltip[2].find("627 MiB = 657,297,066 bytes (24.7%)"), std::string::npos)
      << scene.tooltip[2];
}

TEST(SceneTest, ACentreNameAsLongAsTheTotalIsNotCut) {
  // The name's font is held at the value's, so an equally long name fits
  // exactly: it must not lose a character to rounding.
  SmallTree tree({"/usr/lib", "alpha", "beta", "gamma", "delta", "epsilon"});
  tree.drawing.weight = {5.12e9, 1e9, 2e9, 1e9, 4e8, 6e8};
  tree.drawing.weightsAreBytes = true;
  SceneOptions options;
  options.unit.bytes = true;
  for (int pixels = 200; pixels <= 4000; ++pixels) {
    const double size = pixels;
    options.size = size;
    Scene scene = buildScene(tree.drawing, tree.geometry, options);
    ASSERT_EQ(scene.captions.size(), 2u) << size;
    EXPECT_EQ(scene.captions[0].text, "/usr/lib") << size;
    EXPECT_EQ(scene.captions[1].text, "4.77 GiB") << size;
  }
}

TEST(SceneTest, ACentreNameLongerThanTheTotalTakesASmallerFontBeforeItIsCut) {
  SmallTree tree({"/usr/share/documentation", "alpha", "beta", "gamma", "delta", "epsilon"});
  tree.drawing.weight = {1.447e8, 1e7, 2e7, 1e7, 4e6, 6e6};
  tree.drawing.weightsAreBytes = true;
  SceneOptions options;
  options.unit.bytes = true;
  // Below about 530 px the hole is too small for it at the smallest font.
  for (int pixels = 531; pixels <= 4000; pixels += 7) {
    options.size = pixels;
    Scene scene = buildScene(tree.drawing, tree.geometry, options);
    ASSERT_EQ(scene.captions.size(), 2u) << pixels;
    EXPECT_EQ(scene.captions[0].text, "/usr/share/documentation") << pixels;
    EXPECT_EQ(scene.captions[1].text, "138 MiB") << pixels;
    EXPECT_LT(scene.captions[0].fontSize, scene.captions[1].fontSize) << pixels;
  }
}

TEST(SceneTest, TitleAndLegendWidenThePictureAndListTheBranches) {
  SmallTree tree;
  SceneOptions options;
  options.size = 600;
  Scene plain = buildScene(tree.drawing, tree.geometry, options);
  EXPECT_EQ(plain.width, 600);
  EXPECT_EQ(plain.height, 600);
  options.title = "Small";
  options.legend = true;
  Scene scene = buildScene(tree.drawing, tree.geometry, options);
  EXPECT_GT(scene.height, 600);
  EXPECT_GT(scene.width, 600);
  EXPECT_EQ(scene.frame.centreY() - scene.frame.top, 300);
  // Every sector moved down below the title, nothing else changed.
  EXPECT_NEAR(scene.shape[1][0].y - plain.shape[1][0].y, scene.frame.top, 1e-9);
  std::vector<std::string> legend;
  for (const SceneText& t : scene.captions) {
    if (!t.centred) legend.push_back(t.text);
  }
  // Largest first, each with its value and share.
  EXPECT_EQ(legend,
            (std::vector<std::string>{"gamma  3  50.0%", "beta  2  33.3%", "alpha  1  16.7%"}));
  ASSERT_EQ(scene.swatches.size(), 3u);
  EXPECT_EQ(scene.swatches[0].colour, scene.fill[3]);
  for (const SceneSwatch& s : scene.swatches) EXPECT_GT(s.x, 600);
}

TEST(SceneTest, TheLegendListsTheRootsOwnPartLastWithAnOutlinedSwatch) {
  SmallTree tree({"root", "alpha", "(own part)", "gamma", "delta", "epsilon"});
  tree.drawing.kind = {NODE_OF_INPUT, NODE_OF_INPUT, OWN_VALUE_NODE,
                       NODE_OF_INPUT, NODE_OF_INPUT, NODE_OF_INPUT};
  SceneOptions options;
  options.size = 600;
  options.legend = true;
  Scene scene = buildScene(tree.drawing, tree.geometry, options);
  std::vector<std::string> legend;
  for (const SceneText& t : scene.captions) {
    if (!t.centred) legend.push_back(t.text);
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"gamma  3  50.0%", "alpha  1  16.7%",
                                              "(own part)  2  33.3%"}));
  ASSERT_EQ(scene.swatches.size(), 3u);
  // Its swatch has the sector's own pale fill, outlined so that it shows.
  EXPECT_EQ(scene.swatches[2].colour, scene.fill[2]);
  EXPECT_TRUE(scene.swatches[2].outlined);
  EXPECT_NE(scene.swatches[2].edge, scene.background);
  EXPECT_FALSE(scene.swatches[0].outlined);
}

TEST(SceneTest, APictureIsTallEnoughForItsLegend) {
  // Thirty branches: the legend's 24 rows run below a small chart.
  SmallTree tree;
  Drawing& d = tree.drawing;
  for (std::uint32_t k = 0; k < 30; ++k) {
    d.names.push_back("branch " + std::to_string(k));
    d.parent.push_back(0);
    d.depth.push_back(1);
    d.weight.push_back(0.01);
    d.branch.push_back(3 + k);
    tree.geometry.push_back(NodeGeometry());
  }
  for (int size : {200, 400}) {
    SceneOptions options;
    options.size = size;
    options.legend = true;
    Scene scene = buildScene(d, tree.geometry, options);
    ASSERT_FALSE(scene.swatches.empty());
    for (const SceneSwatch& s : scene.swatches) EXPECT_LE(s.y + s.height, scene.height) << size;
    for (const SceneText& t : scene.captions) EXPECT_LE(t.y, scene.height) << size;
    EXPECT_EQ(scene.captions.back().text.rfind("10 more", 0), 0u) << size;
  }
}

TEST(RoundStepsTest, OneTwoTwoAndAHalfOrFiveTimesAPowerOfTenWithinTheRange) {
  struct Case {
    double low, high;
    std::vector<double> steps;
  } cases[] = {
      {12.5, 40, {15, 20, 25, 30, 35, 40}},
      {3, 65, {10, 20, 30, 40, 50, 60}},
      {0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {0, 12, {0, 2.5, 5, 7.5, 10}},
      {-7, 7, {-5, -2.5, 0, 2.5, 5}},
      {0.1, 0.35, {0.1, 0.15, 0.2, 0.25, 0.3, 0.35}},
      {0, 2.6e9, {0, 5e8, 1e9, 1.5e9, 2e9, 2.5e9}},
      {7, 7, {7}},
      {1, NAN, {}},
      {2, 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundSteps(c.low, c.high, 5), c.steps) << c.low << " to " << c.high;
  }
}

TEST(SceneTest, ANumericColumnsLegendShowsRoundValuesInTheirColours) {
  SmallTree tree;
  tree.drawing.colourValue = {"", "12.5", "40", "20", "31", "17"};
  SceneOptions options;
  options.size = 600;
  options.legend = true;
  options.colours = ColourScheme::Column;
  options.colourColumn = "age";
  Scene scene = buildScene(tree.drawing, tree.geometry, options);
  std::vector<std::string> legend;
  for (const SceneText& t : scene.captions) {
    if (!t.centred) legend.push_back(t.text);
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"age", "15", "20", "25", "30", "35", "40"}));
  // The sector of 40 and the row of 40 share the scale's end colour; 20 too.
  ASSERT_EQ(scene.swatches.size(), 6u);
  EXPECT_EQ(scene.swatches[5].colour, scene.fill[2]);
  EXPECT_EQ(scene.swatches[1].colour, scene.fill[3]);
}

TEST(SceneTest, ColoursFollowTheBranchNotItsPlaceAndGroupsAreGrey) {
  SmallTree tree;
  SceneOptions options;
  options.size = 600;
  Scene before = buildScene(tree.drawing, tree.geometry, options);
  // The same branches after a sort put gamma first: each keeps the hue of
  // its rank in the input.
  SmallTree sorted = tree;
  sorted.drawing.branch = {Drawing::NO_PARENT, 2, 1, 0, 0, 0};
  sorted.drawing.branchHue = {2, 1, 0};
  Scene after = buildScene(sorted.drawing, sorted.geometry, options);
  for (std::uint32_t n = 1; n < 6; ++n) EXPECT_EQ(after.fill[n], before.fill[n]) << n;
  // A "(N more)" leaf is grey, whatever its branch.
  sorted.drawing.kind = {NODE_OF_INPUT, NODE_OF_INPUT, NODE_OF_INPUT,
                         NODE_OF_INPUT, GROUP_NODE,    NODE_OF_INPUT};
  after = buildScene(sorted.drawing, sorted.geometry, options);
  EXPECT_EQ(after.fill[4].r, after.fill[4].g);
  EXPECT_EQ(after.fill[4].g, after.fill[4].b);
  // By depth: one colour per ring.
  options.colours = ColourScheme::Depth;
  Scene depth = buildScene(tree.drawing, tree.geometry, options);
  EXPECT_EQ(depth.fill[1], depth.fill[2]);
  EXPECT_EQ(depth.fill[4], depth.fill[5]);
  EXPECT_NE(depth.fill[1], depth.fill[4]);
}

TEST(SceneTest, TheLargestSectorIsLabelledWhereThreeCharactersFit) {
  SmallTree tree({"root", "alphabetical", "beta", "gammaradiation", "delta", "epsilon"});
  // Nodes 1 and 3 get the same short straight label path, 42 picture units
  // long at 600 units, with room for about three characters.
  SceneOptions options;
  options.size = 600;
  options.numbers = false;
  const double length = 42 / buildScene(tree.drawing, tree.geometry, options).frame.scale;
  for (std::uint32_t n : {1u, 3u}) {
    tree.geometry[n].labelPath = {PathPoint{25, 0}, PathPoint{25, length}};
    tree.geometry[n].labelSizes = {5, 5};
  }
  Scene scene = buildScene(tree.drawing, tree.geometry, options);
  // Gamma weighs 3 of 6, the most of the top level: cut to two and an ellipsis.
  ASSERT_EQ(scene.label[3].lines.size(), 1u);
  EXPECT_EQ(scene.label[3].lines[0].text, "ga\xE2\x80\xA6");
  // Alpha, as short of room, would show too few characters to be worth it.
  EXPECT_TRUE(scene.label[1].path.empty());
}

}  // namespace
}  // namespace hv
