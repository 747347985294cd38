#ifndef HALVANE_SECTORKERNEL_H
#define HALVANE_SECTORKERNEL_H

#include "rules/SectorConstants.h"

/// The fast computation of one node's ring sector: its outline, its label path
/// and the label heights, bit for bit the values of the plain computation.
///
/// The plain computation evaluates a sine and a cosine in double precision for
/// each of the 148 points of the two arcs and the arc label, at angles reached
/// by repeated addition, and rounds each coordinate once to float. This kernel
/// gives the same floats, with no allocation, by evaluating the trigonometry
/// once per sector at the bisector and then, for every angle actually reached,
/// the short Taylor series of its offset from the bisector. The series' error
/// has a proven bound; where a float rounding boundary (the midpoint of two
/// floats, or zero) lies within that bound of a coordinate, which happens a
/// few times in a million, most often near an axis, that coordinate alone is
/// computed the plain way. Sectors wider than pi/2, or of unusual angles or
/// radii, take the plain route.
namespace halvane {
namespace kernel {

/// Points per arc of a sector's outline.
constexpr unsigned int ARC_POINTS = SLICES;
/// Points of the outline: the inner arc, angle increasing, then the outer arc,
/// angle decreasing.
constexpr unsigned int POLYGON_POINTS = 2 * ARC_POINTS;

/// Caller-provided storage for one sector, made once and reused. Points are
/// stored as their x, y and z floats one after the other. Every point of the
/// geometry lies in the plane z = 0: the constructor sets all to 0 and the
/// computation writes only x and y, so a z stays 0 unless the caller changes it.
struct SectorBuffers {
  float polygon[3 * POLYGON_POINTS];
  float labelPath[3 * ARC_LABEL_POINTS];
  double labelHeights[ARC_LABEL_POINTS];
  /// How many points of labelPath and labelHeights are filled:
  /// ARC_LABEL_POINTS or RADIAL_LABEL_POINTS.
  unsigned int labelPoints;
  /// The corners of the polygon's bounding box, as pointBounds gives them.
  float polygonMin[3];
  float polygonMax[3];

  SectorBuffers()
      : polygon(), labelPath(), labelHeights(), labelPoints(0), polygonMin(), polygonMax() {}
};

/// Which instruction set the fast route runs on. Both give identical results.
enum class Isa {
  /// The widest one that the processor supports.
  Best,
  /// Baseline x86-64 (or whatever the compiler targets by default).
  Portable,
  /// 256-bit AVX; only where avxAvailable() says so.
  Avx,
};

/// Whether the processor (and this build) can run Isa::Avx.
bool avxAvailable();

/// Fills `out` with the sector spanning the angles [alpha1, alpha2] of the
/// ring that starts at `radius` and is `radiusIncr` wide: bit for bit the
/// floats and doubles of computeSectorPlain, the sign of every zero included.
/// Cost: a sine and a cosine of the C library per sector, plus a few dozen
/// multiplications per point and one more of each for the rare coordinate
/// next to a rounding boundary; for a sector wider than pi/2 one of each per
/// point, unless the thread's previous such sector had the same angles. No
/// allocation.
void computeSector(double alpha1, double alpha2, double radius, double radiusIncr,
                   SectorBuffers& out, Isa isa = Isa::Best);

/// As computeSector, with the outline written to `polygon` instead of
/// out.polygon, which is left as it is: POLYGON_POINTS points of x, y and z
/// floats one after the other, of which x and y are written and every z is
/// left as it is (so points handed over with z = 0 stay in the plane). For a
/// caller that keeps the outline in memory of its own, so that the points go
/// there without a copy. `polygon` must not overlap `out`.
void computeSectorInto(double alpha1, double alpha2, double radius, double radiusIncr,
                       float* polygon, SectorBuffers& out, Isa isa = Isa::Best);

/// The same values by the plain route: one sine and one cosine of the C
/// library per point. This is what the fast route takes for wide sectors.
void computeSectorPlain(double alpha1, double alpha2, double radius, double radiusIncr,
                        SectorBuffers& out);

/// The corners of the bounding box of `count` points (x, y, z floats one after
/// the other, count at least 1), exactly as a scan from the first point that
/// moves a corner only on a strictly smaller or greater component would give.
void pointBounds(const float* points, unsigned int count, float minCorner[3], float maxCorner[3]);

/// The box of a node as the layout stores it, from the corners of its
/// outline's bounding box (pointBounds): the centre, each component sum
/// rounded to float and then halved, and the width and height. O(1).
inline void boxOf(const float minCorner[3], const float maxCorner[3], float centre[3],
                  float size[2]) {
  for (int i = 0; i < 3; ++i) {
    const float sum = maxCorner[i] + minCorner[i];
    centre[i] = sum / 2.0f;
  }
  size[0] = maxCorner[0] - minCorner[0];
  size[1] = maxCorner[1] - minCorner[1];
}

}  // namespace kernel
}  // namespace halvane

#endif  // HALVANE_SECTORKERNEL_H
