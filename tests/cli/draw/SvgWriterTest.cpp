// The SVG picture read back: its sector arcs against the outlines the layout
// gave, its labels, numbers and captions against the scene.
#include "draw/SvgWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SectorFixture.h"
#include "text/TextEncoding.h"

namespace hv {
namespace {

using testing_fixture::sector;
using testing_fixture::SmallTree;

constexpr double PI = 3.141592653589793;

std::string svgOf(const Scene& scene) {
  PictureOptions options;
  options.title = "small";
  SvgSummary summary;
  std::string error;
  std::ostringstream out;
  EXPECT_TRUE(writeSceneSvg(scene, options, out, summary, error)) << error;
  return out.str();
}

/// One drawing command of a path: its letter and numbers.
struct Command {
  char letter;
  std::vector<double> numbers;
};

std::vector<Command> commandsOf(const std::string& d) {
  std::vector<Command> commands;
  std::size_t i = 0;
  while (i < d.size()) {
    char c = d[i];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      commands.push_back(Command{c, {}});
      ++i;
    } else if (c == ' ' || c == ',') {
      ++i;
    } else {
      std::size_t used = 0;
      double v = std::stod(d.substr(i), &used);
      if (!commands.empty()) commands.back().numbers.push_back(v);
      i += used;
    }
  }
  return commands;
}

/// The sector paths of an SVG in drawing order: their "d" attributes.
std::vector<std::string> sectorPaths(const std::string& svg) {
  std::vector<std::string> paths;
  std::size_t from = svg.find("<g id=\"sectors\"");
  std::size_t to = svg.find("</g>", from);
  std::regex path("<path d=\"([^\"]*)\"");
  std::string part = svg.substr(from, to - from);
  for (std::sregex_iterator it(part.begin(), part.end(), path), end; it != end; ++it) {
    paths.push_back((*it)[1]);
  }
  return paths;
}

/// An arc of the path: from a point, radius, flags, to a point.
struct Arc {
  double x0, y0, r, large, sweep, x1, y1;
};

std::vector<Arc> arcsOf(const std::string& d) {
  std::vector<Arc> arcs;
  double x = 0, y = 0;
  for (const Command& c : commandsOf(d)) {
    if ((c.letter == 'M' || c.letter == 'L') && c.numbers.size() == 2) {
      x = c.numbers[0];
      y = c.numbers[1];
    } else if (c.letter == 'A' && c.numbers.size() == 7) {
      arcs.push_back(
          Arc{x, y, c.numbers[0], c.numbers[3], c.numbers[4], c.numbers[5], c.numbers[6]});
      x = c.numbers[5];
      y = c.numbers[6];
    }
  }
  return arcs;
}

/// Whether the point lies on the arc: at its radius from the centre, and
/// within the angles it sweeps from its start towards its end.
bool onArc(const Arc& a, double cx, double cy, double px, double py) {
  const double tolerance = 0.02;  // two decimals in the file
  if (std::fabs(std::hypot(px - cx, py - cy) - a.r) > tolerance) return false;
  double from = std::atan2(a.y0 - cy, a.x0 - cx);
  double to = std::atan2(a.y1 - cy, a.x1 - cx);
  double at = std::atan2(py - cy, px - cx);
  auto turn = [](double v) { return v - 2 * PI * std::floor(v / (2 * PI)); };
  // Angles grow clockwise on the picture with the sweep flag set.
  double span = a.sweep == 1 ? turn(to - from) : turn(from - to);
  double along = a.sweep == 1 ? turn(at - from) : turn(from - at);
  if (span < 1e-9) span = 2 * PI;  // a closed half pair ends where it began
  double slack = tolerance / a.r;
  return along <= span + slack || along >= 2 * PI - slack;
}

struct Turning {
  const char* what;
  double startAngle;
  bool counterclockwise;
};

TEST(SvgWriterTest, ArcsPassThroughEveryPointOfTheOutline) {
  const Turning turnings[] = {{"from 12 o'clock", 0, false},
                              {"turned", 37, false},
                              {"counterclockwise", 0, true},
                              {"turned back", -120, true}};
  SmallTree tree;
  // A sector wider than half a turn needs the large-arc flag.
  tree.geometry[3] = sector(-PI / 2 + 1, -PI / 2 + 1 + 3.5, 21, 10);
  for (const Turning& t : turnings) {
    SceneOptions options;
    options.size = 600;
    options.startAngle = t.startAngle;
    options.counterclockwise = t.counterclockwise;
    Scene scene = buildScene(tree.drawing, tree.geometry, options);
    std::vector<std::string> paths = sectorPaths(svgOf(scene));
    ASSERT_EQ(paths.size(), scene.order.size()) << t.what;
    const double cx = scene.frame.centre, cy = scene.frame.centreY();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::uint32_t n = scene.order[i];
      std::vector<Arc> arcs = arcsOf(paths[i]);
      // Two arcs per sector; a full ring is two circles of two halves each.
      ASSERT_EQ(arcs.size(), scene.arc[n].fullRing ? 4u : 2u) << t.what << " node " << n;
      for (const PathPoint& p : tree.geometry[n].polygon) {
        PathPoint q = scene.frame.map(p);
        bool found = false;
        for (const Arc& a : arcs) found = found || onArc(a, cx, cy, q.x, q.y);
        EXPECT_TRUE(found) << t.what << ": node " << n << " point " << q.x << "," << q.y
                           << " off its arcs: " << paths[i];
      }
      // And the arcs do not run beyond the outline: their ends are its corners.
      if (!scene.arc[n].fullRing) {
        const std::vector<PathPoint>& shape = scene.shape[n];
        PathPoint first = shape.front(), innerEnd = shape[shape.size() / 2 - 1];
        EXPECT_NEAR(arcs[0].x0, first.x, 0.01) << t.what << " node " << n;
        EXPECT_NEAR(arcs[0].y0, first.y, 0.01) << t.what << " node " << n;
        EXPECT_NEAR(arcs[0].x1, innerEnd.x, 0.01) << t.what << " node " << n;
        EXPECT_NEAR(arcs[0].y1, innerEnd.y, 0.01) << t.what << " node " << n;
      }
    }
  }
}

