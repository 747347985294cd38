#include "draw/Scene.h"

#include <velmora/CoordVectorProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/Node.h>

#include "draw/ChangeScale.h"
#include "layout/Visibility.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace hv {

namespace {

using halvane::PI;

/// Grey for "(N more)" groups, whatever the colour scheme.
constexpr Rgb GROUP_COLOUR{0xb4, 0xb4, 0xb4};
constexpr Rgb GROUP_COLOUR_DARK{0x5c, 0x5f, 0x66};
/// An inner node's own value: as neutral as the root.
constexpr Rgb OWN_VALUE_COLOUR{0xf3, 0xf1, 0xec};
constexpr Rgb ROOT_COLOUR_DARK{0x3a, 0x3d, 0x42};
constexpr Rgb DARK_BACKGROUND{0x1c, 0x1d, 0x21};

/// Rows of a legend; the remaining branches share one more row.
/// About this many round values on a numeric column's legend.
constexpr std::size_t LEGEND_STEPS = 5;
/// Characters of a name in the legend, the title and the centre, at most.
constexpr std::size_t CAPTION_CHARACTERS = 40;
/// A label cut with an ellipsis keeps at least this many characters; the
/// largest top-level sector only needs room for three in all.
constexpr std::size_t FEWEST_CUT_CHARACTERS = 4;
constexpr std::size_t FEWEST_CUT_CHARACTERS_LARGEST = 2;
/// A name shrinks to this share of the font its height allows before it is cut.
constexpr double SHRINK_BEFORE_CUT = 0.75;
/// Two lines: each at this share of the label height, the value below the name.
constexpr double TWO_LINE_FONT_PER_HEIGHT = 0.6;
constexpr double TWO_LINE_OFFSET = 0.6;  // in font sizes, each line off the path
/// Deep tooltip paths keep their first and last names only.
constexpr std::uint32_t TOOLTIP_LEVELS = 16;

double textEms(std::size_t characters) {
  return (static_cast<double>(characters) + 2 * LABEL_END_PADDING) * LABEL_CHARACTER_WIDTH;
}

// The outline's second half is the outer arc.
double outerArcLength(const std::vector<PathPoint>& polygon) {
  double length = 0;
  if (polygon.size() < 4) return 0;
  for (std::size_t i = polygon.size() / 2 + 1; i < polygon.size(); ++i) {
    length += std::hypot(polygon[i].x - polygon[i - 1].x, polygon[i].y - polygon[i - 1].y);
  }
  return length;
}

// The width of a sector's ring: from the first inner point to the last outer
// one, which lie on the same radius.
double ringWidth(const std::vector<PathPoint>& polygon) {
  if (polygon.size() < 4) return 0;
  return std::hypot(polygon.back().x - polygon.front().x, polygon.back().y - polygon.front().y);
}

Rgb darker(const Rgb& c) {
  auto d = [](unsigned char v) { return static_cast<unsigned char>(std::lround(v * 0.72)); };
  return Rgb{d(c.r), d(c.g), d(c.b)};
}

std::uint32_t at(const std::vector<std::uint32_t>& v, std::uint32_t n, std::uint32_t otherwise) {
  return n < v.size() ? v[n] : otherwise;
}

/// How the values of a column become colours: numbers on a scale from the
/// lowest to the highest, anything else a palette of categories in the order
/// they are first met.
struct ColumnColours {
  bool numeric = false;
  double low = 0, high = 0;
  std::unordered_map<std::string, std::uint32_t> rank;
  std::vector<std::string> categories;
};

bool numberIn(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

ColumnColours columnColours(const Drawing& d, const SceneOptions& options) {
  ColumnColours c;
  if (options.colours != ColourScheme::Column) return c;
  bool any = false, numeric = true;
  double v = 0;
  for (const std::string& text : d.colourValue) {
    if (text.empty()) continue;
    if (!numberIn(text, v)) {
      numeric = false;
      break;
    }
    c.low = any ? std::min(c.low, v) : v;
    c.high = any ? std::max(c.high, v) : v;
    any = true;
  }
  c.numeric = any && numeric;
  if (c.numeric) return c;
  for (const std::string& text : d.colourValue) {
    if (!text.empty() &&
        c.rank.emplace(text, static_cast<std::uint32_t>(c.categories.size())).second) {
      c.categories.push_back(text);
    }
  }
  return c;
}

/// A point of the numeric scale, 0 the lowest value, 1 the highest: pale
/// yellow through green to deep blue.
Rgb scaleColour(double t) {
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
  return hslToRgb(0.15 + 0.5 * t, 0.65, 0.82 - 0.45 * t);
}

Rgb categoryColour(std::uint32_t rank) {
  constexpr double GOLDEN_TURN = 0.3819660112501051;
  return hslToRgb(0.58 + rank * GOLDEN_TURN, 0.6, 0.55);
}

double scaleShare(const ColumnColours& c, double v) {
  return c.high > c.low ? (v - c.low) / (c.high - c.low) : 0.5;
}

/// Whether the sectors are coloured by their change against an older tree:
/// in a comparison, unless depth or a column colours them.
bool colouredByChange(const Drawing& d, const SceneOptions& options) {
  return colouredByChange(d, options.colours);
}

/// A change as people read it: "+212 MiB, +28.5%" ("new" for a share of
/// nothing), "no change" when there is none.
std::string changeText(double now, double old, const WeightUnit& unit) {
  const double change = now - old;
  if (change == 0) return "no change";
  std::string text = change > 0 ? "+" : "\u2212";
  text += humanWeight(std::fabs(change), unit);
  text += ", ";
  if (old > 0) {
    char share[32];
    std::snprintf(share, sizeof share, "%+.1f%%", 100.0 * change / old);
    if (share[0] == '-') {
      text += "\u2212";
      text += share + 1;
    } else {
      text += share;
    }
  } else {
    text += "new";
  }
  return text;
}

/// The fill of node n under the scheme.
Rgb fillOf(const Drawing& d, std::uint32_t n, const SceneOptions& options,
           const ColumnColours& columns) {
  const bool dark = options.theme == Theme::Dark;
  const std::uint8_t kind = n < d.kind.size() ? d.kind[n] : std::uint8_t{NODE_OF_INPUT};
  if (kind == GROUP_NODE) return dark ? GROUP_COLOUR_DARK : GROUP_COLOUR;
  if (kind == OWN_VALUE_NODE) return dark ? ROOT_COLOUR_DARK : OWN_VALUE_COLOUR;
  const std::uint32_t depth = at(d.depth, n, 0);
  const std::uint32_t branch = at(d.branch, n, Drawing::NO_PARENT);
  if (depth == 0 || branch == Drawing::NO_PARENT) return dark ? ROOT_COLOUR_DARK : ROOT_COLOUR;
  Rgb colour;
  if (colouredByChange(d, options)) {
    colour = changeColour(d.weight[n], d.oldWeight[n]);
    return dark ? darker(colour) : colour;
  }
  if (options.colours == ColourScheme::Column) {
    const std::string empty;
    const std::string& text = n < d.colourValue.size() ? d.colourValue[n] : empty;
    double v = 0;
    if (text.empty()) return dark ? ROOT_COLOUR_DARK : OWN_VALUE_COLOUR;
    if (columns.numeric && numberIn(text, v)) {
      colour = scaleColour(scaleShare(columns, v));
    } else {
      auto found = columns.rank.find(text);
      colour = categoryColour(found == columns.rank.end() ? 0 : found->second);
    }
  } else if (options.colours == ColourScheme::Depth) {
    constexpr double GOLDEN_TURN = 0.3819660112501051;
    colour = hslToRgb(0.58 + (depth - 1) * GOLDEN_TURN, 0.55, 0.6);
  } else {
    std::uint32_t hue = at(d.branchHue, branch, branch);
    colour = nodeColour(hue, hue + 1, depth);
  }
  return dark ? darker(colour) : colour;
}

bool isOwnPart(const Drawing& d, std::uint32_t n) {
  return n < d.kind.size() && d.kind[n] == OWN_VALUE_NODE;
}

std::string tooltipPath(const Drawing& d, std::uint32_t n) {
  std::vector<std::uint32_t> chain;
  bool cut = false;
  for (std::uint32_t m = n; m != Drawing::NO_PARENT && m < d.parent.size(); m = d.parent[m]) {
    if (chain.size() == TOOLTIP_LEVELS) {
      cut = true;
      while (d.parent[m] != Drawing::NO_PARENT && d.parent[m] < d.parent.size()) m = d.parent[m];
      chain.push_back(m);
      break;
    }
    chain.push_back(m);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '/';
    path += toDisplayText(*it < d.names.size() ? d.names[*it] : std::string());
    if (cut && it == chain.rbegin()) {
      path += '/';
      path += ELLIPSIS;  // for the levels left out
    }
  }
  return path;
}

double weightOf(const Drawing& d, std::uint32_t n) {
  return n < d.weight.size() ? d.weight[n] : 0;
}

std::string tooltipOf(const Drawing& d, std::uint32_t n, const SceneOptions& options) {
  const double total = weightOf(d, d.root);
  const double w = weightOf(d, n);
  std::string tip = tooltipPath(d, n);
  tip += '\n';
  tip += humanWeight(w, options.unit);
  if (options.unit.bytes && w >= 1024) {
    tip += " = ";
    tip += humanCount(w);
    tip += " bytes";
  }
  tip += " (";
  tip += humanShare(w, total);
  tip += ')';
  if (n < d.oldWeight.size()) {
    tip += "\nwas ";
    tip += humanWeight(d.oldWeight[n], options.unit);
    tip += ", ";
    tip += changeText(w, d.oldWeight[n], options.unit);
  }
  if (n < d.items.size()) {
    tip += '\n';
    tip += humanCount(d.items[n]);
    tip += d.items[n] == 1 ? " item" : " items";
  }
  if (n < d.note.size() && !d.note[n].empty()) {
    tip += '\n';
    tip += toDisplayText(d.note[n]);
  }
  return tip;
}

SceneText caption(std::string text, double x, double y, double font, const Rgb& colour,
                  bool bold = false, bool centred = true) {
  SceneText t;
  t.text = std::move(text);
  t.x = x;
  t.y = y;
  t.fontSize = font;
  t.colour = colour;
  t.bold = bold;
  t.centred = centred;
  return t;
}

/// The root's name and total in the hole of the rings, when they fit.
bool addCentre(const Drawing& d, const SceneOptions& options, Scene& scene) {
  if (d.root >= scene.arc.size() || scene.shape[d.root].empty()) return false;
  const SectorArc& ring = scene.arc[d.root];
  double hole = ring.fullRing ? ring.inner : 0;
  double room = 1.7 * hole;  // the width of the two lines' band across the hole
  std::string name = toDisplayText(d.root < d.names.size() ? d.names[d.root] : std::string());
  std::string value = humanWeight(weightOf(d, d.root), options.unit);
  if (d.root < d.oldWeight.size()) {
    value += ", ";
    value += changeText(d.weight[d.root], d.oldWeight[d.root], options.unit);
  }
  // Each line as large as the hole allows. A long name takes a smaller font
  // than the value, down to a third of the largest (but never below the
  // smallest label's, nor above the value's), before it is cut.
  const double largest = std::min(maxLabelFont(options.size) * 1.2, hole * 0.42);
  double valueFont =
      std::min(largest, room / textEms(std::max<std::size_t>(displayLength(value), 1)));
  if (valueFont < SMALLEST_LABEL_FONT) return false;
  double nameFont =
      std::min(largest, room / textEms(std::max<std::size_t>(displayLength(name), 1)));
  nameFont = std::max(nameFont, std::min(valueFont, std::max(SMALLEST_LABEL_FONT, largest / 3)));
  // A name as long as the value fits at the value's font: the division may
  // land a hair below the whole count, which must not cut a character.
  std::size_t fits = static_cast<std::size_t>(
      std::floor(room / (nameFont * LABEL_CHARACTER_WIDTH) - 2 * LABEL_END_PADDING + 1e-9));
  if (displayLength(name) > fits) name = cutWithEllipsis(name, fits > 1 ? fits - 1 : 0);
  Rgb ink = options.theme == Theme::Dark ? scene.lightInk : scene.darkInk;
  const double x = scene.frame.centre, y = scene.frame.centreY();
  if (!name.empty()) {
    scene.captions.push_back(caption(name, x, y - 0.15 * valueFont, nameFont, ink, true));
  }
  scene.captions.push_back(caption(value, x, y + 0.95 * valueFont, valueFont, ink));
  return !name.empty();
}

/// A row of the branches' legend: the branch (NO_PARENT for the row of the
/// rest) and its text.
struct LegendRow {
  std::uint32_t node;
  std::string text;
};

/// The top-level branches' rows, largest first, the smallest together in a
/// last row when there are more than the legend holds.
std::vector<LegendRow> branchRows(const Drawing& d, const SceneOptions& options) {
  std::vector<std::uint32_t> branches, ownParts;
  for (std::uint32_t n = 0; n < d.parent.size(); ++n) {
    if (d.parent[n] != d.root || n == d.root) continue;
    (isOwnPart(d, n) ? ownParts : branches).push_back(n);
  }
  std::stable_sort(branches.begin(), branches.end(), [&](std::uint32_t a, std::uint32_t b) {
    return weightOf(d, a) > weightOf(d, b);
  });
  const double total = weightOf(d, d.root);
  std::vector<LegendRow> rows;
  auto rowOf = [&](std::uint32_t n) {
    std::string text = cutWithEllipsis(toDisplayText(d.names[n]), CAPTION_CHARACTERS - 1);
    text += "  ";
    text += humanWeight(weightOf(d, n), options.unit);
    text += "  ";
    text += humanShare(weightOf(d, n), total);
    return LegendRow{n, std::move(text)};
  };
  // A folded picture has the heaviest of the root's children, and the sum of
  // the rest as this would add it up.
  const bool summed = d.legendRest.branches > 0;
  const std::size_t count = summed ? d.legendRest.branches : branches.size();
  std::size_t shown = std::min(count, LEGEND_ROWS);
  if (count > LEGEND_ROWS) shown = LEGEND_ROWS - 1;
  for (std::size_t i = 0; i < shown; ++i) rows.push_back(rowOf(branches[i]));
  if (shown < count) {
    double rest = d.legendRest.weight;
    if (!summed) {
      for (std::size_t i = shown; i < branches.size(); ++i) rest += weightOf(d, branches[i]);
    }
    std::string text = std::to_string(count - shown) + " more  ";
    text += humanWeight(rest, options.unit);
    text += "  ";
    text += humanShare(rest, total);
    rows.push_back(LegendRow{Drawing::NO_PARENT, std::move(text)});
  }
  // The root's own part last: the pale sector beside the branches is
  // explained, and the shares add up to the whole.
  for (std::uint32_t n : ownParts) rows.push_back(rowOf(n));
  return rows;
}

/// The top-level branches, largest first, with their colours and shares; or
/// the colours of the column that colours the sectors.
/// Returns the baseline below the legend's last row.
double addLegend(const Drawing& d, const SceneOptions& options, const ColumnColours& columns,
                 Scene& scene, double left, double top, double font) {
  const bool dark = options.theme == Theme::Dark;
  Rgb ink = dark ? scene.lightInk : scene.darkInk;
  const double row = 1.5 * font;
  double y = top;
  auto addRow = [&](const Rgb& colour, const std::string& text, bool outlined = false) {
    SceneSwatch s;
    s.x = left;
    s.y = y - 0.85 * font;
    s.width = s.height = font;
    s.colour = colour;
    s.outlined = outlined;
    s.edge = dark ? GROUP_COLOUR_DARK : GROUP_COLOUR;
    scene.swatches.push_back(s);
    scene.captions.push_back(caption(text, left + 1.6 * font, y, font, ink, false, false));
    y += row;
  };
  if (colouredByChange(d, options)) {
    scene.captions.push_back(caption("change", left, y, font, ink, true, false));
    y += row;
    for (const ChangeRow& r : CHANGE_ROWS) addRow(changeColour(r.now, r.old), r.text);
    return y;
  }
  if (options.colours == ColourScheme::Column) {
    // The column's colours instead of the branches: its name, then its scale
    // or its categories.
    scene.captions.push_back(
        caption(toDisplayText(options.colourColumn), left, y, font, ink, true, false));
    y += row;
    if (columns.numeric) {
      for (double v : roundSteps(columns.low, columns.high, LEGEND_STEPS)) {
        addRow(scaleColour(scaleShare(columns, v)), humanCount(v));
      }
      return y;
    }
    std::size_t rows = std::min(columns.categories.size(), LEGEND_ROWS);
    for (std::size_t i = 0; i < rows; ++i) {
      addRow(categoryColour(static_cast<std::uint32_t>(i)),
             cutWithEllipsis(toDisplayText(columns.categories[i]), CAPTION_CHARACTERS - 1));
    }
    if (columns.categories.size() > rows) {
      scene.captions.push_back(caption(std::to_string(columns.categories.size() - rows) + " more",
                                       left + 1.6 * font, y, font, ink, false, false));
      y += row;
    }
    return y;
  }
  for (const LegendRow& r : branchRows(d, options)) {
    if (r.node == Drawing::NO_PARENT) {
      addRow(dark ? GROUP_COLOUR_DARK : GROUP_COLOUR, r.text);
    } else {
      addRow(fillOf(d, r.node, options, columns), r.text, isOwnPart(d, r.node));
    }
  }
  return y;
}

/// The width the legend takes beside the chart, and its font.
double legendWidth(const Drawing& d, const SceneOptions& options, const ColumnColours& columns,
                   double font) {
  std::size_t longest = 0;
  std::size_t rows = 0;
  if (colouredByChange(d, options)) {
    for (const ChangeRow& row : CHANGE_ROWS) longest = std::max(longest, displayLength(row.text));
    return font * (2.6 + 0.62 * static_cast<double>(longest));
  }
  if (options.colours == ColourScheme::Column) {
    longest = displayLength(options.colourColumn);
    if (columns.numeric) {
      for (double v : roundSteps(columns.low, columns.high, LEGEND_STEPS)) {
        longest = std::max(longest, displayLength(humanCount(v)));
      }
    }
    for (std::size_t i = 0; i < columns.categories.size() && i < LEGEND_ROWS; ++i) {
      longest =
          std::max(longest, std::min(displayLength(columns.categories[i]), CAPTION_CHARACTERS));
    }
    return font * (3.6 + 0.62 * static_cast<double>(longest));
  }
  // The rows the legend shows, measured as its widest text: digits and
  // lower-case letters of a sans-serif font average under 0.62 em.
  for (const LegendRow& r : branchRows(d, options)) {
    ++rows;
    longest = std::max(longest, displayLength(r.text));
  }
  if (rows == 0) return 0;
  return font * (2.6 + 0.62 * static_cast<double>(longest));
}

}  // namespace

namespace {

bool laidOut(const Drawing& drawing, std::string& error) {
  if (drawing.graph == nullptr || drawing.polygons == nullptr || drawing.labelPaths == nullptr ||
      drawing.labelSizes == nullptr) {
    error = "the tree has not been laid out";
    return false;
  }
  return true;
}

/// Node i's view values, or none for a node the graph lacks or whose
/// outline ran off to infinity (left out like a speck).
NodeGeometry readNodeGeometry(const Drawing& drawing, std::uint32_t i) {
  NodeGeometry g;
  const vlm::node n = drawing.nodeOf(i);
  if (!drawing.graph->containsNode(n)) return g;
  g.sector = drawing.sectorOf(i);
  bool finite = true;
  for (const vlm::Coord& c : drawing.polygons->getNodeValue(n)) {
    g.polygon.push_back(PathPoint{c.x(), c.y()});
    finite = finite && std::isfinite(c.x()) && std::isfinite(c.y());
  }
  for (const vlm::Coord& c : drawing.labelPaths->getNodeValue(n)) {
    g.labelPath.push_back(PathPoint{c.x(), c.y()});
    finite = finite && std::isfinite(c.x()) && std::isfinite(c.y());
  }
  for (double h : drawing.labelSizes->getNodeValue(n)) {
    g.labelSizes.push_back(h);
    finite = finite && std::isfinite(h);
  }
  if (!finite) return NodeGeometry();
  std::size_t points = std::min(g.labelPath.size(), g.labelSizes.size());
  g.labelPath.resize(points);
  g.labelSizes.resize(points);
  return g;
}

/// The geometry buildScene reads: copied out beforehand...
struct CopiedGeometry {
  const std::vector<NodeGeometry>& nodes;
  std::size_t size() const { return nodes.size(); }
  double outerRadius(std::uint32_t n) const {
    const std::vector<PathPoint>& p = nodes[n].polygon;
    return p.empty() ? 0 : std::hypot(p.back().x, p.back().y);
  }
  bool visible(std::uint32_t n, double scale) const {
    const std::vector<PathPoint>& p = nodes[n].polygon;
    return p.size() >= 3 && sectorVisible(outerArcLength(p), ringWidth(p), scale);
  }
  const NodeGeometry& read(std::uint32_t n) const { return nodes[n]; }
};

/// ... or read from the drawing's properties node by node, only for the
/// nodes that show and their children.
struct DrawingGeometry {
  const Drawing& drawing;
  std::size_t size() const { return drawing.parent.size(); }
  double outerRadius(std::uint32_t n) const {
    const vlm::node v = drawing.nodeOf(n);
    if (!drawing.graph->containsNode(v)) return 0;
    const std::vector<vlm::Coord>& p = drawing.polygons->getNodeValue(v);
    return p.empty() ? 0 : std::hypot(double(p.back().x()), double(p.back().y()));
  }
  bool visible(std::uint32_t n, double scale) const {
    const vlm::node v = drawing.nodeOf(n);
    if (!drawing.graph->containsNode(v)) return false;
    const std::vector<vlm::Coord>& p = drawing.polygons->getNodeValue(v);
    const std::size_t count = p.size();
    if (count < 4) return false;
    double arc = 0;
    bool finite = true;
    for (std::size_t i = count / 2 + 1; i < count; ++i) {
      arc += std::hypot(double(p[i].x()) - p[i - 1].x(), double(p[i].y()) - p[i - 1].y());
    }
    for (const vlm::Coord& c : p) finite = finite && std::isfinite(c.x()) && std::isfinite(c.y());
    double ring =
        std::hypot(double(p.back().x()) - p.front().x(), double(p.back().y()) - p.front().y());
    return finite && sectorVisible(arc, ring, scale);
  }
  NodeGeometry read(std::uint32_t n) const { return readNodeGeometry(drawing, n); }
};

template <typename Geometry>
PictureFrame frameOf(const Geometry& geometry, double size) {
  // The outline's last point lies on its outer circle.
  double extent = 0;
  for (std::uint32_t n = 0; n < geometry.size(); ++n) {
    double r = geometry.outerRadius(n);
    if (std::isfinite(r)) extent = std::max(extent, r);
  }
  PictureFrame frame;
  frame.size = size;
  frame.centre = size / 2;
  // A thin margin keeps the outermost outline inside the picture.
  double usable = chartRadius(size);
  frame.scale = extent > 0 && usable > 0 ? usable / extent : 1;
  return frame;
}

}  // namespace

bool readGeometry(const Drawing& drawing, std::vector<NodeGeometry>& geometry, std::string& error) {
  geometry.clear();
  if (!laidOut(drawing, error)) return false;
  const std::size_t count = drawing.parent.size();
  geometry.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) geometry[i] = readNodeGeometry(drawing, i);
  return true;
}

