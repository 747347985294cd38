#ifndef HALVANE_RULES_NODESECTORS_H
#define HALVANE_RULES_NODESECTORS_H

#include <cstddef>
#include <vector>

#include "rules/LayoutRules.h"
#include "rules/RingSchedule.h"

/// Each node's sector as angles and radii: the root's is the full turn on
/// the first ring, and every node's angle is shared among its children, in
/// child order and in proportion to their subtree weights, on the next ring
/// out. The arithmetic is the layout's own, in its order, so the doubles are
/// those the layout outlines.
namespace halvane {

/// A node's sector: the angles [alpha1, alpha2] (radians from the positive x
/// axis towards the positive y axis) of the ring that starts at `radius` and
/// is `radiusIncr` wide.
struct NodeSector {
  double alpha1, alpha2, radius, radiusIncr;
};

/// The root's sector. O(1).
inline NodeSector rootSector(double ringWidth) {
  const Ring ring = firstRing(ringWidth);
  return NodeSector{FULL_TURN_START, FULL_TURN_END, ring.radius, ring.radiusIncr};
}

/// Shares the angle of `parent`, whose subtree weighs `parentWeight`, among
/// its `count` children on the ring `rings`: child i, of subtree weight
/// `weightOf(i)`, gets `put(i, sector)`. Neighbours share their boundary
/// exactly. O(count).
template <typename WeightOf, typename Put>
inline void shareSector(const NodeSector& parent, double parentWeight, const Ring& ring,
                        std::size_t count, WeightOf weightOf, Put put) {
  const double deltaAlpha = (parent.alpha2 - parent.alpha1) / parentWeight;
  double start = parent.alpha1;
  for (std::size_t i = 0; i < count; ++i) {
    const double w = weightOf(i);
    put(i, NodeSector{start, start + deltaAlpha * w, ring.radius, ring.radiusIncr});
    start += deltaAlpha * w;
  }
}

/// The children's sectors of `parent` (see shareSector), on the ring after
/// the parent's.
template <typename WeightOf, typename Put>
inline void shareSector(const NodeSector& parent, double parentWeight, std::size_t count,
                        bool equalSurface, double ringWidth, double ringGap, WeightOf weightOf,
                        Put put) {
  if (count == 0) return;
  const Ring next =
      childRing(Ring{parent.radius, parent.radiusIncr}, equalSurface, ringWidth, ringGap);
  shareSector(parent, parentWeight, next, count, weightOf, put);
}

/// Every node's sector of a tree given by places, a parent before its
/// children and each node's children at consecutive places: the children of
/// place p are at places firstChild[p] up to firstChild[p + 1] (excluded),
/// in child order, and place 0 is the root, of sector `root`. `weight` holds
/// each place's subtree weight as the layout adds it up. Time O(places),
/// memory the result.
template <typename Index>
inline std::vector<NodeSector> placeSectors(const std::vector<Index>& firstChild,
                                            const std::vector<double>& weight,
                                            const NodeSector& root, bool equalSurface,
                                            double ringWidth, double ringGap) {
  const std::size_t count = weight.size();
  std::vector<NodeSector> sectors(count);
  if (count == 0) return sectors;
  sectors[0] = root;
  for (std::size_t place = 0; place < count; ++place) {
    const Index first = firstChild[place], end = firstChild[place + 1];
    shareSector(
        sectors[place], weight[place], end - first, equalSurface, ringWidth, ringGap,
        [&](std::size_t i) { return weight[first + i]; },
        [&](std::size_t i, const NodeSector& s) { sectors[first + i] = s; });
  }
  return sectors;
}

}  // namespace halvane

#endif  // HALVANE_RULES_NODESECTORS_H
