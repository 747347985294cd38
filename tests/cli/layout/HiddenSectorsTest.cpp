// What a picture leaves out for being too small to see, counted from the laid-out drawing.
#include "layout/HiddenSectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/LayoutPlugin.h"
#include "layout/LayoutRun.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"
#include "write/DataWriters.h"

namespace hv {
namespace {

/// A root whose children weigh `leaves` (in order); a child given a
/// negative weight gets `grandchildren` leaves of weight 1 under it instead.
TreeData starTree(const std::vector<double>& leaves, int grandchildren = 0) {
  TreeData tree;
  auto add = [&](std::uint32_t parent, double weight) {
    tree.parent.push_back(parent);
    tree.names.push_back("n" + std::to_string(tree.parent.size()));
    tree.weights.push_back(weight);
    tree.lines.push_back(0);
    tree.ids.push_back("");
    return static_cast<std::uint32_t>(tree.parent.size() - 1);
  };
  add(TreeData::NO_PARENT, NAN);
  for (double w : leaves) {
    if (w >= 0) {
      add(0, w);
      continue;
    }
    std::uint32_t inner = add(0, NAN);
    for (int g = 0; g < grandchildren; ++g) add(inner, 1);
  }
  return tree;
}

struct HiddenCase {
  const char* what;
  TreeData tree;
  double size;
  std::uint32_t hidden;  // expected count
  bool hint;             // the note suggests --group-below
};

std::vector<HiddenCase> hiddenCases() {
  std::vector<double> thousandTiny(3000, 1.0);
  std::vector<double> oneBigManyTiny(3000, 1.0);
  oneBigManyTiny.insert(oneBigManyTiny.begin(), 1e6);
  return {
      {"everything shows", starTree({1, 2, 3}), 1200, 0, false},
      {"3000 equal leaves at 100 px: all specks, all the weight", starTree(thousandTiny), 100, 3000,
       true},
      {"one big leaf beside 3000 specks: most weight shows", starTree(oneBigManyTiny), 100, 3000,
       false},
      {"a speck's children are hidden with it", starTree({1e6, -1}, 50), 100, 51, false},
  };
}

TEST(HiddenSectors, CountsWhatThePictureLeavesOutAsTheSvgWriterDoes) {
  for (const HiddenCase& c : hiddenCases()) {
    SCOPED_TRACE(c.what);
    LaidOutTree out;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(unshapedTree(c.tree, false), LayoutSettings{}, test::layoutPlugin(), out,
                          refusal, error))
        << refusal << error;
    const HiddenSectors hidden = countHiddenSectors(out.drawing, c.size);
    EXPECT_EQ(hidden.sectors, c.tree.size());
    EXPECT_EQ(hidden.hidden, c.hidden);

    // The SVG writer decides on its own which sectors to draw: both agree.
    SvgOptions svg;
    svg.size = c.size;
    SvgSummary summary;
    std::ostringstream sink;
    ASSERT_TRUE(writeSvg(out.drawing, svg, sink, summary, error)) << error;
    EXPECT_EQ(summary.culled, hidden.hidden);

    const std::string note = hiddenSectorsNote(hidden, c.size);
    EXPECT_EQ(note.empty(), c.hidden == 0) << note;
    EXPECT_EQ(note.find("--group-below") != std::string::npos, c.hint) << note;
    if (c.hidden > 0) {
      EXPECT_EQ(note.find(std::to_string(c.hidden) + " of " + std::to_string(c.tree.size())), 0u)
          << note;
    }
  }
}

TEST(HiddenSectors, CountsExactlyWhatTheSvgLeavesOutOnLopsidedTrees) {
  // Random trees whose outermost rings cover only part of the circle, so that
  // the layout's bounding box is smaller than its outer circle.
  for (auto [seed, nodes, size] : {std::tuple{1u, 3000u, 300.0}, std::tuple{2u, 3000u, 1200.0},
                                   std::tuple{3u, 20000u, 600.0}}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    TreeData tree = starTree({});
    for (std::uint32_t i = 1; i < nodes; ++i) {
      // Most nodes hang below the first few, so the deep rings are lopsided.
      const std::uint32_t top = std::min<std::uint32_t>(i - 1, 40);
      tree.parent.push_back(std::uniform_int_distribution<std::uint32_t>(
          random() % 4 == 0 ? 0 : std::min(i - 1, top / 2), i - 1)(random));
      tree.names.push_back("n" + std::to_string(i));
      tree.weights.push_back(std::pow(10.0, std::uniform_real_distribution<double>(0, 4)(random)));
      tree.lines.push_back(0);
      tree.ids.push_back("");
    }
    LaidOutTree out;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(unshapedTree(tree, false), LayoutSettings{}, test::layoutPlugin(), out,
                          refusal, error))
        << refusal << error;
    const HiddenSectors hidden = countHiddenSectors(out.drawing, size);
    SvgOptions svg;
    svg.size = size;
    SvgSummary summary;
    std::ostringstream sink;
    ASSERT_TRUE(writeSvg(out.drawing, svg, sink, summary, error)) << error;
    EXPECT_GT(summary.culled, 0u);
    EXPECT_EQ(hidden.hidden, summary.culled);
    EXPECT_EQ(hidden.sectors, nodes);
  }
}

}  // namespace
}  // namespace hv