PictureFrame frameFor(const std::vector<NodeGeometry>& geometry, double size) {
  return frameOf(CopiedGeometry{geometry}, size);
}

SectorArc sectorArc(const halvane::NodeSector& sector, const std::vector<PathPoint>& polygon,
                    const PictureFrame& frame) {
  SectorArc arc;
  const std::size_t count = polygon.size();
  if (count < 4) return arc;
  arc.inner = sector.radius * frame.scale;
  arc.outer = (sector.radius + sector.radiusIncr) * frame.scale;
  const double sweep = sector.alpha2 - sector.alpha1;
  arc.start = frame.angle(sector.alpha1);
  arc.end = arc.start + (frame.mirrored ? -sweep : sweep);
  arc.fullRing = isFullRing(
      count, [&](std::size_t i) { return polygon[i].x * frame.scale; },
      [&](std::size_t i) { return polygon[i].y * frame.scale; });
  return arc;
}

bool wantsLightText(const Rgb& fill) {
  return 0.2126 * fill.r + 0.7152 * fill.g + 0.0722 * fill.b < 120;
}

bool isFullRing(const std::vector<PathPoint>& shape) {
  return isFullRing(
      shape.size(), [&](std::size_t i) { return shape[i].x; },
      [&](std::size_t i) { return shape[i].y; });
}

