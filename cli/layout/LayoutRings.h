#ifndef HALVANE_CLI_LAYOUTRINGS_H
#define HALVANE_CLI_LAYOUTRINGS_H

#include <cmath>

#include "layout/LayoutRun.h"

namespace hv {

/// The layout's rings as the host works them out ahead of a run, with the
/// layout's own operations in its order, so that they are the same doubles.
/// The root's ring starts at FIRST_RING_RADIUS; each ring starts one gap
/// beyond the last. Rings of equal area get thinner outwards.
constexpr double FIRST_RING_RADIUS = 10.0;
/// The module's own ring width and gap, unless the run sets them.
constexpr double MODULE_RING_WIDTH = 10.0;
constexpr double MODULE_RING_GAP = 1.0;

/// A ring: where it starts and how wide it is.
struct Ring {
  double radius, radiusIncr;
};

/// The width of the root's ring and the gap between rings of a run.
inline double ringWidthOf(const LayoutSettings& settings) {
  return settings.ringWidth.value_or(MODULE_RING_WIDTH);
}
inline double ringGapOf(const LayoutSettings& settings) {
  return settings.ringGap.value_or(MODULE_RING_GAP);
}

inline double circleArea(double radius) {
  return radius * (radius * 3.141592653589793);
}

/// The ring after `ring`. O(1).
inline Ring childRing(const Ring& ring, bool equalSurface, double ringWidth, double ringGap) {
  const double next = (ring.radius + ring.radiusIncr) + ringGap;
  if (!equalSurface) return Ring{next, ringWidth};
  const double currentArea = circleArea(ring.radius + ring.radiusIncr) - circleArea(ring.radius);
  const double r4 = std::sqrt((currentArea + circleArea(next)) / 3.141592653589793);
  return Ring{next, r4 - next};
}

}  // namespace hv

#endif  // HALVANE_CLI_LAYOUTRINGS_H
