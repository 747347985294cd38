// Folding a tree for a picture: the layout works only on what the picture can
// show, and the picture stays the same to the byte.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command/Host.h"
#include "draw/PictureWriters.h"
#include "draw/Scene.h"
#include "fixtures/LayoutPlugin.h"
#include "fixtures/RingSettings.h"
#include "fixtures/SameFoldings.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TreeBuilder.h"
#include "layout/HiddenSectors.h"
#include "layout/LayoutRun.h"
#include "layout/PictureFolding.h"
#include "layout/SceneHints.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"
#include "write/DataWriters.h"

namespace hv {
namespace {

// The root and `n` leaves of random weights, some below the layout's minimum.
TreeData star(std::uint32_t n) {
  TreeBuilder b;
  std::mt19937 random(7);
  for (std::uint32_t i = 0; i < n; ++i) {
    b.add(0, i % 7 == 0 ? 0.0 : std::uniform_real_distribution<double>(0.1, 1000)(random));
  }
  return b.tree;
}

// One path `n` nodes deep.
TreeData chain(std::uint32_t n) {
  TreeBuilder b;
  for (std::uint32_t i = 1; i < n; ++i) b.add(i - 1, 3.5);
  return b.tree;
}

// Each node below a random earlier one: a few dozen levels, a few big
// branches; weights of many sizes, a few of them zero or tiny, so that the
// order of additions shows in the last bits.
TreeData randomTree(std::uint32_t n, unsigned seed) {
  TreeBuilder b;
  std::mt19937 random(seed);
  for (std::uint32_t i = 1; i < n; ++i) {
    const std::uint32_t parent = std::uniform_int_distribution<std::uint32_t>(0, i - 1)(random);
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    const double weight = kind == 0 ? 0.0
                          : kind == 1
                              ? 3e-6
                              : std::exp(std::uniform_real_distribution<double>(-3, 9)(random));
    b.add(parent, weight);
  }
  return b.tree;
}

// Deep and wide: a spine whose every node carries a fan of leaves, and a
// thin branch that runs much deeper than the rest, so that far out its
// sectors are wider than near its top.
TreeData deepAndWide() {
  TreeBuilder b;
  std::uint32_t spine = 0;
  for (int level = 0; level < 40; ++level) {
    for (int leaf = 0; leaf < 60; ++leaf) b.add(spine, 1 + (leaf * 37 + level) % 11);
    spine = b.add(spine, 0);
  }
  std::uint32_t thin = b.add(0, 0);
  for (int level = 0; level < 400; ++level) thin = b.add(thin, level == 399 ? 0.5 : 0);
  for (int leaf = 0; leaf < 3000; ++leaf) b.add(0, 1);
  return b.tree;
}

// Wide folders: thousands of leaves too small to see before, between and
// after siblings that show, at the root and two levels down, beside a folder
// of specks only and a folder that shows whole. The weights of the specks
// differ in their last bits, so that leaving any of them out of a sum shows.
TreeData wideFolders() {
  TreeBuilder b;
  std::mt19937 random(11);
  auto speck = [&](std::uint32_t parent) {
    const int kind = std::uniform_int_distribution<int>(0, 19)(random);
    b.add(parent, kind == 0   ? 0.0
                  : kind == 1 ? 3e-6
                              : std::uniform_real_distribution<double>(0.5, 3)(random));
  };
  // `specks` specks with `shown` leaves that show among them.
  auto fill = [&](std::uint32_t folder, int specks, int shown) {
    for (int i = 0; i < specks; ++i) {
      if (shown > 0 && i % (specks / shown) == specks / shown / 2) {
        b.add(folder, std::uniform_real_distribution<double>(5000, 30000)(random));
      }
      speck(folder);
    }
  };
  const std::uint32_t wide = b.add(0, 0);
  fill(wide, 3000, 5);
  const std::uint32_t inner = b.add(wide, 0);
  fill(inner, 2500, 3);
  fill(b.add(inner, 0), 1500, 2);
  fill(wide, 800, 0);
  fill(b.add(0, 0), 4000, 0);  // specks only: one leaf of their weight
  fill(0, 600, 2);
  const std::uint32_t shown = b.add(0, 0);
  for (int i = 0; i < 40; ++i) b.add(shown, 400 + i);
  fill(0, 300, 0);
  return b.tree;
}

// A flat folder: tens of thousands of files too small to see at the root,
// a few that show among them, and more ties of equal weight than the legend
// lists, so that which of them it names and how it sums the rest show; with
// `ownPart`, the root has a value of its own beside its files.
TreeData flatFolder(bool ownPart = false, int files = 20000) {
  TreeBuilder b;
  std::mt19937 random(13);
  for (int i = 0; i < files; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(random);
    b.add(0, i % 4001 == 2000 ? std::uniform_real_distribution<double>(20000, 90000)(random)
             : kind < 10      ? 2.5
             : kind < 12      ? 0.0
                              : std::uniform_real_distribution<double>(0.5, 2.4)(random));
  }
  if (ownPart) b.tree.weights[0] = 7000;
  return b.tree;
}

// A level of more folders than a part of the walk takes, each holding two
// files of random sizes, so that their sums and angles are worked out in
// parts on several cores.
TreeData wideLevel() {
  TreeBuilder b;
  std::mt19937 random(17);
  for (int i = 0; i < 300; ++i) {
    const std::uint32_t folder = b.add(0, 0);
    for (int j = 0; j < 250; ++j) {
      const std::uint32_t inner = b.add(folder, 0);
      for (int f = 0; f < 2; ++f) {
        b.add(inner, std::exp(std::uniform_real_distribution<double>(-3, 9)(random)));
      }
    }
  }
  return b.tree;
}

ShapeOptions ownParts() {
  ShapeOptions s;
  s.branchValues = BranchValues::Remainder;
  return s;
}

using test::foldingDifference;

struct Picture {
  std::string svg, png;
  std::uint32_t laidOut = 0;  // nodes the layout worked on
  // Each node's outline and weight by its number in the whole tree; empty
  // for the nodes folded away.
  std::vector<std::vector<vlm::Coord>> polygon;
  std::vector<double> weight;
  // The rest of each node's view values, and its sector and branch.
  std::vector<std::vector<vlm::Coord>> labelPath;
  std::vector<std::vector<double>> labelSize;
  std::vector<vlm::Coord> box;
  std::vector<vlm::Size> extent;
  std::vector<halvane::NodeSector> sector;
  std::vector<std::uint32_t> branch;  // the hue of its branch
  HiddenSectors hidden;               // what the note on sectors too small to see counts
};

Picture draw(const TreeData& input, const ShapeOptions& shape, const LayoutSettings& layout,
             double size, bool fold) {
  Picture picture;
  const ShapedTree shaped = shapeTree(input, shape);
  FoldedTree folded;
  if (fold) {
    folded = foldForPicture(shaped, layout, size);
    EXPECT_EQ(folded.removed + folded.tree.size(), shaped.size());
    // Folding a tree it may free as it goes gives the same.
    ShapedTree given = shaped;
    const FoldedTree consumed = foldForPicture(std::move(given), layout, size);
    EXPECT_EQ(foldingDifference(consumed, folded), "");
    EXPECT_EQ(given.size(), 0u);  // NOLINT(bugprone-use-after-move): taken over and left empty
  } else {
    folded.tree = shaped;
  }
  picture.laidOut = static_cast<std::uint32_t>(folded.tree.size());
  LaidOutTree laidOut;
  std::string refusal, error;
  EXPECT_TRUE(runLayout(folded.tree, layout, test::layoutPlugin(), laidOut, refusal, error))
      << refusal << error;
  EXPECT_TRUE(completeFoldedDrawing(folded, laidOut, error)) << error;
  // The hints (groups drawn apart, their notes, branch hues) follow the nodes.
  SceneHints hints = sceneHintsOf(input, shaped, shape.equalWeights, WeightUnit{});
  foldSceneHints(folded, hints);
  applySceneHints(std::move(hints), laidOut.drawing);
  const Drawing& d = laidOut.drawing;
  picture.hidden = countHiddenSectors(d, size, foldedAwayOf(folded));
  picture.polygon.resize(shaped.size());
  picture.weight.resize(shaped.size(), -1);
  picture.labelPath.resize(shaped.size());
  picture.labelSize.resize(shaped.size());
  picture.box.resize(shaped.size());
  picture.extent.resize(shaped.size());
  picture.sector.resize(shaped.size());
  picture.branch.resize(shaped.size());
  EXPECT_EQ(d.sectors.size(), d.names.size());
  for (std::uint32_t k = 0; k < d.names.size(); ++k) {
    const std::uint32_t m = d.numberOf(k);
    picture.polygon.at(m) = d.polygons->getNodeValue(d.nodeOf(k));
    picture.weight.at(m) = d.weight[k];
    picture.labelPath.at(m) = d.labelPaths->getNodeValue(d.nodeOf(k));
    picture.labelSize.at(m) = d.labelSizes->getNodeValue(d.nodeOf(k));
    picture.box.at(m) = d.layout->getNodeValue(d.nodeOf(k));
    picture.extent.at(m) = d.size->getNodeValue(d.nodeOf(k));
    picture.sector.at(m) = d.sectorOf(k);
    // The branch by the hue it picks: a folded root keeps fewer branches.
    const std::uint32_t branch = d.branch.at(k);
    picture.branch.at(m) = branch == Drawing::NO_PARENT  ? branch
                           : branch < d.branchHue.size() ? d.branchHue[branch]
                                                         : branch;
  }
  SvgOptions svg;
  svg.size = size;
  // The legend lists the root's children, hidden ones too.
  svg.look.legend = true;
  SvgSummary summary;
  std::ostringstream svgOut;
  EXPECT_TRUE(writeSvg(laidOut.drawing, svg, svgOut, summary, error)) << error;
  picture.svg = svgOut.str();
  PictureOptions png;
  png.size = size;
  std::ostringstream pngOut;
  EXPECT_TRUE(writePng(laidOut.drawing, png, pngOut, error)) << error;
  picture.png = pngOut.str();
  return picture;
}

struct FoldCase {
  const char* name;
  std::function<TreeData()> tree;
  ShapeOptions shape;
  LayoutSettings layout;
  double size;
  bool folds;  // whether the layout must get fewer nodes
  // The share of the nodes that the layout may get at most, when it folds.
  double laidOutShare = 1;
};

ShapeOptions sortedBy(ChildOrder order) {
  ShapeOptions s;
  s.order = order;
  return s;
}
ShapeOptions maxDepth(std::uint32_t depth) {
  ShapeOptions s;
  s.maxDepth = depth;
  return s;
}
ShapeOptions groupBelow(double degrees) {
  ShapeOptions s;
  s.order = ChildOrder::Size;
  s.groupBelowDegrees = degrees;
  return s;
}
ShapeOptions equalLeaves() {
  ShapeOptions s;
  s.equalWeights = true;
  return s;
}
LayoutSettings equalWidth() {
  LayoutSettings l;
  l.equalWidth = true;
  return l;
}
using test::rings;
LayoutSettings equalLeavesLayout() {
  LayoutSettings l;
  l.equalWeights = true;
  return l;
}

TEST(PictureFolding, FoldedPicturesAreTheSameBytes) {
  const std::vector<FoldCase> cases = {
      {"single node", [] { return chain(1); }, {}, {}, 1200, false},
      {"star", [] { return star(3000); }, {}, {}, 300, false},
      {"star, sorted", [] { return star(3000); }, sortedBy(ChildOrder::Size), {}, 300, false},
      {"chain", [] { return chain(3000); }, {}, {}, 1200, true},
      {"chain, equal width", [] { return chain(3000); }, {}, equalWidth(), 1200, true},
      {"random", [] { return randomTree(20000, 1); }, {}, {}, 1200, true},
      {"random, small picture", [] { return randomTree(20000, 2); }, {}, {}, 150, true},
      {"random, equal width", [] { return randomTree(20000, 3); }, {}, equalWidth(), 800, true},
      {"random, by size",
       [] { return randomTree(20000, 4); },
       sortedBy(ChildOrder::Size),
       {},
       1200,
       true},
      {"random, by name",
       [] { return randomTree(20000, 5); },
       sortedBy(ChildOrder::Name),
       {},
       600,
       true},
      {"random, max depth", [] { return randomTree(20000, 6); }, maxDepth(6), {}, 600, true},
      {"random, grouped", [] { return randomTree(20000, 7); }, groupBelow(0.5), {}, 600, true},
      {"random, equal leaves", [] { return randomTree(20000, 8); }, equalLeaves(),
       equalLeavesLayout(), 600, true},
      {"random, ring settings", [] { return randomTree(20000, 9); }, {}, rings(4, 0.25), 600, true},
      {"deep and wide", deepAndWide, {}, {}, 1200, true},
      {"deep and wide, equal width", deepAndWide, {}, equalWidth(), 500, true},
      {"deep and wide, grouped", deepAndWide, groupBelow(0.2), {}, 1200, false},
      {"wide folders", wideFolders, {}, {}, 1200, true, 0.1},
      {"wide folders, by size", wideFolders, sortedBy(ChildOrder::Size), {}, 1200, true, 0.1},
      {"wide folders, by name", wideFolders, sortedBy(ChildOrder::Name), {}, 1200, true, 0.1},
      {"wide folders, equal width", wideFolders, {}, equalWidth(), 1200, true, 0.1},
      {"wide folders, equal width, by size", wideFolders, sortedBy(ChildOrder::Size), equalWidth(),
       1200, true, 0.1},
      {"wide folders, equal width, by name", wideFolders, sortedBy(ChildOrder::Name), equalWidth(),
       1200, true, 0.1},
      {"wide folders, small picture", wideFolders, {}, {}, 200, true, 0.1},
      {"wide folders, equal leaves", wideFolders, equalLeaves(), equalLeavesLayout(), 1200, true},
      {"flat folder", [] { return flatFolder(); }, {}, {}, 1200, true, 0.01},
      {"flat folder, small picture", [] { return flatFolder(); }, {}, {}, 200, true, 0.01},
      {"flat folder, by size",
       [] { return flatFolder(); },
       sortedBy(ChildOrder::Size),
       {},
       1200,
       true,
       0.01},
      {"flat folder, by name",
       [] { return flatFolder(); },
       sortedBy(ChildOrder::Name),
       {},
       1200,
       true,
       0.01},
      {"flat folder, equal width", [] { return flatFolder(); }, {}, equalWidth(), 1200, true, 0.01},
      {"flat folder, equal width, by size", [] { return flatFolder(); }, sortedBy(ChildOrder::Size),
       equalWidth(), 1200, true, 0.01},
      // A level this wide is walked in parts, on several cores.
      {"flat folder, wide enough for parts",
       [] { return flatFolder(false, 70000); },
       {},
       {},
       1200,
       true,
       0.01},
      {"a wide level of folders", wideLevel, {}, {}, 1200, true, 0.1},
      {"flat folder, own part", [] { return flatFolder(true); }, ownParts(), {}, 1200, true, 0.01},
      {"flat folder, grouped", [] { return flatFolder(); }, groupBelow(0.05), {}, 1200, false},
      {"flat folder, equal leaves", [] { return flatFolder(); }, equalLeaves(), equalLeavesLayout(),
       1200, true, 0.01},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TreeData tree = c.tree();
    const Picture full = draw(tree, c.shape, c.layout, c.size, false);
    const Picture folded = draw(tree, c.shape, c.layout, c.size, true);
    EXPECT_TRUE(full.svg == folded.svg) << "the SVG differs";
    EXPECT_TRUE(full.png == folded.png) << "the PNG differs";
    // Not only what shows: every sector laid out or put back is the full
    // layout's, to the last bit, and weighs what it weighs there.
    auto samePoints = [](const std::vector<vlm::Coord>& a, const std::vector<vlm::Coord>& b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                [](const vlm::Coord& p, const vlm::Coord& q) {
                                                  return p.x() == q.x() && p.y() == q.y() &&
                                                         p.z() == q.z();
                                                });
    };
    std::size_t differ = 0, viewsDiffer = 0;
    for (std::size_t m = 0; m < folded.polygon.size(); ++m) {
      if (folded.polygon[m].empty()) continue;
      const bool same =
          folded.weight[m] == full.weight[m] && samePoints(folded.polygon[m], full.polygon[m]);
      differ += same ? 0 : 1;
      const halvane::NodeSector& a = folded.sector[m];
      const halvane::NodeSector& b = full.sector[m];
      const bool sameViews =
          samePoints(folded.labelPath[m], full.labelPath[m]) &&
          folded.labelSize[m] == full.labelSize[m] && folded.box[m].x() == full.box[m].x() &&
          folded.box[m].y() == full.box[m].y() && folded.box[m].z() == full.box[m].z() &&
          folded.extent[m].width() == full.extent[m].width() &&
          folded.extent[m].height() == full.extent[m].height() && a.alpha1 == b.alpha1 &&
          a.alpha2 == b.alpha2 && a.radius == b.radius && a.radiusIncr == b.radiusIncr &&
          folded.branch[m] == full.branch[m];
      viewsDiffer += sameViews ? 0 : 1;
    }
    EXPECT_EQ(differ, 0u) << "sectors differ from the full layout's";
    EXPECT_EQ(viewsDiffer, 0u)
        << "labels, boxes, sectors or branches differ from the full layout's";
    // The note counts the whole tree's sectors either way.
    EXPECT_EQ(folded.hidden.sectors, full.hidden.sectors);
    EXPECT_EQ(folded.hidden.hidden, full.hidden.hidden);
    EXPECT_NEAR(folded.hidden.hiddenWeight, full.hidden.hiddenWeight,
                1e-9 * full.hidden.totalWeight);
    EXPECT_EQ(folded.hidden.totalWeight, full.hidden.totalWeight);
    if (c.folds) {
      EXPECT_LT(folded.laidOut, full.laidOut);
      EXPECT_LE(folded.laidOut, c.laidOutShare * full.laidOut);
    }
  }
}

// The folded tree keeps every node that shows, and its leaves weigh what
// their subtrees weigh, added up as the layout does.
// The points of an outline's last corner made from series are the floats
// that the C library's cosine and sine give, for every angle within the
// slack given, wherever they are not left in doubt: on angles all round the
// turn, next to the axes (where a coordinate is tiny beside the radius),
// next to the middle between two floats, and off by a little; angles beyond
// what the series take, and radii that are not numbers, are left in doubt,
// and so are most coordinates far smaller than their radius.
TEST(PictureFolding, CirclePointsAreTheLibrarysFloats) {
  struct Point {
    double radius, angle;  // the angle meant
    double given;          // the angle given, within the slack of it
  };
  std::mt19937 random(7);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const double halfPi = std::acos(-1.0) / 2;
  std::vector<Point> turn, axes, midpoints, off, beyond;
  for (int i = 0; i < 40000; ++i) {
    const double a = uniform(-halfPi - 0.1, 3 * halfPi + 0.1);
    turn.push_back({std::exp(uniform(-7, 14)), a, a});
  }
  for (int k = -1; k <= 3; ++k) {
    for (int e = -17; e <= -4; ++e) {
      for (const double sign : {-1.0, 1.0}) {
        const double a = k * halfPi + sign * std::ldexp(1.0, 3 * e);
        axes.push_back({1000, a, a});
        axes.push_back({std::exp(uniform(-5, 12)), a, a});
      }
    }
  }
  for (int i = 0; i < 4000; ++i) {
    // An angle whose cosine, times the radius, lies next to the middle of
    // two floats.
    const double radius = std::exp(uniform(0, 10));
    const float f = static_cast<float>(radius * uniform(-0.99, 0.99));
    const double middle =
        (static_cast<double>(f) + std::nextafter(f, std::numeric_limits<float>::infinity())) / 2;
    const double a = std::acos(middle / radius) * (i % 2 == 0 ? 1 : -1);
    midpoints.push_back({radius, a, a});
  }
  constexpr double SLACK = 3e-14;
  for (int i = 0; i < 40000; ++i) {
    const double a = uniform(-halfPi, 3 * halfPi);
    off.push_back({std::exp(uniform(-3, 12)), a, a + uniform(-SLACK, SLACK)});
  }
  // Next to the middle of floats, and off by a little.
  std::vector<Point> offMidpoints;
  offMidpoints.reserve(midpoints.size());
  for (const Point& p : midpoints) {
    offMidpoints.push_back({p.radius, p.angle, p.angle + uniform(-SLACK, SLACK)});
  }
  for (const double a : {70.0, -1e10, std::numeric_limits<double>::infinity(), double(NAN)}) {
    beyond.push_back({100, a, a});
  }
  beyond.push_back({NAN, 1.0, 1.0});
  const struct {
    const char* name;
    const std::vector<Point>& points;
    double slack;
    bool mostSettled;
  } cases[] = {
      {"all round the turn", turn, 0, true},
      {"next to the axes", axes, 0, false},
      {"next to the middle of floats", midpoints, 0, false},
      {"angles off by a little", off, SLACK, true},
      {"off by a little next to the middle of floats", offMidpoints, SLACK, false},
      {"beyond the series", beyond, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t settled = 0;
    for (std::size_t b = 0; b < c.points.size(); b += CIRCLE_BLOCK) {
      double radius[CIRCLE_BLOCK], angle[CIRCLE_BLOCK];
      for (std::size_t j = 0; j < CIRCLE_BLOCK; ++j) {
        const Point& p = c.points[std::min(b + j, c.points.size() - 1)];
        radius[j] = p.radius;
        angle[j] = p.given;
      }
      float x[CIRCLE_BLOCK], y[CIRCLE_BLOCK];
      const unsigned doubtful = roundedCirclePoints(radius, angle, c.slack, x, y);
      for (std::size_t j = 0; j < CIRCLE_BLOCK && b + j < c.points.size(); ++j) {
        const Point& p = c.points[b + j];
        if (doubtful & (1u << j)) continue;
        ++settled;
        const float wantX = static_cast<float>(p.radius * std::cos(p.angle));
        const float wantY = static_cast<float>(p.radius * std::sin(p.angle));
        ASSERT_EQ(std::memcmp(&x[j], &wantX, sizeof(float)), 0)
            << "x at radius " << p.radius << ", angle " << p.angle;
        ASSERT_EQ(std::memcmp(&y[j], &wantY, sizeof(float)), 0)
            << "y at radius " << p.radius << ", angle " << p.angle;
      }
    }
    if (c.mostSettled) {
      EXPECT_GT(settled, c.points.size() * 99 / 100);
    }
    if (&c.points == &beyond) {
      EXPECT_EQ(settled, 0u);
    }
  }
}

TEST(PictureFolding, LegibleLevelsEndWhereTheOutermostRingGetsThinnerThanAPixel) {
  struct Case {
    bool equalWidth;
    double size;
    std::uint32_t levels;
  } cases[] = {{false, 200, 32}, {false, 400, 57}, {false, 1200, 134}, {true, 1200, 539}};
  for (const Case& c : cases) {
    const auto rings = halvane::ringSchedule(5000, !c.equalWidth, 10, 1);
    const std::uint32_t levels = legibleLevels(rings, c.size);
    EXPECT_EQ(levels, c.levels) << c.size << (c.equalWidth ? " equal width" : "");
    // Framed on those levels, the last ring is a pixel wide, one more is not.
    auto width = [&](std::uint32_t n) {
      const halvane::Ring& r = rings[n - 1];
      return r.radiusIncr * chartRadius(c.size) / (r.radius + r.radiusIncr);
    };
    EXPECT_GE(width(levels), LEGIBLE_RING_WIDTH);
    EXPECT_LT(width(levels + 1), LEGIBLE_RING_WIDTH);
  }
}

TEST(PictureFolding, ATreeTooDeepIsDrawnDownToItsLegibleLevels) {
  const ShapedTree shaped = shapeTree(chain(1000), ShapeOptions{});
  const FoldedTree folded = foldForPicture(shaped, LayoutSettings{}, 1200, true);
  EXPECT_EQ(folded.treeLevels, 1000u);
  EXPECT_EQ(folded.shownLevels, 134u);
  EXPECT_EQ(folded.tree.size(), 134u);
  EXPECT_EQ(folded.cut, 866u);
  // The last level kept weighs all that hangs below it: the one leaf.
  EXPECT_EQ(folded.tree.leafWeight[133], 3.5);
  LaidOutTree laidOut;
  std::string refusal, error;
  ASSERT_TRUE(
      runLayout(folded.tree, LayoutSettings{}, test::layoutPlugin(), laidOut, refusal, error))
      << refusal << error;
  ASSERT_TRUE(completeFoldedDrawing(folded, laidOut, error)) << error;
  // Every level kept shows, and the root's name sits in the middle.
  Scene scene;
  SceneOptions options;
  ASSERT_TRUE(buildScene(laidOut.drawing, options, scene, error)) << error;
  EXPECT_EQ(scene.order.size(), 134u);
  ASSERT_EQ(scene.captions.size(), 2u);
  EXPECT_EQ(scene.captions[0].text, "n0");
  const HiddenSectors hidden = countHiddenSectors(laidOut.drawing, 1200, foldedAwayOf(folded));
  EXPECT_EQ(hidden.hidden, 866u);
  EXPECT_EQ(hiddenSectorsNote(hidden, 1200),
            "the tree is 1000 levels deep, too deep for rings that show at 1200 px: the picture "
            "draws its first 134 levels and leaves out the 866 sectors below them; --max-depth "
            "133 draws those levels with the deeper ones folded in");
  // A tree within its legible levels, or the page's first view, is not cut.
  EXPECT_EQ(foldForPicture(shapeTree(chain(100), ShapeOptions{}), LayoutSettings{}, 1200, true)
                .shownLevels,
            0u);
  EXPECT_EQ(foldForPicture(shaped, LayoutSettings{}, 1200).shownLevels, 0u);
}

TEST(PictureFolding, FoldedLeavesWeighTheirSubtrees) {
  // A node of two leaves that are too thin to see at 100 units: its weight
  // is 0.1 + 0.2 added in that order (0.30000000000000004), not 0.3.
  TreeBuilder b;
  const std::uint32_t big = b.add(0, 1000);
  const std::uint32_t small = b.add(0, 0);
  b.add(small, 0.1);
  b.add(small, 0.2);
  b.add(small, 0.0);  // raised to the minimum before it is added
  static_cast<void>(big);
  const ShapedTree shaped = shapeTree(b.tree, ShapeOptions{});
  const FoldedTree folded = foldForPicture(shaped, LayoutSettings{}, 100);
  ASSERT_EQ(folded.tree.size(), 3u);
  ASSERT_EQ(folded.removed, 3u);
  EXPECT_EQ(folded.tree.leafWeight[2], ((0.0 + 0.1) + 0.2) + MIN_LEAF_WEIGHT);
  EXPECT_EQ(folded.tree.leafWeight[1], 1000.0);
}

// Below the root, a child too small to see beside one that shows is left
// out; what it weighs stays in its parent's weight and in the count of
// what the picture hides.
TEST(PictureFolding, HiddenSiblingsAreLeftOutWithTheirWeight) {
  TreeBuilder b;
  const std::uint32_t middle = b.add(0, 0);
  b.add(middle, 1000);
  const std::uint32_t small = b.add(middle, 0);
  b.add(small, 0.1);
  b.add(small, 0.2);
  b.add(small, 0.0);
  const ShapedTree shaped = shapeTree(b.tree, ShapeOptions{});
  const FoldedTree folded = foldForPicture(shaped, LayoutSettings{}, 100);
  ASSERT_EQ(folded.tree.size(), 3u);  // the root, the middle and the big leaf
  EXPECT_EQ(folded.removed, 4u);
  ASSERT_EQ(folded.leftOut.size(), 1u);
  EXPECT_EQ(folded.leftOut[0].parent, 1u);
  // What the picture reports it weighs: the input's sum, without the
  // layout's minimum.
  EXPECT_EQ(folded.leftOut[0].weight, 0.1 + 0.2);
  // The middle keeps the layout's weight of all its children.
  ASSERT_EQ(folded.weights.size(), 3u);
  EXPECT_EQ(folded.weights[1], 1000.0 + (((0.0 + 0.1) + 0.2) + MIN_LEAF_WEIGHT));
}

// With every leaf weighing 1, a leaf that stands for a folded subtree or a
// group still weighs all its leaves.
TEST(PictureFolding, EqualLeavesKeepTheWeightOfWhatTheyStandFor) {
  TreeBuilder b;
  const std::uint32_t wide = b.add(0, 0);
  for (int i = 0; i < 3; ++i) b.add(wide, 5);
  b.add(0, 5);
  ShapeOptions shape = maxDepth(1);
  shape.equalWeights = true;
  LayoutSettings layout;
  layout.equalWeights = true;
  LaidOutTree out;
  std::string refusal, error;
  ASSERT_TRUE(
      runLayout(shapeTree(b.tree, shape), layout, test::layoutPlugin(), out, refusal, error))
      << refusal << error;
  // Three leaves against one: three quarters of the turn.
  ASSERT_EQ(out.drawing.weight.size(), 3u);
  EXPECT_EQ(out.drawing.weight[1], 3.0);
  EXPECT_EQ(out.drawing.weight[2], 1.0);
}

// A tree the folding gives back whole, because there is nothing to fold or
// the picture cannot be framed on it, comes back as it was given, also when
// it was handed over to be freed as the folding goes: its links and leaf
// weights are made again from the walk, or were kept where the walk cannot
// make them.
TEST(PictureFolding, ATreeGivenBackWholeIsTheTreeGiven) {
  TreeBuilder nested;
  const std::uint32_t inner = nested.add(0, 0);
  nested.add(inner, 3);
  nested.add(0, 4);
  // An inner node with a leaf weight of its own, which the walk does not keep.
  ShapedTree innerWeight = unshapedTree(randomTree(500, 11), false);
  innerWeight.leafWeight[innerWeight.root] = 7;
  ShapedTree negativeZero = shapeTree(randomTree(20000, 14), ShapeOptions{});
  negativeZero.leafWeight[negativeZero.root] = -0.0;
  const LayoutSettings unframed = rings(std::numeric_limits<double>::infinity(), 0.25);
  struct Case {
    const char* name;
    ShapedTree tree;
    LayoutSettings layout;
    double size;
    bool whole;  // whether the folding gives the tree back
  };
  const std::vector<Case> cases = {
      {"no picture", shapeTree(nested.tree, ShapeOptions{}), {}, 0, true},
      {"rings too wide to frame", shapeTree(nested.tree, ShapeOptions{}), unframed, 1200, true},
      {"rings too wide to frame, a big tree", shapeTree(randomTree(20000, 15), ShapeOptions{}),
       unframed, 1200, true},
      {"rings too wide to frame, an inner node's own weight", innerWeight, unframed, 1200, true},
      // Its ancestors weigh infinitely, the rest of the tree is folded.
      {"an infinite leaf, a big tree",
       [] {
         TreeData t = randomTree(20000, 12);
         t.weights[t.weights.size() - 1] = std::numeric_limits<double>::infinity();
         return shapeTree(t, ShapeOptions{});
       }(),
       {},
       1200,
       false},
      {"an inner node's own weight", innerWeight, {}, 1200, false},
      {"an inner node's weight of -0", negativeZero, {}, 300, false},
      {"a tree to fold", shapeTree(randomTree(20000, 13), ShapeOptions{}), {}, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FoldedTree kept = foldForPicture(c.tree, c.layout, c.size);
    ShapedTree given = c.tree;
    const FoldedTree consumed = foldForPicture(std::move(given), c.layout, c.size);
    EXPECT_EQ(foldingDifference(consumed, kept), "");
    if (c.whole) {
      FoldedTree asGiven;
      asGiven.tree = c.tree;
      asGiven.treeLevels = consumed.treeLevels;
      EXPECT_EQ(foldingDifference(consumed, asGiven), "");
    } else {
      EXPECT_LT(consumed.tree.size(), c.tree.size());
    }
  }
}

// The folding cuts a big tree into parts for the cores it may use: on one
// core it gives the same, to the bit.
TEST(PictureFolding, OneCoreFoldsAsAllDo) {
  cpu_set_t all;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  struct Case {
    const char* name;
    std::function<TreeData()> tree;
    double size;
  };
  const std::vector<Case> cases = {
      {"a wide level of folders", wideLevel, 1200},
      {"a wide level of folders, small picture", wideLevel, 150},
      {"flat folder, wide enough for parts", [] { return flatFolder(false, 70000); }, 1200},
      {"random", [] { return randomTree(200000, 21); }, 1200},
      {"random, small picture", [] { return randomTree(200000, 22); }, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapedTree shaped = shapeTree(c.tree(), ShapeOptions{});
    const FoldedTree onAll = foldForPicture(ShapedTree(shaped), LayoutSettings{}, c.size, true);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    const FoldedTree onOne = foldForPicture(ShapedTree(shaped), LayoutSettings{}, c.size, true);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
    EXPECT_EQ(foldingDifference(onOne, onAll), "");
    EXPECT_LT(onAll.tree.size(), shaped.size());
  }
}

class FoldingCommand : public test::TempFolderTest {
 protected:
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "halvane");
    args.push_back("--plugins");
    args.push_back(VELMORA_PLUGIN_DIR);
    args.push_back("-q");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& a : args) argv.push_back(a.c_str());
    return runHost(static_cast<int>(argv.size()), argv.data());
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Data and the page are not pictures of a fixed size: they keep every node,
// even those that a picture folds away.
TEST_F(FoldingCommand, DataAndThePageKeepEveryNode) {
  const std::string csv = path("chain.csv");
  {
    std::ofstream out(csv);
    out << "id,parent,name,value\n0,,root,\n";
    for (int i = 1; i < 2000; ++i) out << i << "," << i - 1 << ",node" << i << ",1\n";
  }
  const std::string json = path("chain.json"), tsv = path("chain.tsv"), svg = path("chain.svg");
  ASSERT_EQ(run({csv, "-o", json}), 0);
  ASSERT_EQ(run({csv, "-o", tsv}), 0);
  ASSERT_EQ(run({csv, "-o", svg}), 0);
  EXPECT_NE(read(json).find("\"node1999\""), std::string::npos);
  EXPECT_NE(read(tsv).find("node1999"), std::string::npos);
  // The picture shows only the first rings of the chain.
  EXPECT_EQ(read(svg).find("node1999"), std::string::npos);
  const std::string html = path("chain.html");
  ASSERT_EQ(run({csv, "-o", html}), 0);
  EXPECT_NE(read(html).find("node1999"), std::string::npos);
}

}  // namespace
}  // namespace hv