double maxLabelFont(double size) {
  return std::max(SMALLEST_LABEL_FONT, size / 38);
}

std::vector<double> roundSteps(double low, double high, std::size_t count) {
  std::vector<double> steps;
  if (!std::isfinite(low) || !std::isfinite(high) || low > high || count == 0) return steps;
  if (low == high) return {low};
  const double rough = (high - low) / static_cast<double>(count);
  const int exponent = static_cast<int>(std::floor(std::log10(rough)));
  // A power of ten below 1 is divided by, so that 0.1 steps come out as 0.3,
  // not 0.30000000000000004.
  const double power = std::pow(10.0, std::abs(exponent));
  const double share = exponent >= 0 ? rough / power : rough * power;
  // The multiple nearest to the rough step, halfway on a log scale.
  double multiple = 10;
  if (share < std::sqrt(2.0)) {
    multiple = 1;
  } else if (share < std::sqrt(5.0)) {
    multiple = 2;
  } else if (share < std::sqrt(12.5)) {
    multiple = 2.5;
  } else if (share < std::sqrt(50.0)) {
    multiple = 5;
  }
  // Each step as a whole number of steps times the step, the step divided
  // out of a power of ten below 1, so that each is the double nearest to
  // its decimal.
  auto step = [&](double i) {
    return exponent >= 0 ? i * (multiple * power) : i * multiple / power;
  };
  const double first = std::ceil(exponent >= 0 ? low / (multiple * power) : low * power / multiple);
  const double last =
      std::floor(exponent >= 0 ? high / (multiple * power) : high * power / multiple);
  for (double i = first; i <= last; ++i) steps.push_back(step(i));
  return steps;
}

