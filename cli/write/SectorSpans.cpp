/*
 * Maps a node's sector to a span, angles along x, radii along y.
 */
#include "write/DataWriters.h"

namespace hv {

void sectorSpanOf(const halvane::NodeSector& sector, SectorSpan& span) {
  span.x0 = sector.alpha1;
  span.x1 = sector.alpha2;
  span.y0 = sector.radius;
  span.y1 = sector.radius + sector.radiusIncr;
}

}  // namespace hv
