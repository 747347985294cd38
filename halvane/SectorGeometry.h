#ifndef HALVANE_SECTORGEOMETRY_H
#define HALVANE_SECTORGEOMETRY_H

#include <vector>

#include "rules/SectorConstants.h"
#include "rules/SectorMeasures.h"
#include "velmora/Vector.h"

/// The shapes of one node's ring sector, computed from numbers only.
///
/// A sector spans the angles [alpha1, alpha2] of the ring that starts at radius
/// `radius` and is `radiusIncr` wide. Angles are radians from the positive x
/// axis towards the positive y axis; every point lies in the plane z = 0. All
/// measures are computed in double precision and each point is rounded to
/// float once, when it is made.
namespace halvane {

/// The outline and label of one sector, as stored per node.
struct SectorShape {
  /// Inner arc (SLICES points, angle increasing), then outer arc (SLICES
  /// points, angle decreasing); the first point is not repeated.
  std::vector<vlm::Coord> polygon;
  /// ARC_LABEL_POINTS points along the middle of the ring, or
  /// RADIAL_LABEL_POINTS points along the bisector.
  std::vector<vlm::Coord> labelPath;
  /// The label height at each point of labelPath.
  std::vector<double> labelHeights;
};

/// The point at that radius and angle, each coordinate rounded once to float.
vlm::Coord polarPoint(double radius, double angle);

/// Replaces `polygon` with the sector's outline (2 * SLICES points). The angle
/// advances by repeated addition of dalpha, so the last inner point meets
/// alpha2 only up to rounding, while the outer arc starts at alpha2 exactly.
/// Cost: 2 * SLICES sines and cosines.
void sectorPolygon(double alpha1, double alpha2, double radius, double radiusIncr,
                   std::vector<vlm::Coord>& polygon);

/// Replaces `path` and `heights` with the sector's label.
///
/// While the middle arc is at least half the ring's width long (labelratio at
/// least 1), the label follows the middle of the ring: in a sector of at most
/// pi/2 at the angles of the inner outline points except the first and last;
/// in a wider one, at steps of pi/100 from 24 steps before the bisector to 23
/// after it. Otherwise it runs along the bisector from the inner edge to the
/// outer one, except in a very narrow sector (labelratio below 1/6), where it
/// runs inwards from 4 * labelLength inside the outer edge to 4 * labelLength
/// outside the inner one; its heights are half the sector's arc length at each
/// end's radius, interpolated in between.
/// Cost: ARC_LABEL_POINTS sines and cosines at most.
void sectorLabel(double alpha1, double alpha2, double radius, double radiusIncr,
                 std::vector<vlm::Coord>& path, std::vector<double>& heights);

/// Both of the above into `shape`, whose buffers are reused.
void sectorShape(double alpha1, double alpha2, double radius, double radiusIncr,
                 SectorShape& shape);

}  // namespace halvane

#endif  // HALVANE_SECTORGEOMETRY_H
