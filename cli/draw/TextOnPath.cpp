/*
 * Measures polylines and sets glyphs along them. One cursor that walks a path by arc length serves
 * both the single-point query and the placing of a whole label; its callers rule out an empty path
 * before they build it. Placement follows the points in the order given, so text comes out upright
 * only on a path that went through uprightPath first.
 */
#include "draw/TextOnPath.h"

#include "layout/Visibility.h"

#include <cmath>
#include <cstddef>

namespace hv {

double polylineLength(const std::vector<PathPoint>& path) {
  double length = 0;
  for (std::size_t i = 1; i < path.size(); ++i) {
    length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
  }
  return length;
}

namespace {

// Walks a polyline forwards by arc length; each query must not lie before the
// previous one, so placing a whole label costs one pass over the path.
class PathCursor {
 public:
  explicit PathCursor(const std::vector<PathPoint>& path) : path_(path) { skipEmpty(); }

  PathPoint at(double s, double& angle) {
    // The strict comparison keeps a length that falls on a joint on the segment before it. The
    // walk stops at the last segment, where the clamp on t holds any overshoot at its end.
    while (segment_ + 2 < path_.size() && s > segmentStart_ + segmentLength_) {
      segmentStart_ += segmentLength_;
      ++segment_;
      skipEmpty();
    }
    const PathPoint& a = path_[segment_];
    if (segment_ + 1 >= path_.size() || segmentLength_ <= 0) {
      angle = 0;
      return a;
    }
    const PathPoint& b = path_[segment_ + 1];
    double t = (s - segmentStart_) / segmentLength_;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    angle = std::atan2(b.y - a.y, b.x - a.x);
    return PathPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }

 private:
  // Zero-length segments have no direction: step over them (but never past
  // the last segment).
  void skipEmpty() {
    // segmentStart_ stays as it is here, since the segments stepped over add no length.
    segmentLength_ = length(segment_);
    while (segmentLength_ <= 0 && segment_ + 2 < path_.size()) {
      ++segment_;
      segmentLength_ = length(segment_);
    }
  }
  double length(std::size_t i) const {
    if (i + 1 >= path_.size()) return 0;
    return std::hypot(path_[i + 1].x - path_[i].x, path_[i + 1].y - path_[i].y);
  }

  const std::vector<PathPoint>& path_;
  std::size_t segment_ = 0;
  double segmentStart_ = 0;
  double segmentLength_ = 0;
};

}  // namespace

PathPoint pointAtLength(const std::vector<PathPoint>& path, double s, double& angle) {
  angle = 0;
  if (path.empty()) return PathPoint{};
  double length = polylineLength(path);
  if (s < 0) s = 0;
  if (s > length) s = length;
  PathCursor cursor(path);
  return cursor.at(s, angle);
}

bool readsUpsideDown(const std::vector<PathPoint>& path) {
  if (path.size() < 2) return false;
  return labelRunsBackwards(path.back().x - path.front().x, path.back().y - path.front().y);
}

std::vector<PathPoint> uprightPath(const std::vector<PathPoint>& path) {
  if (!readsUpsideDown(path)) return path;
  return std::vector<PathPoint>(path.rbegin(), path.rend());
}

bool placeAlongPath(const std::vector<PathPoint>& path, const std::vector<double>& advances,
                    double baselineShift, double margin, std::vector<GlyphPlacement>& placements) {
  placements.clear();
  if (path.size() < 2) return false;
  double length = polylineLength(path);
  double total = 0;
  for (double a : advances) total += a;
  // Written as negations so that NaN fails too.
  if (!(length > 0) || !(total > 0) || !std::isfinite(total)) return false;
  if (margin < 0) margin = 0;
  if (total + 2 * margin > length) return false;

  PathCursor cursor(path);
  placements.reserve(advances.size());
  // On a length of 100, advances 30 and 30 start at 20 and have their middles at 35 and 65. The
  // middles keep the cursor's forward order as long as no advance is negative.
  double s = (length - total) / 2;
  for (double advance : advances) {
    // Each glyph takes the direction of the path under its middle and sits
    // with its baseline centred there.
    double angle = 0;
    PathPoint mid = cursor.at(s + advance / 2, angle);
    double c = std::cos(angle);
    double sn = std::sin(angle);
    GlyphPlacement g;
    // Back half an advance along the baseline, then along the normal (-sn, c), which points down
    // the picture at angle 0: middle (35, 0), advance 30 and shift 4 give (20, 4).
    g.x = mid.x - c * advance / 2 - sn * baselineShift;
    g.y = mid.y - sn * advance / 2 + c * baselineShift;
    g.angle = angle;
    placements.push_back(g);
    s += advance;
  }
  return true;
}

}  // namespace hv
