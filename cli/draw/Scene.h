#ifndef HALVANE_CLI_PICTURES_SCENE_H
#define HALVANE_CLI_PICTURES_SCENE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/Palette.h"
#include "draw/TextOnPath.h"
#include "layout/Drawing.h"
#include "rules/LayoutRules.h"
#include "text/NumberFormat.h"

namespace hv {

/// One node's view values in layout units (y grows upwards), as the layout
/// left them: the sector's outline, the label path and a label height per
/// label point. Empty when the node has none.
struct NodeGeometry {
  halvane::NodeSector sector{0, 0, 0, 0};  // the angles and radii the outline follows
  std::vector<PathPoint> polygon;
  std::vector<PathPoint> labelPath;
  std::vector<double> labelSizes;
};

/// Copies the three per-node view values out of the drawing's properties,
/// indexed by node id. False with a message when the drawing lacks them.
/// O(nodes · points).
bool readGeometry(const Drawing& drawing, std::vector<NodeGeometry>& geometry, std::string& error);

/// How sectors are coloured.
enum class ColourScheme {
  Branch,  // a hue per top-level branch, lighter ring by ring
  Depth,   // a hue per ring
  Column   // by Drawing::colourValue: categories a palette, numbers a scale
};

/// The colours around the chart.
enum class Theme { Light, Dark };

/// What a picture shows besides the sectors, and how it is turned.
struct SceneOptions {
  double size = 1200;    // the side of the chart's square, in picture units
  double labelZoom = 1;  // a page that zooms keeps labels readable up to this zoom
  WeightUnit unit;       // how weights are written
  std::string title;     // shown above the chart; empty: no title
  bool legend = false;   // list the top-level branches with their shares beside the chart
  bool numbers = true;   // the centre and the labels with room carry values
  /// Where the first child starts, in degrees clockwise from 12 o'clock.
  double startAngle = 0;
  bool counterclockwise = false;  // children follow each other counterclockwise
  ColourScheme colours = ColourScheme::Branch;
  std::string colourColumn;  // the column's name, for the legend of ColourScheme::Column
  Theme theme = Theme::Light;
  bool transparent = false;  // no background paint (PNG, PDF, SVG)
};

/// Maps layout units onto the chart's square: the whole layout centred, with
/// a margin, turned so that the layout's first angle (−π/2, where the root's
/// first child starts) points to 12 o'clock, plus `turn`, and mirrored when
/// children follow counterclockwise. Picture angles are measured from the
/// picture's x axis towards its y axis, which grows downwards: clockwise.
struct PictureFrame {
  double size = 0;    // the chart's square
  double scale = 1;   // picture units per layout unit
  double centre = 0;  // x of the chart's centre; also its y within the square
  double top = 0;     // the square starts this far down the picture (below a title)
  double turn = 0;    // radians, clockwise
  bool mirrored = false;