std::string cutWithEllipsis(const std::string& text, std::size_t characters) {
  if (displayLength(text) <= characters) return text;
  std::size_t seen = 0, end = 0;
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      if (seen == characters) break;
      ++seen;
    }
  }
  // No space just before the ellipsis.
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end) + ELLIPSIS;
}

std::vector<SceneLine> fitLabel(const std::string& name, const std::string& value,
                                double pathLength, double height, double maxFont,
                                std::size_t fewestCharacters, double& fontSize) {
  fontSize = 0;
  std::vector<SceneLine> lines;
  const std::size_t nameChars = displayLength(name);
  if (nameChars == 0 || !(pathLength > 0) || !(height > 0)) return lines;
  const double full = std::min(height * LABEL_FONT_PER_HEIGHT, maxFont);
  if (!(full >= SMALLEST_LABEL_FONT)) return lines;

  // The name above the value, both whole.
  if (!value.empty()) {
    double two = std::min({maxFont * 0.8, height * TWO_LINE_FONT_PER_HEIGHT, full});
    std::size_t widest = std::max(nameChars, displayLength(value));
    if (two >= SMALLEST_LABEL_FONT && textEms(widest) * two <= pathLength) {
      fontSize = two;
      lines.push_back(SceneLine{name, 0.36 - TWO_LINE_OFFSET});
      lines.push_back(SceneLine{value, 0.36 + TWO_LINE_OFFSET});
      return lines;
    }
  }
  // Names that may not be cut (a page that zooms) shrink down to the smallest font.
  const bool mayCut = fewestCharacters != std::numeric_limits<std::size_t>::max();
  const double smallest =
      mayCut ? std::max(SMALLEST_LABEL_FONT, SHRINK_BEFORE_CUT * full) : SMALLEST_LABEL_FONT;
  auto fitting = [&](std::size_t characters) {
    return std::min(full, pathLength / textEms(characters));
  };
  // The value after the name on one line.
  if (!value.empty()) {
    std::string both = name + " \xC2\xB7 " + value;
    double font = fitting(displayLength(both));
    if (font >= smallest) {
      fontSize = font;
      lines.push_back(SceneLine{both, 0.36});
      return lines;
    }
  }
  // The name alone, shrunk a little.
  double font = fitting(nameChars);
  if (font >= smallest) {
    fontSize = font;
    lines.push_back(SceneLine{name, 0.36});
    return lines;
  }
  // Before a name is cut: the name and the value, on two lines or on one,
  // whichever takes the larger font that can still be read; else the whole
  // name at such a font.
  if (smallest > SMALLEST_LABEL_FONT) {
    if (!value.empty()) {
      std::string both = name + " \xC2\xB7 " + value;
      const double two =
          std::min({maxFont * 0.8, height * TWO_LINE_FONT_PER_HEIGHT, full,
                    pathLength / textEms(std::max(nameChars, displayLength(value)))});
      font = fitting(displayLength(both));
      if (two >= SMALLEST_LABEL_FONT && two > font) {
        fontSize = two;
        lines.push_back(SceneLine{name, 0.36 - TWO_LINE_OFFSET});
        lines.push_back(SceneLine{value, 0.36 + TWO_LINE_OFFSET});
        return lines;
      }
      if (font >= SMALLEST_LABEL_FONT) {
        fontSize = font;
        lines.push_back(SceneLine{both, 0.36});
        return lines;
      }
    }
    font = fitting(nameChars);
    if (font >= SMALLEST_LABEL_FONT) {
      fontSize = font;
      lines.push_back(SceneLine{name, 0.36});
      return lines;
    }
  }
  for (double f : {full, smallest}) {
    if (!mayCut) break;
    double room = pathLength / (f * LABEL_CHARACTER_WIDTH) - 2 * LABEL_END_PADDING;
    if (!(room >= 1)) continue;
    std::size_t kept = static_cast<std::size_t>(std::floor(room)) - 1;  // and the ellipsis
    if (kept >= fewestCharacters && kept < nameChars) {
      fontSize = f;
      lines.push_back(SceneLine{cutWithEllipsis(name, kept), 0.36});
      return lines;
    }
  }
  return lines;
}

