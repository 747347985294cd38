#ifndef HALVANE_CLI_PICTURES_SCENEWRITERS_H
#define HALVANE_CLI_PICTURES_SCENEWRITERS_H

#include <ostream>
#include <string>

#include "draw/PictureWriters.h"
#include "draw/Scene.h"
#include "layout/Drawing.h"

namespace hv {

/// The writers behind writePng and writePdf, for a scene already built (for a
/// picture of `options.size` units).
bool writeScenePng(const Scene& scene, const PictureOptions& options, std::ostream& out,
                   std::string& error);
bool writeScenePdf(const Scene& scene, const PictureOptions& options, std::ostream& out,
                   std::string& error);

/// True when `size` can be a picture's width and height.
bool validPictureSize(double size, std::string& error);

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_SCENEWRITERS_H