  double centreY() const { return top + centre; }
  /// A layout point on the picture. O(1).
  PathPoint map(const PathPoint& p) const {
    double u = mirrored ? -p.x : p.x;
    double c = std::cos(turn), s = std::sin(turn);
    return PathPoint{centre + scale * (u * c - p.y * s), centreY() + scale * (u * s + p.y * c)};
  }
  /// A layout angle as a picture angle. O(1).
  double angle(double layoutAngle) const {
    return (mirrored ? halvane::PI - layoutAngle : layoutAngle) + turn;
  }
};
PictureFrame frameFor(const std::vector<NodeGeometry>& geometry, double size);

/// The radius of a chart `size` across that the outermost ring is fitted
/// to, inside a thin margin. O(1).
inline double chartRadius(double size) {
  return size / 2 - std::max(1.0, size / 200);
}

/// A sector as a piece of ring, in picture units around the frame's centre:
/// the inner arc runs from `start` to `end` (picture angles, radians; `end`
/// below `start` when the arc runs counterclockwise on the picture), the
/// outer arc back. A full ring is two whole circles.
struct SectorArc {
  double inner = 0;
  double outer = 0;
  double start = 0;
  double end = 0;
  bool fullRing = false;
};

/// The ring piece of `sector` on `frame`, whose outline (layout units; its
/// inner arc, then its outer arc, half of the points each) is `polygon`: the
/// radii and angles are the sector's own; the outline says whether it is a
/// full ring. An outline of fewer than four points gives a zero arc. O(1).
SectorArc sectorArc(const halvane::NodeSector& sector, const std::vector<PathPoint>& polygon,
                    const PictureFrame& frame);

/// True when labels on this fill read better in white than in near-black.
bool wantsLightText(const Rgb& fill);

/// One line of a label: its text and how far it sits off the label path,
/// across it, in font sizes towards the glyphs' feet (0.36 centres the
/// letters on the path).
struct SceneLine {
  std::string text;
  double shift = 0.36;
};

/// One label as every picture draws it: the path in picture units, turned so
/// that the text stands upright, the font size in picture units, and its
/// lines (the name, possibly cut with an ellipsis, and the value where there
/// is room).
struct SceneLabel {
  std::vector<PathPoint> path;
  double fontSize = 0;
  double length = 0;  // of the path, in picture units
  std::vector<SceneLine> lines;
};

/// A text set straight: (x, y) is the middle of its baseline when `centred`,
/// else its start.
struct SceneText {
  std::string text;
  double x = 0;
  double y = 0;
  double fontSize = 0;
  bool bold = false;
  bool centred = true;
  Rgb colour;
};

/// A filled rectangle (a legend's swatch), outlined in `edge` when
/// `outlined`: a fill as pale as the background would not show otherwise.
struct SceneSwatch {
  double x = 0, y = 0, width = 0, height = 0;
  Rgb colour;
  bool outlined = false;
  Rgb edge;
};

/// A value for each node that a scene draws, read by node id; a node that is
/// not drawn reads as an empty value. Storage grows with the nodes drawn, not
/// with the tree: the lists of a scene share one slot number per node.
template <typename T>
class DrawnNodes {
 public:
  using Slots = std::vector<std::uint32_t>;  // by node id: the slot, or NOT_DRAWN
  static constexpr std::uint32_t NOT_DRAWN = 0xFFFFFFFFu;

  /// Takes the slots of the drawn nodes, 0 to `drawn` - 1, with empty values.
  void bind(std::shared_ptr<const Slots> table, std::size_t drawn) {
    slots_ = std::move(table);
    values_.assign(drawn, T());
  }
  /// The number of nodes of the tree, drawn or not.
  std::size_t size() const { return slots_ ? slots_->size() : 0; }
  const T& operator[](std::size_t n) const {
    const std::uint32_t slot = slotOf(n);
    if (slot == NOT_DRAWN) {
      static const T none{};
      return none;
    }
    return values_[slot];
  }
  /// \pre node n is drawn; otherwise an empty value that nothing keeps.
  T& operator[](std::size_t n) {
    const std::uint32_t slot = slotOf(n);
    if (slot == NOT_DRAWN) {
      spare_ = T();
      return spare_;
    }
    return values_[slot];
  }