Scene buildScene(const Drawing& drawing, const std::vector<NodeGeometry>& geometry, double size,
                 double labelZoom) {
  SceneOptions options;
  options.size = size;
  options.labelZoom = labelZoom;
  options.numbers = false;
  options.startAngle = PAGE_START_ANGLE;
  options.counterclockwise = PAGE_COUNTERCLOCKWISE;
  return buildScene(drawing, geometry, options);
}

namespace {

/// By node id, 1 for a sector that shows at `scale`: it is big enough and
/// its parent shows; the children of a hidden sector would only be specks.
/// O(nodes · points).
template <typename Geometry>
std::vector<unsigned char> shownSectors(const Drawing& drawing, const Geometry& geometry,
                                        double scale) {
  const std::size_t count = geometry.size();
  enum : unsigned char { UNKNOWN, SHOWN, HIDDEN };
  std::vector<unsigned char> state(count, UNKNOWN);
  std::vector<std::uint32_t> chain;
  for (std::uint32_t n = 0; n < count; ++n) {
    chain.clear();
    std::uint32_t m = n;
    while (m < count && state[m] == UNKNOWN) {
      chain.push_back(m);
      state[m] = HIDDEN;  // a cycle in the parents, should one ever come, stays hidden
      m = m < drawing.parent.size() ? drawing.parent[m] : Drawing::NO_PARENT;
    }
    bool above = m >= count || state[m] == SHOWN;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      bool shown = above && geometry.visible(*it, scale);
      state[*it] = shown ? SHOWN : HIDDEN;
      above = shown;
    }
  }
  for (unsigned char& st : state) st = st == SHOWN ? 1 : 0;
  return state;
}

