#include "PictureWriters.h"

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

bool writeHtml(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
               std::string& error) {
  std::vector<NodeGeometry> geometry;
  if (!validPictureSize(options.size, error) || !readGeometry(drawing, geometry, error)) {
    return false;
  }
  // The page shows names only, values on hover, and its title in its header.
  SceneOptions look = sceneOptionsFor(drawing, options);
  look.labelZoom = PAGE_LABEL_ZOOM;
  look.numbers = false;
  look.title.clear();
  look.legend = false;
  look.startAngle = PAGE_START_ANGLE;
  look.counterclockwise = PAGE_COUNTERCLOCKWISE;
  Scene scene = buildScene(drawing, geometry, look);
  limitZoomLabels(scene, PAGE_ZOOM_LABELS);
  return writeSceneHtml(drawing, scene, options, out, error);
}

bool writePng(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error) {
  std::vector<NodeGeometry> geometry;
  if (!validPictureSize(options.size, error) || !readGeometry(drawing, geometry, error)) {
    return false;
  }
  return writeScenePng(buildScene(drawing, geometry, sceneOptionsFor(drawing, options)), options,
                       out, error);
}

bool writePdf(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error) {
  std::vector<NodeGeometry> geometry;
  if (!validPictureSize(options.size, error) || !readGeometry(drawing, geometry, error)) {
    return false;
  }
  return writeScenePdf(buildScene(drawing, geometry, sceneOptionsFor(drawing, options)), options,
                       out, error);
}

}  // namespace hv
