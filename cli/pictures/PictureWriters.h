#ifndef HALVANE_CLI_PICTURES_PICTUREWRITERS_H
#define HALVANE_CLI_PICTURES_PICTUREWRITERS_H

#include <ostream>
#include <string>

#include "../Drawing.h"

namespace hv {

/// What the picture writers need beyond the drawing itself.
struct PictureOptions {
  double size = 1200;  // width and height of the picture, in pixels (points for PDF)
  bool si = false;     // weights of a directory scan in powers of 1000 (kB, MB) instead of 1024
  std::string title;   // the page's or document's title, usually the input's name
};

/// Each writer draws the whole drawing onto `out` and returns true, or returns
/// false with one line of explanation in `error` (nothing useful was written).
bool writeHtml(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
               std::string& error);
bool writePng(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error);
bool writePdf(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error);

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_PICTUREWRITERS_H
