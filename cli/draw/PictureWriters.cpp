/*
 * Turns a laid-out drawing into a PNG or PDF by building a scene in memory, then passing it to
 * that format's writer.
 */
#include "draw/PictureWriters.h"

#include <algorithm>
#include <cmath>

#include "draw/Scene.h"
#include "draw/SceneWriters.h"

namespace hv {

bool writePng(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error) {
  Scene scene;
  // The size is checked first because buildScene scales the whole chart by it.
  return validPictureSize(options.size, error) &&
         buildScene(drawing, sceneOptionsFor(drawing, options), scene, error) &&
         writeScenePng(scene, options, out, error);
}

bool writePdf(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error) {
  Scene scene;
  // A drawing without a layout fails in buildScene, so `out` is still untouched.
  return validPictureSize(options.size, error) &&
         buildScene(drawing, sceneOptionsFor(drawing, options), scene, error) &&
         writeScenePdf(scene, options, out, error);
}

}  // namespace hv
