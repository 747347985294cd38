#ifndef HALVANE_CLI_LAYOUTSTAGE_H
#define HALVANE_CLI_LAYOUTSTAGE_H

#include <string>

#include "layout/LayoutRun.h"
#include "read/TreeData.h"
#include "shape/ShapeStage.h"

namespace hv {

/// What the output makes of the layout, which sets what is laid out.
enum class LayoutUse {
  Data,           // JSON, TSV, CSV: all of the tree
  Picture,        // a picture coloured by a column: all of it (the scale needs every value)
  FoldedPicture,  // SVG, PNG, PDF otherwise: only what a picture of its size shows
  Page,           // the page: its first view, and the page written from the tree when that
                  // takes less memory
};

/// A laid-out tree as its writer reads it.
struct LaidOut {
  LaidOutTree tree;
  /// What the picture or the page leaves out for being too small to see at
  /// its size (hiddenSectorsNote); empty when nothing, and for data.
  std::string hiddenNote;
};

/// Refuses a graph that is not a tree: the plugin's own check says so, and
/// the diagnosis why (naming `source`). Returns when `tree` is a rooted tree.
/// Throws RunError. O(n); the refused graph is laid out only up to the check.
void refuseNonTree(const TreeData& tree, const LayoutSettings& settings,
                   const std::string& modulePath, const std::string& source);

/// The layout stage: lays out what `use` needs of `shaped` (folded for a
/// picture of `pictureSize`), refusing the run when it needs more memory
/// than is left; completes the drawing of a folded tree, gives it the
/// pictures' hints and the byte unit, and counts what the picture leaves out.
/// Consumes the shaped tree: it is freed as soon as the layout has what it
/// needs. A progress line on a terminal unless `quiet`. Throws RunError,
/// naming `source`. Time and memory O(n) plus the plugin's.
LaidOut layoutStage(ShapedInput shaped, const LayoutSettings& settings, LayoutUse use,
                    double pictureSize, const std::string& modulePath, const std::string& source,
                    bool quiet);

}  // namespace hv

#endif  // HALVANE_CLI_LAYOUTSTAGE_H
