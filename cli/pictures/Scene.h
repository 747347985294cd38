#ifndef HALVANE_CLI_PICTURES_SCENE_H
#define HALVANE_CLI_PICTURES_SCENE_H

#include <cstdint>
#include <string>
#include <vector>

#include "../Drawing.h"
#include "../Palette.h"
#include "TextOnPath.h"

namespace hv {

/// One node's view values in layout units (y grows upwards), as the layout
/// left them: the sector's outline, the label path and a label height per
/// label point. Empty when the node has none.
struct NodeGeometry {
  std::vector<PathPoint> polygon;
  std::vector<PathPoint> labelPath;
  std::vector<double> labelSizes;
};

/// Copies the three per-node view values out of the drawing's properties,
/// indexed by node id. False with a message when the drawing lacks them.
/// O(nodes · points).
bool readGeometry(const Drawing& drawing, std::vector<NodeGeometry>& geometry, std::string& error);

/// Maps layout units onto a square picture: the whole layout centred, with a
/// margin, y turned to grow downwards.
struct PictureFrame {
  double size = 0;
  double scale = 1;
  double centre = 0;
  PathPoint map(const PathPoint& p) const {
    return PathPoint{centre + p.x * scale, centre - p.y * scale};
  }
};
PictureFrame frameFor(const std::vector<NodeGeometry>& geometry, double size);

/// True when labels on this fill read better in white than in near-black.
bool wantsLightText(const Rgb& fill);

/// One label as every picture draws it: the path in picture units, turned so
/// that the text stands upright, and the font size in picture units.
struct SceneLabel {
  std::vector<PathPoint> path;
  double fontSize = 0;
  double length = 0;  // of the path, in picture units
};

/// The drawing mapped onto a picture of `size` units: which sectors show,
/// their colours, outlines and label candidates, in drawing order.
struct Scene {
  PictureFrame frame;
  std::vector<std::uint32_t> order;           // visible nodes, parents before children
  std::vector<std::vector<PathPoint>> shape;  // by node id, picture units; empty when hidden
  std::vector<Rgb> fill;                      // by node id
  std::vector<SceneLabel> label;              // by node id; empty path when it has no label
  std::vector<std::string> text;              // by node id: the name as valid UTF-8
};

/// True when a sector outline (inner arc, then outer arc) goes all the way
/// round, as the root's does (see the counting form in Visibility.h): it is
/// then drawn as two circles, without the seam that joins the arcs. O(1).
bool isFullRing(const std::vector<PathPoint>& shape);

/// The largest label font in a picture of `size` units.
double maxLabelFont(double size);

/// Builds the scene of `drawing` for a picture of `size` units. Sectors too
/// small to see (sectorVisible), and everything inside them, are left out. A
/// label is kept when it fits its path (labelFontSize) at the picture's scale
/// or, for a page that zooms, at some zoom up to `labelZoom`: its font size is
/// then the one at zoom 1, below SMALLEST_LABEL_FONT for a label that only
/// shows when zoomed in. The writers measure again with their own fonts.
/// O(nodes · points).
Scene buildScene(const Drawing& drawing, const std::vector<NodeGeometry>& geometry, double size,
                 double labelZoom = 1);

/// Keeps at most `budget` of the labels that only show when zoomed in (font
/// below SMALLEST_LABEL_FONT), those with the largest fonts, and drops the
/// rest, so that a page of a huge tree stays light. O(labels · log labels).
void limitZoomLabels(Scene& scene, std::size_t budget);

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_SCENE_H
