#ifndef HALVANE_CLI_PICTURES_TEXTONPATH_H
#define HALVANE_CLI_PICTURES_TEXTONPATH_H

#include <vector>

namespace hv {

/// A point of the picture, in picture units (y grows downwards).
struct PathPoint {
  double x = 0;
  double y = 0;
};

/// Where one glyph goes: the origin of its baseline and the direction of that
/// baseline (radians, measured in the picture's own axes).
struct GlyphPlacement {
  double x = 0;
  double y = 0;
  double angle = 0;
};

/// The length of the polyline through `path`. O(points).
double polylineLength(const std::vector<PathPoint>& path);

/// The point at arc length `s` from the start of `path`, and the direction of
/// the segment it lies on; `s` is clamped to [0, length]. A path of fewer than
/// two points, or of zero length, gives its first point (or the origin) and
/// direction 0. O(points).
PathPoint pointAtLength(const std::vector<PathPoint>& path, double s, double& angle);

/// True when text running along `path` from its first point to its last would
/// be read upside down (labelRunsBackwards on its chord). Such a path is drawn
/// reversed. O(1).
bool readsUpsideDown(const std::vector<PathPoint>& path);

/// `path`, reversed when it reads upside down, so that text along it is upright.
std::vector<PathPoint> uprightPath(const std::vector<PathPoint>& path);

/// Places a run of glyphs with the given advance widths along `path`, centred
/// on the path's middle, each glyph turned to follow the path where its middle
/// falls. `baselineShift` moves every glyph along the path's normal (towards
/// the glyph's bottom when positive); half the text's cap height centres the
/// letters on the path. Returns false, placing nothing, when the glyphs are longer than the path
/// (with `margin` kept free at each end) or the path is degenerate.
/// O(points · glyphs) in the worst case; one walk along the path in practice.
bool placeAlongPath(const std::vector<PathPoint>& path, const std::vector<double>& advances,
                    double baselineShift, double margin, std::vector<GlyphPlacement>& placements);

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_TEXTONPATH_H
