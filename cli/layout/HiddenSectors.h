#ifndef HALVANE_CLI_HIDDENSECTORS_H
#define HALVANE_CLI_HIDDENSECTORS_H

#include <cstdint>
#include <string>
#include <vector>

#include "layout/Drawing.h"

namespace hv {

/// What a picture of a drawing leaves out for being too small to see.
struct HiddenSectors {
  std::uint32_t sectors = 0;      // every sector of the tree reached from the root
  std::uint32_t hidden = 0;       // those too small to see, or inside one that is
  double hiddenWeight = 0;        // the weight of the hidden sectors (each counted once)
  double totalWeight = 0;         // the root's weight
  std::uint32_t treeLevels = 0;   // the tree's levels, its root's included
  std::uint32_t shownLevels = 0;  // of a tree too deep, the levels drawn; 0: all of them
  std::uint32_t cut = 0;          // the hidden sectors below those levels
};

/// Counts the sectors that a picture `size` pixels across leaves out: those
/// whose outer arc or ring is thinner than MIN_VISIBLE_SECTOR pixels
/// (sectorVisible), with everything inside them, exactly as the picture's
/// scene decides (drawnSectors), at its scale: the outermost ring fitted into
/// `size` less a margin. The drawing needs its view properties; a drawing
/// without them counts nothing. O(nodes · points).
HiddenSectors countHiddenSectors(const Drawing& drawing, double size);

/// Children too small to see that folding left out below a node of the
/// drawing: they weigh `weight` together (each its reported weight).
struct LeftOut {
  std::uint32_t parent = 0;
  double weight = 0;
};

/// What the tree of a picture lost to folding before the layout
/// (PictureFolding.h), so that the count is the whole tree's.
struct FoldedAway {
  std::uint32_t nodes = 0;  // nodes folded away and not put back into the drawing
  // The drawing's nodes from this one on are sectors put back for the frame.
  std::uint32_t firstPutBack = UINT32_MAX;
  // The drawing's nodes that stand for a subtree folded away below them.
  std::vector<std::uint32_t> leaves;
  // The drawing's nodes below which hidden children were left out.
  std::vector<LeftOut> leftOut;
  std::uint32_t cut = 0;  // nodes below the levels a tree too deep is drawn to
  std::uint32_t treeLevels = 0;
  std::uint32_t shownLevels = 0;  // 0: all of them
};

/// The same for the drawing of a folded tree: what countHiddenSectors gives
/// for the whole tree. The nodes folded away are all hidden; those right
/// below a folded leaf that shows hold its weight, and so do the children
/// left out below a node that shows. O(nodes · points).
HiddenSectors countHiddenSectors(const Drawing& drawing, double size, const FoldedAway& folded);

/// The note on what a picture `size` pixels across left out, empty when
/// nothing was: "N of M sectors are too small to see at S px and were left
/// out", and when they hold more than half of the total weight, a hint to
/// merge them with --group-below. For a tree cut to the levels that show
/// (PictureFolding.h), how deep it goes, the levels drawn and the
/// --max-depth that draws them with the rest folded in. The page, whose first view is such a
/// picture, holds them all and draws them when zoomed in: for `page` the
/// note says so instead of "left out". O(1).
std::string hiddenSectorsNote(const HiddenSectors& hidden, double size, bool page = false);

}  // namespace hv

#endif  // HALVANE_CLI_HIDDENSECTORS_H
