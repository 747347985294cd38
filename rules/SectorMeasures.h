#ifndef HALVANE_RULES_SECTORMEASURES_H
#define HALVANE_RULES_SECTORMEASURES_H

#include "rules/SectorConstants.h"

namespace halvane {

/// The sizes that decide how the sector spanning the angles [alpha1, alpha2]
/// of the ring that starts at `radius` and is `radiusIncr` wide is outlined
/// and labelled.
struct SectorMeasures {
  /// Angle step between two points of an arc of the outline.
  double dalpha;
  /// Length of the sector's arc at the middle of the ring.
  double labelLength;
  /// Height of an arc label: half the ring's width, or a quarter of
  /// labelLength when the sector is short.
  double labelHeight;
  /// labelLength over half the ring's width (computed before labelHeight is
  /// shortened). Below RADIAL_LABEL_RATIO the label runs along the radius.
  double labelratio;
};

/// The measures of one sector, shared by the plain and the fast computation
/// of its shapes. O(1).
inline SectorMeasures sectorMeasures(double alpha1, double alpha2, double radius,
                                     double radiusIncr) {
  SectorMeasures m;
  m.dalpha = (alpha2 - alpha1) / (SLICES - 1);
  m.labelLength = (alpha2 - alpha1) * (radius + radiusIncr / 2);
  m.labelHeight = radiusIncr / 2;
  m.labelratio = m.labelLength / m.labelHeight;
  if (m.labelratio < SHORT_LABEL_RATIO) m.labelHeight = m.labelLength / 4;
  return m;
}

}  // namespace halvane

#endif  // HALVANE_RULES_SECTORMEASURES_H
