#include "Scene.h"

#include "../TextEncoding.h"
#include "../Visibility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hv {

PictureFrame frameFor(const std::vector<NodeGeometry>& geometry, double size) {
  double extent = 0;
  for (const NodeGeometry& g : geometry) {
    for (const PathPoint& p : g.polygon) {
      if (std::isfinite(p.x) && std::isfinite(p.y)) {
        extent = std::max(extent, std::max(std::fabs(p.x), std::fabs(p.y)));
      }
    }
  }
  PictureFrame frame;
  frame.size = size;
  frame.centre = size / 2;
  // A thin margin keeps the outermost outline inside the picture; the same
  // margin and scale as the SVG output, whose layouts are centred too.
  double usable = size / 2 - std::max(1.0, size / 200);
  frame.scale = extent > 0 && usable > 0 ? usable / extent : 1;
  return frame;
}

bool wantsLightText(const Rgb& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b < 120;
}

bool isFullRing(const std::vector<PathPoint>& shape) {
  return isFullRing(
      shape.size(), [&](std::size_t i) { return shape[i].x; },
      [&](std::size_t i) { return shape[i].y; });
}

double maxLabelFont(double size) {
  return std::max(SMALLEST_LABEL_FONT, size / 38);
}

namespace {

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
// one, which lie on the same radius (measured as the SVG writer does).
double ringWidth(const std::vector<PathPoint>& polygon) {
  if (polygon.size() < 4) return 0;
  return std::hypot(polygon.back().x - polygon.front().x, polygon.back().y - polygon.front().y);
}

}  // namespace

Scene buildScene(const Drawing& drawing, const std::vector<NodeGeometry>& geometry, double size,
                 double labelZoom) {
  Scene scene;
  scene.frame = frameFor(geometry, size);
  std::size_t count = geometry.size();
  scene.shape.resize(count);
  scene.fill.resize(count);
  scene.label.resize(count);
  scene.text.resize(count);
  double maxFont = maxLabelFont(size);
  if (!(labelZoom >= 1)) labelZoom = 1;

  // A sector shows when it is big enough and its parent shows; the children
  // of a hidden sector would only be specks.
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
      const NodeGeometry& g = geometry[*it];
      bool shown =
          above && g.polygon.size() >= 3 &&
          sectorVisible(outerArcLength(g.polygon), ringWidth(g.polygon), scene.frame.scale);
      state[*it] = shown ? SHOWN : HIDDEN;
      above = shown;
    }
  }

  // Parents before children: order by depth, then by id.
  for (std::uint32_t n = 0; n < count; ++n) {
    if (state[n] == SHOWN) scene.order.push_back(n);
  }
  auto depthOf = [&](std::uint32_t n) { return n < drawing.depth.size() ? drawing.depth[n] : 0u; };
  std::stable_sort(scene.order.begin(), scene.order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return depthOf(a) < depthOf(b); });

  for (std::uint32_t n : scene.order) {
    const NodeGeometry& g = geometry[n];
    std::vector<PathPoint>& shape = scene.shape[n];
    shape.reserve(g.polygon.size());
    for (const PathPoint& p : g.polygon) shape.push_back(scene.frame.map(p));
    scene.fill[n] = nodeColour(n < drawing.branch.size() ? drawing.branch[n] : Drawing::NO_PARENT,
                               drawing.branchCount, depthOf(n));
    scene.text[n] = toDisplayText(n < drawing.names.size() ? drawing.names[n] : std::string());

    if (g.labelPath.size() < 2 || g.labelSizes.empty() || scene.text[n].empty()) continue;
    double height = std::numeric_limits<double>::infinity();
    for (double h : g.labelSizes) height = std::min(height, h);
    SceneLabel label;
    label.path.reserve(g.labelPath.size());
    for (const PathPoint& p : g.labelPath) label.path.push_back(scene.frame.map(p));
    label.path = uprightPath(label.path);
    label.length = polylineLength(label.path);
    // The font that fits at zoom labelZoom, brought back to zoom 1.
    std::size_t characters = displayLength(scene.text[n]);
    label.fontSize = labelFontSize(characters, label.length * labelZoom,
                                   height * scene.frame.scale * labelZoom, maxFont * labelZoom) /
                     labelZoom;
    if (!(label.fontSize > 0)) continue;
    scene.label[n] = std::move(label);
  }
  return scene;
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
  for (std::size_t i = budget; i < zoomOnly.size(); ++i) scene.label[zoomOnly[i]] = SceneLabel();
}

}  // namespace hv
