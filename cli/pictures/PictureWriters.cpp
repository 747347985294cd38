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
  if (!validPictureSize(options.size, error)) return false;
  // The page shows names only, values on hover, and its title in its header.
  SceneOptions look = sceneOptionsFor(drawing, options);
  look.labelZoom = PAGE_LABEL_ZOOM;
  look.numbers = false;
  look.title.clear();
  look.legend = false;
  look.startAngle = PAGE_START_ANGLE;
  look.counterclockwise = PAGE_COUNTERCLOCKWISE;
  Scene scene;
  if (!buildScene(drawing, look, scene, error)) return false;
  limitZoomLabels(scene, PAGE_ZOOM_LABELS);
  return writeSceneHtml(drawing, scene, options, out, error);
}

bool writePng(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error) {
  Scene scene;
  return validPictureSize(options.size, error) &&
         buildScene(drawing, sceneOptionsFor(drawing, options), scene, error) &&
         writeScenePng(scene, options, out, error);
}

bool writePdf(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error) {
  // Stays unfilled if the drawing has no layout: buildScene then returns false and `out` is never
  // touched.
  Scene scene;
  return validPictureSize(options.size, error) &&
         buildScene(drawing, sceneOptionsFor(drawing, options), scene, error) &&
         writeScenePdf(scene, options, out, error);
}

}  // namespace hv