template <typename Geometry>
Scene sceneOf(const Drawing& drawing, const Geometry& geometry, const SceneOptions& options) {
  Scene scene;
  scene.numbers = drawing.numbers;
  const double size = options.size;
  const bool dark = options.theme == Theme::Dark;
  if (dark) {
    scene.background = DARK_BACKGROUND;
    scene.outline = DARK_BACKGROUND;
    scene.darkInk = Rgb{0x1f, 0x23, 0x28};
    scene.lightInk = Rgb{0xf0, 0xf0, 0xf0};
  }
  scene.paintBackground = !options.transparent;
  scene.outlineWidth = std::clamp(size / 2400, 0.2, 1.0);

  // Phase 1: the frame, below the title and left of the legend.
  scene.frame = frameOf(geometry, size);
  scene.frame.turn = options.startAngle * PI / 180;
  scene.frame.mirrored = options.counterclockwise;
  const double titleFont = std::max(14.0, size / 36);
  if (!options.title.empty()) scene.frame.top = 2.2 * titleFont;
  const double legendFont = std::max(11.0, size / 70);
  const ColumnColours columns = columnColours(drawing, options);
  const double legendSpace =
      options.legend ? legendWidth(drawing, options, columns, legendFont) : 0;
  scene.width = size + legendSpace;
  scene.height = scene.frame.top + size;

  std::size_t count = geometry.size();
  double maxFont = maxLabelFont(size);
  double labelZoom = options.labelZoom >= 1 ? options.labelZoom : 1;

  // Phase 2: which sectors show.
  const std::vector<unsigned char> shown = shownSectors(drawing, geometry, scene.frame.scale);

  // Parents before children: order by depth, then by id.
  for (std::uint32_t n = 0; n < count; ++n) {
    if (shown[n]) scene.order.push_back(n);
  }
  scene.culled = static_cast<std::uint32_t>(count - scene.order.size());
  auto depthOf = [&](std::uint32_t n) { return at(drawing.depth, n, 0); };
  std::stable_sort(scene.order.begin(), scene.order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return depthOf(a) < depthOf(b); });
  // Room for what is drawn only.
  auto table =
      std::make_shared<DrawnNodes<SectorArc>::Slots>(count, DrawnNodes<SectorArc>::NOT_DRAWN);
  for (std::size_t i = 0; i < scene.order.size(); ++i) {
    (*table)[scene.order[i]] = static_cast<std::uint32_t>(i);
  }
  const std::size_t drawn = scene.order.size();
  scene.shape.bind(table, drawn);
  scene.arc.bind(table, drawn);
  scene.fill.bind(table, drawn);
  scene.label.bind(table, drawn);
  scene.text.bind(table, drawn);
  scene.tooltip.bind(table, drawn);

  // The largest top-level sector gets its label wherever three characters fit.
  std::uint32_t largest = Drawing::NO_PARENT;
  for (std::uint32_t n : scene.order) {
    if (depthOf(n) == 1 &&
        (largest == Drawing::NO_PARENT || weightOf(drawing, n) > weightOf(drawing, largest))) {
      largest = n;
    }
  }

  // Phase 3: shapes, colours, tooltips and labels; the root's name and total
  // go into the hole of the rings when they fit there, instead of its ring.
  for (std::uint32_t n : scene.order) {
    const auto& g = geometry.read(n);
    std::vector<PathPoint>& shape = scene.shape[n];
    shape.reserve(g.polygon.size());
    for (const PathPoint& p : g.polygon) shape.push_back(scene.frame.map(p));
    scene.arc[n] = sectorArc(g.sector, g.polygon, scene.frame);
    scene.fill[n] = fillOf(drawing, n, options, columns);
    scene.text[n] = toDisplayText(n < drawing.names.size() ? drawing.names[n] : std::string());
    scene.tooltip[n] = tooltipOf(drawing, n, options);
    if (n == drawing.root && options.numbers && addCentre(drawing, options, scene)) continue;

    const std::uint8_t kind =
        n < drawing.kind.size() ? drawing.kind[n] : std::uint8_t{NODE_OF_INPUT};
    if (kind == OWN_VALUE_NODE) continue;
    if (g.labelPath.size() < 2 || g.labelSizes.empty() || scene.text[n].empty()) continue;
    double height = std::numeric_limits<double>::infinity();
    for (double h : g.labelSizes) height = std::min(height, h);
    SceneLabel label;
    label.path.reserve(g.labelPath.size());
    for (const PathPoint& p : g.labelPath) label.path.push_back(scene.frame.map(p));
    label.path = uprightPath(label.path);
    label.length = polylineLength(label.path);
    // The font that fits at zoom labelZoom, brought back to zoom 1. A page
    // that zooms shows whole names.
    std::string value = options.numbers ? humanWeight(weightOf(drawing, n), options.unit) : "";
    std::size_t fewest = labelZoom > 1  ? std::numeric_limits<std::size_t>::max()
                         : n == largest ? FEWEST_CUT_CHARACTERS_LARGEST
                                        : FEWEST_CUT_CHARACTERS;
    double font = 0;
    label.lines =
        fitLabel(scene.text[n], value, label.length * labelZoom,
                 height * scene.frame.scale * labelZoom, maxFont * labelZoom, fewest, font);
    label.fontSize = font / labelZoom;
    if (!(label.fontSize > 0)) continue;
    scene.label[n] = std::move(label);
    ++scene.labels;
  }

  // Phase 4: the title above, the legend beside.
  Rgb ink = dark ? scene.lightInk : scene.darkInk;
  if (!options.title.empty()) {
    std::size_t fits =
        static_cast<std::size_t>(std::max(1.0, size / (titleFont * LABEL_CHARACTER_WIDTH) - 2));
    scene.captions.push_back(caption(cutWithEllipsis(toDisplayText(options.title), fits), size / 2,
                                     1.45 * titleFont, titleFont, ink, true));
  }
  if (options.legend && legendSpace > 0) {
    const double bottom = addLegend(drawing, options, columns, scene, size + legendFont,
                                    scene.frame.top + 2.5 * legendFont, legendFont);
    // A legend longer than the chart is tall makes the picture taller.
    scene.height = std::max(scene.height, std::ceil(bottom));
  }
  return scene;
}

}  // namespace

