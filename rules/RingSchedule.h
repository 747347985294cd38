#ifndef HALVANE_RULES_RINGSCHEDULE_H
#define HALVANE_RULES_RINGSCHEDULE_H

#include <cmath>
#include <vector>

#include "rules/LayoutRules.h"

/// The rings of a layout: the root's starts at FIRST_RING_RADIUS and is the
/// ring width wide; each ring starts one gap beyond the one inside it and is
/// as large in area as that one (rings of equal area get thinner outwards) or
/// the ring width wide (rings of equal width). Every function here does the
/// layout's own operations in its order, so that whoever calls it gets the
/// layout's doubles bit for bit.
namespace halvane {

/// A ring: where it starts and how wide it is.
struct Ring {
  double radius, radiusIncr;
};

/// The area of the disc of that radius. O(1).
inline double circleArea(double radius) {
  return radius * (radius * PI);
}

/// The width that a ring starting at `nextStart` needs to have the area of the
/// ring from `start` to `start + width`. O(1).
inline double equalAreaWidth(double start, double width, double nextStart) {
  const double currentArea = circleArea(start + width) - circleArea(start);
  const double r4 = std::sqrt((currentArea + circleArea(nextStart)) / PI);
  return r4 - nextStart;
}

/// The root's ring. O(1).
inline Ring firstRing(double ringWidth) {
  return Ring{FIRST_RING_RADIUS, ringWidth};
}

/// The ring after `ring`: `ringGap` further out, of the same area
/// (`equalSurface`) or `ringWidth` wide. O(1).
inline Ring childRing(const Ring& ring, bool equalSurface, double ringWidth, double ringGap) {
  const double next = (ring.radius + ring.radiusIncr) + ringGap;
  return Ring{next, equalSurface ? equalAreaWidth(ring.radius, ring.radiusIncr, next) : ringWidth};
}

/// The rings of the `levels` first depths, the root's first. O(levels).
inline std::vector<Ring> ringSchedule(unsigned int levels, bool equalSurface, double ringWidth,
                                      double ringGap) {
  std::vector<Ring> rings;
  rings.reserve(levels);
  for (unsigned int d = 0; d < levels; ++d) {
    rings.push_back(d == 0 ? firstRing(ringWidth)
                           : childRing(rings.back(), equalSurface, ringWidth, ringGap));
  }
  return rings;
}

}  // namespace halvane

#endif  // HALVANE_RULES_RINGSCHEDULE_H