TEST(SvgWriterTest, SectorsTakeAFewCommandsEach) {
  SmallTree tree;
  Scene scene = buildScene(tree.drawing, tree.geometry, 600);
  std::vector<std::string> paths = sectorPaths(svgOf(scene));
  for (std::size_t i = 1; i < paths.size(); ++i) {
    // M, A, L, A, Z: five commands instead of a hundred points.
    EXPECT_EQ(commandsOf(paths[i]).size(), 5u) << paths[i];
  }
}

TEST(SvgWriterTest, CarriesEveryLineOfEveryLabelAndEveryCaption) {
  SmallTree tree;
  SceneOptions options;
  options.size = 600;
  options.title = "A <small> tree";
  options.legend = true;
  Scene scene = buildScene(tree.drawing, tree.geometry, options);
  std::string svg = svgOf(scene);
  std::size_t lines = 0;
  for (std::uint32_t n : scene.order) {
    for (const SceneLine& line : scene.label[n].lines) {
      std::string text;
      appendXmlEscaped(text, line.text);
      EXPECT_NE(svg.find(">" + text + "</textPath>"), std::string::npos) << text;
      ++lines;
    }
  }
  std::regex textPath("<textPath");
  EXPECT_EQ(static_cast<std::size_t>(std::distance(
                std::sregex_iterator(svg.begin(), svg.end(), textPath), std::sregex_iterator())),
            lines);
  ASSERT_FALSE(scene.captions.empty());
  for (const SceneText& t : scene.captions) {
    std::string text;
    appendXmlEscaped(text, t.text);
    EXPECT_NE(svg.find(">" + text + "</text>"), std::string::npos) << text;
  }
  EXPECT_NE(svg.find(">A &lt;small&gt; tree</text>"), std::string::npos);
}

}  // namespace
}  // namespace hv