 private:
  std::uint32_t slotOf(std::size_t n) const {
    return slots_ && n < slots_->size() ? (*slots_)[n] : NOT_DRAWN;
  }
  std::shared_ptr<const Slots> slots_;
  std::vector<T> values_;
  T spare_{};
};

/// The drawing mapped onto a picture: which sectors show, their colours,
/// shapes and labels in drawing order, and the texts around them. Writers
/// translate it and decide nothing.
struct Scene {
  PictureFrame frame;
  double width = 0;  // the whole picture, title and legend included
  double height = 0;
  std::vector<std::uint32_t> order;          // visible nodes, parents before children
  DrawnNodes<std::vector<PathPoint>> shape;  // by node id, picture units; empty when hidden
  DrawnNodes<SectorArc> arc;                 // by node id: the shape as a ring piece
  DrawnNodes<Rgb> fill;                      // by node id
  DrawnNodes<SceneLabel> label;              // by node id; empty path when it has no label
  DrawnNodes<std::string> text;              // by node id: the name as valid UTF-8
  DrawnNodes<std::string> tooltip;           // by node id, shown ones: path, value, share
  std::vector<SceneText> captions;           // the title, the centre, the legend
  std::vector<SceneSwatch> swatches;         // the legend's colours
  bool paintBackground = true;
  Rgb background{255, 255, 255};
  Rgb outline{255, 255, 255};  // between sectors
  double outlineWidth = 0.5;
  Rgb darkInk{0x1f, 0x23, 0x28};  // labels on light fills
  Rgb lightInk{255, 255, 255};    // labels on dark fills
  std::uint32_t culled = 0;       // nodes left out as specks or inside one
  std::uint32_t labels = 0;       // labels kept
  // The number each node has in the whole tree (Drawing::numbers), which
  // names it in the output; empty when it is its id.
  std::vector<std::uint32_t> numbers;
  std::uint32_t numberOf(std::uint32_t n) const { return n < numbers.size() ? numbers[n] : n; }
};

/// True when a sector outline (inner arc, then outer arc) goes all the way
/// round, as the root's does (see the counting form in Visibility.h): it is
/// then drawn as two circles, without the seam that joins the arcs. O(1).
bool isFullRing(const std::vector<PathPoint>& shape);

/// The largest label font in a picture of `size` units.
double maxLabelFont(double size);

/// The character that ends a cut name.
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

/// Round values from `low` to `high` for a scale's legend: about `count` of
/// them, 1, 2, 2.5 or 5 times a power of ten apart, all within the range;
/// the one value when the range is a single number. O(count).
std::vector<double> roundSteps(double low, double high, std::size_t count);

/// The lines of a label for a path `pathLength` long with label height
/// `height` (picture units): the name at the font its height allows (at most
/// `maxFont`), shrunk a little if need be, else cut with an ellipsis keeping
/// at least `fewestCharacters` characters; with the value on a second line
/// when two lines fit, else after the name when both fit on one line.
/// With `fewestCharacters` the largest size_t the name is never cut and
/// shrinks down to SMALLEST_LABEL_FONT instead, as a page that zooms wants.
/// `fontSize` gets the font, 0 (and no lines) when nothing fits. O(characters).
std::vector<SceneLine> fitLabel(const std::string& name, const std::string& value,
                                double pathLength, double height, double maxFont,
                                std::size_t fewestCharacters, double& fontSize);

/// `text` cut to its first `characters` characters followed by an ellipsis;
/// whole when it is no longer. Characters as displayLength counts them.
std::string cutWithEllipsis(const std::string& text, std::size_t characters);

/// Builds the scene of `drawing` as `options` say. Sectors too small to see
/// (sectorVisible), and everything inside them, are left out. A label is kept
/// when it fits its path (fitLabel) at the picture's scale or, for a page that
/// zooms, at some zoom up to `options.labelZoom`: its font size is then the
/// one at zoom 1, below SMALLEST_LABEL_FONT for a label that only shows when
/// zoomed in. The largest top-level sector is labelled whenever three
/// characters fit. O(nodes · points + shown nodes · depth).
Scene buildScene(const Drawing& drawing, const std::vector<NodeGeometry>& geometry,
                 const SceneOptions& options);
/// The same, reading the drawing's view values only for the sectors that
/// show and their children, instead of all of them beforehand. False with a
/// message when the drawing has not been laid out.
bool buildScene(const Drawing& drawing, const SceneOptions& options, Scene& scene,
                std::string& error);

/// Which sectors a scene `size` units across draws, by node id: 1 for those
/// buildScene keeps, 0 for the specks and everything inside them, decided
/// the same way and at the same scale. Empty when the drawing has not been
/// laid out. O(nodes · points).
std::vector<unsigned char> drawnSectors(const Drawing& drawing, double size);

/// The interactive page's own orientation, kept until it lays itself out:
/// the first child at 6 o'clock, children counterclockwise (the layout's
/// axes with y turned downwards).
constexpr double PAGE_START_ANGLE = 180;
constexpr bool PAGE_COUNTERCLOCKWISE = true;

/// The scene of a page for `size` units: names only, no title, centre or
/// legend, in the page's orientation.
Scene buildScene(const Drawing& drawing, const std::vector<NodeGeometry>& geometry, double size,
                 double labelZoom = 1);

/// Keeps at most `budget` of the labels that only show when zoomed in (font
/// below SMALLEST_LABEL_FONT), those with the largest fonts, and drops the
/// rest, so that a page of a huge tree stays light. O(labels · log labels).
void limitZoomLabels(Scene& scene, std::size_t budget);

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_SCENE_H
