#ifndef HALVANE_CLI_PICTURES_PICTUREWRITERS_H
#define HALVANE_CLI_PICTURES_PICTUREWRITERS_H

#include <ostream>
#include <string>

#include "draw/Scene.h"
#include "layout/Drawing.h"

namespace hv {

/// What the picture writers need beyond the drawing itself.
/// The rings the interactive page shows below its centre unless told.
inline constexpr unsigned DEFAULT_PAGE_DEPTH = 4;

struct PictureOptions {
  double size = 1200;                       // side of the chart, in pixels (points for PDF)
  unsigned pageDepth = DEFAULT_PAGE_DEPTH;  // the page's rings below its centre; 0: all
  bool si = false;    // weights of a directory scan in powers of 1000 (kB, MB) instead of 1024
  std::string title;  // the page's or document's title, usually the input's name
  SceneOptions look;  // what the picture shows; its size and byte units follow the above
  bool themeGiven = false;  // look.theme was asked for: the page follows it, not the browser
};

/// The scene options of `options` for `drawing`: the picture's size, and
/// byte units when the drawing's weights are bytes.
SceneOptions sceneOptionsFor(const Drawing& drawing, const PictureOptions& options);

/// Each writer draws the whole drawing onto `out` and returns true, or returns
/// false with one line of explanation in `error` (nothing useful was written).
///
/// writeHtml writes one self-contained page that draws the tree itself: it
/// carries each node's name, parent and subtree weight (in base64 typed
/// arrays, 12 bytes a node before encoding) and the ring settings of the run,
/// never drawn geometry, and lays out whatever subtree it shows by the
/// layout's own rules. Children are laid out in the graph's order of the
/// nodes where the drawing gives one, else in id order. It reads only the
/// drawing's names, parents, weights, root, graph order, folded groups'
/// members, branch hues, byte unit and ring settings, so a drawing made
/// without the layout run serves; memory beyond the drawing is a buffer of
/// about a megabyte.
/// O(nodes).
bool writeHtml(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
               std::string& error);
bool writePng(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error);
bool writePdf(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              std::string& error);

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_PICTUREWRITERS_H
