/*
 * Counts the sectors too small to draw at a given picture size, sums the weight they hold and
 * words the result as a one-line note. The scale from layout units to pixels comes first, from a
 * box around the nodes. A top-down walk then measures each reached sector's outline, and a hidden
 * sector hides its whole subtree. Nodes folded away beforehand are added last, because their
 * weight depends on which sectors the walk found visible.
 */
#include "HiddenSectors.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include <velmora/CoordVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/LayoutProperty.h>
#include <velmora/SizeProperty.h>

#include "DataWriters.h"
#include "Visibility.h"

namespace hv {

namespace {

/// Picture units per layout unit for a picture `size` across: the bounding
/// box of every node's polygon (its position and size), walked in the
/// graph's order, as the writers fit it.
double pictureScale(const Drawing& d, double size) {
  // The box starts inside out, so if no node qualifies, minX stays above maxX and the scale falls
  // back to 1.
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  std::unique_ptr<vlm::Iterator<vlm::node>> nodes(d.graph->allNodes());
  while (nodes->hasNext()) {
    const vlm::node v = nodes->next();
    const vlm::Coord centre = d.layout->getNodeValue(v);
    const vlm::Size extent = d.size->getNodeValue(v);
    const double halfWidth = extent.width() / 2.0, halfHeight = extent.height() / 2.0;
    // One NaN or infinite value would spoil the box for the whole picture, so such nodes are
    // skipped.
    if (d.polygons->getNodeValue(v).empty() || !std::isfinite(centre.x() + halfWidth) ||
        !std::isfinite(centre.y() + halfHeight)) {
      continue;
    }
    minX = std::min(minX, centre.x() - halfWidth);
    maxX = std::max(maxX, centre.x() + halfWidth);
    minY = std::min(minY, centre.y() - halfHeight);
    maxY = std::max(maxY, centre.y() + halfHeight);
  }
  if (!(minX <= maxX)) return 1;
  // At size 1200 the margin is 6 on each side, so a drawing 594 units across gets (1200 - 12) /
  // 594 = 2 pixels per unit.
  const double margin = std::max(1.0, size / 200);
  const double extent = std::max(maxX - minX, maxY - minY);
  return extent > 0 ? (size - 2 * margin) / extent : 1;
}

/// The outer arc's length and the ring's width of a sector outline (its
/// inner arc, then its outer arc back), in layout units.
void measureSector(const std::vector<vlm::Coord>& polygon, double& arc, double& width) {
  arc = 0;
  width = 0;
  const std::size_t n = polygon.size();
  if (n < 4) return;
  // The second half of the points is the outer arc: with 8 points, the chords 4-5, 5-6 and 6-7 are
  // summed.
  for (std::size_t i = n / 2 + 1; i < n; ++i) {
    arc += std::hypot(static_cast<double>(polygon[i].x()) - polygon[i - 1].x(),
                      static_cast<double>(polygon[i].y()) - polygon[i - 1].y());
  }
  // The outer arc runs back, so the last point lies across the ring from the first.
  width = std::hypot(static_cast<double>(polygon[n - 1].x()) - polygon[0].x(),
                     static_cast<double>(polygon[n - 1].y()) - polygon[0].y());
}

}  // namespace

HiddenSectors countHiddenSectors(const Drawing& d, double size) {
  return countHiddenSectors(d, size, FoldedAway{});
}

HiddenSectors countHiddenSectors(const Drawing& d, double size, const FoldedAway& folded) {
  HiddenSectors out;
  const std::size_t n = d.parent.size();
  if (d.graph == nullptr || d.polygons == nullptr || d.layout == nullptr || d.size == nullptr ||
      n == 0) {
    return out;
  }
  const double scale = pictureScale(d, size > 0 ? size : 1200);
  out.totalWeight = d.root < d.weight.size() ? d.weight[d.root] : 0;
  std::vector<unsigned char> shown(n, 0);
  for (std::uint32_t k : topDownOrder(d)) {
    ++out.sectors;
    const std::uint32_t p = d.parent[k];
    // Relies on parents coming before children, so shown[p] is already settled.
    if (p != Drawing::NO_PARENT && (p >= n || !shown[p])) {  // inside a speck
      ++out.hidden;
      continue;
    }
    double arc, width;
    measureSector(d.polygons->getNodeValue(d.nodeOf(k)), arc, width);
    if (!sectorVisible(arc, width, scale)) {
      ++out.hidden;
      // A sector put back lies inside one folded away: inside a speck.
      if (k < d.weight.size() && std::isfinite(d.weight[k]) && k < folded.firstPutBack) {
        // Descendants add no weight of their own, so a hidden subtree counts once, at its topmost
        // sector.
        out.hiddenWeight += d.weight[k];
      }
      continue;
    }
    shown[k] = 1;
  }
  out.sectors += folded.nodes;
  out.hidden += folded.nodes;
  for (std::uint32_t k : folded.leaves) {
    // A leaf that is not shown is skipped, since the walk has already dealt with its weight there
    // or at a sector above.
    if (k < n && shown[k] && k < d.weight.size() && std::isfinite(d.weight[k])) {
      out.hiddenWeight += d.weight[k];
    }
  }
  return out;
}

std::string hiddenSectorsNote(const HiddenSectors& hidden, double size) {
  if (hidden.hidden == 0) return "";
  std::ostringstream note;
  note << hidden.hidden << " of " << hidden.sectors << " sectors are too small to see at " << size
       << " px and were left out";
  // Exactly half does not trigger the hint: of a total of 100, 50 stays silent and 51 adds it.
  if (hidden.totalWeight > 0 && hidden.hiddenWeight > hidden.totalWeight / 2) {
    note << ", holding more than half of the total weight; merge small siblings with "
            "--group-below DEG";
  }
  return note.str();
}

}  // namespace hv