Scene buildScene(const Drawing& drawing, const std::vector<NodeGeometry>& geometry,
                 const SceneOptions& options) {
  return sceneOf(drawing, CopiedGeometry{geometry}, options);
}

bool buildScene(const Drawing& drawing, const SceneOptions& options, Scene& scene,
                std::string& error) {
  if (!laidOut(drawing, error)) return false;
  scene = sceneOf(drawing, DrawingGeometry{drawing}, options);
  return true;
}

std::vector<unsigned char> drawnSectors(const Drawing& drawing, double size) {
  std::string error;
  if (!laidOut(drawing, error)) return {};
  const DrawingGeometry geometry{drawing};
  return shownSectors(drawing, geometry, frameOf(geometry, size).scale);
}

void limitZoomLabels(Scene& scene, std::size_t budget) {
  std::vector<std::uint32_t> zoomOnly;
  for (std::uint32_t n : scene.order) {
    const SceneLabel& label = scene.label[n];
    if (!label.path.empty() && label.fontSize < SMALLEST_LABEL_FONT) zoomOnly.push_back(n);
  }
  if (zoomOnly.size() <= budget) return;
  // Ties go to the node met first, so that the same tree gives the same page.
  std::stable_sort(zoomOnly.begin(), zoomOnly.end(), [&](std::uint32_t a, std::uint32_t b) {
    return scene.label[a].fontSize > scene.label[b].fontSize;
  });
  for (std::size_t i = budget; i < zoomOnly.size(); ++i) {
    scene.label[zoomOnly[i]] = SceneLabel();
    --scene.labels;
  }
}

}  // namespace hv
