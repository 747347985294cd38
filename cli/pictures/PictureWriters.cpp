#include "PictureWriters.h"

#include <velmora/CoordVectorProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/Node.h>

#include <algorithm>
#include <cmath>

#include "Scene.h"
#include "SceneWriters.h"

namespace hv {

namespace {

// A page zooms: it carries the labels that become readable up to this zoom,
// but no more than this many of those that need zooming to show.
constexpr double PAGE_LABEL_ZOOM = 12;
constexpr std::size_t PAGE_ZOOM_LABELS = 3000;

}  // namespace

bool readGeometry(const Drawing& drawing, std::vector<NodeGeometry>& geometry, std::string& error) {
  geometry.clear();
  if (drawing.graph == nullptr || drawing.polygons == nullptr || drawing.labelPaths == nullptr ||
      drawing.labelSizes == nullptr) {
    error = "the tree has not been laid out";
    return false;
  }
  const std::size_t count = drawing.parent.size();
  geometry.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const vlm::node n = drawing.nodeOf(static_cast<std::uint32_t>(i));
    if (!drawing.graph->containsNode(n)) continue;
    NodeGeometry& g = geometry[i];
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
    // A sector whose outline ran off to infinity cannot be drawn; it is
    // left out like a speck.
    if (!finite) g = NodeGeometry();
    std::size_t points = std::min(g.labelPath.size(), g.labelSizes.size());
    g.labelPath.resize(points);
    g.labelSizes.resize(points);
  }
  return true;
}

bool writeHtml(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
               std::string& error) {
  std::vector<NodeGeometry> geometry;
  if (!validPictureSize(options.size, error) || !readGeometry(drawing, geometry, error)) {
    return false;
  }
  Scene scene = buildScene(drawing, geometry, options.size, PAGE_LABEL_ZOOM);
  limitZoomLabels(scene, PAGE_ZOOM_LABELS);
  return writeSceneHtml(drawing, scene, options, out, error);
}

bool writePng(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error) {
  std::vector<NodeGeometry> geometry;
  if (!validPictureSize(options.size, error) || !readGeometry(drawing, geometry, error)) {
    return false;
  }
  return writeScenePng(buildScene(drawing, geometry, options.size), options, out, error);
}

bool writePdf(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error) {
  std::vector<NodeGeometry> geometry;
  if (!validPictureSize(options.size, error) || !readGeometry(drawing, geometry, error)) {
    return false;
  }
  return writeScenePdf(buildScene(drawing, geometry, options.size), options, out, error);
}

}  // namespace hv
