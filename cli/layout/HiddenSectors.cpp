/*
 * Counts the sectors a picture leaves out and words the result as a note. The count walks the
 * drawing's own nodes against the scene's visibility decision, then adds what folding removed
 * before the layout, so that the totals are the whole tree's. The note reads only the finished
 * counts.
 */
#include "layout/HiddenSectors.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "draw/Scene.h"
#include "write/DataWriters.h"

namespace hv {

HiddenSectors countHiddenSectors(const Drawing& d, double size) {
  return countHiddenSectors(d, size, FoldedAway{});
}

HiddenSectors countHiddenSectors(const Drawing& d, double size, const FoldedAway& folded) {
  HiddenSectors out;
  const std::size_t n = d.parent.size();
  if (n == 0) return out;
  // The scene's own decision, so that the note and the picture agree.
  const std::vector<unsigned char> drawn = drawnSectors(d, size > 0 ? size : 1200);
  if (drawn.size() != n) return out;
  out.totalWeight = d.root < d.weight.size() ? d.weight[d.root] : 0;
  for (std::uint32_t k : topDownOrder(d)) {
    ++out.sectors;
    if (drawn[k]) continue;
    ++out.hidden;
    // A hidden subtree's weight is counted once, at its top; a sector put
    // back lies inside one folded away: inside a speck.
    const std::uint32_t p = d.parent[k];
    // A hidden node of weight 8 with children 5 and 3 adds 8, not 16, because the children's
    // parent is not drawn.
    const bool top = p == Drawing::NO_PARENT || (p < n && drawn[p]);
    if (top && k < d.weight.size() && std::isfinite(d.weight[k]) && k < folded.firstPutBack) {
      out.hiddenWeight += d.weight[k];
    }
  }
  out.sectors += folded.nodes + folded.cut;
  out.hidden += folded.nodes + folded.cut;
  out.cut = folded.cut;
  out.treeLevels = folded.treeLevels;
  out.shownLevels = folded.shownLevels;
  // Only a drawn leaf adds its weight here: the walk above already counted a hidden one, by itself
  // or within a hidden ancestor. The same holds for the parents of left-out children below.
  for (std::uint32_t k : folded.leaves) {
    if (k < n && drawn[k] && k < d.weight.size() && std::isfinite(d.weight[k])) {
      out.hiddenWeight += d.weight[k];
    }
  }
  for (const LeftOut& left : folded.leftOut) {
    if (left.parent < n && drawn[left.parent] && std::isfinite(left.weight)) {
      out.hiddenWeight += left.weight;
    }
  }
  return out;
}

std::string hiddenSectorsNote(const HiddenSectors& hidden, double size, bool page) {
  if (hidden.hidden == 0) return "";
  std::ostringstream note;
  if (hidden.shownLevels > 0) {
    // Depth counts from 0 at the root, so 5 levels shown become --max-depth 4.
    note << "the tree is " << hidden.treeLevels << " levels deep, too deep for rings that show at "
         << size << " px: the picture draws its first " << hidden.shownLevels
         << " levels and leaves out the " << hidden.cut << " sectors below them; --max-depth "
         << hidden.shownLevels - 1 << " draws those levels with the deeper ones folded in";
    // The cut sectors are part of hidden, so 120 hidden with 100 cut leave 20 specks.
    const std::uint32_t specks = hidden.hidden - hidden.cut;
    if (specks == 0) return note.str();
    note << "; " << specks << " more sectors are too small to see and were left out";
    return note.str();
  }
  note << hidden.hidden << " of " << hidden.sectors << " sectors are too small to see at " << size
       << (page ? " px in the page's first view and show when zoomed in" : " px and were left out");
  // Exactly half gives no hint, and a total of zero never does.
  if (hidden.totalWeight > 0 && hidden.hiddenWeight > hidden.totalWeight / 2) {
    note << ", holding more than half of the total weight; merge small siblings with "
            "--group-below DEG";
  }
  return note.str();
}

}  // namespace hv
