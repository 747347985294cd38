/*
 * Turns a sector's two angles, inner radius and ring width into an outline and a label path with
 * one height per point. The outline and the label each derive their own measures from the same
 * four numbers, so neither needs the other to have run first. The label's ratio then picks between
 * a path along the ring and one along the bisector. SectorKernel.cpp repeats these formulas in the
 * same order of operations, so regrouping a sum here can make the two differ in their last bits.
 */
#include "SectorGeometry.h"

#include <cmath>

namespace halvane {

namespace {

// The midpoint of two stored points: each component sum rounded to float, then
// halved.
vlm::Coord midpoint(const vlm::Coord& a, const vlm::Coord& b) {
  const float x = a.x() + b.x();
  const float y = a.y() + b.y();
  const float z = a.z() + b.z();
  return vlm::Coord(x / 2.0f, y / 2.0f, z / 2.0f);
}

void arcLabel(double alpha1, double alpha2, double radius, double radiusIncr,
              const SectorMeasures& m, std::vector<vlm::Coord>& path,
              std::vector<double>& heights) {
  double alpha1label = alpha1;
  double dalphalabel = m.dalpha;
  if (alpha2 - alpha1 > WIDE_SECTOR) {
    const double center = (alpha2 + alpha1) / 2;
    alpha1label = center - LABEL_HALF_SPAN;
    dalphalabel = WIDE_LABEL_STEP;
  }
  const double middle = radius + radiusIncr / 2;
  // Starts one step in. In a sector that is not wide, these are the same repeated sums as the
  // outline's inner arc, so the label angles equal the outline's bit for bit.
  double alpha = alpha1label + dalphalabel;
  for (unsigned int i = 0; i < ARC_LABEL_POINTS; ++i) {
    path.push_back(polarPoint(middle, alpha));
    heights.push_back(m.labelHeight);
    alpha += dalphalabel;
  }
}

void radialLabel(double alpha1, double alpha2, double radius, double radiusIncr,
                 const SectorMeasures& m, std::vector<vlm::Coord>& path,
                 std::vector<double>& heights) {
  const double halpha = (alpha2 + alpha1) / 2;
  double r1 = radius;
  double r2 = radius + radiusIncr;
  // With radius 10, radiusIncr 6 and labelLength 0.5, d is 4: r1 becomes 14 and r2 12, so the path
  // runs inwards. A labelLength of zero keeps the full width.
  if (m.labelratio < NARROW_LABEL_RATIO && m.labelLength > 0) {
    const double d = radiusIncr - 4 * m.labelLength;
    r1 = radius + d;
    r2 = (radius + radiusIncr) - d;
  }
  const vlm::Coord p1 = polarPoint(r1, halpha);
  const vlm::Coord p5 = polarPoint(r2, halpha);
  const vlm::Coord p3 = midpoint(p1, p5);
  path.push_back(p1);
  path.push_back(midpoint(p1, p3));
  path.push_back(midpoint(p3, p5));
  path.push_back(p5);

  const double s1 = r1 * (alpha2 - alpha1) / 2;
  const double s5 = r2 * (alpha2 - alpha1) / 2;
  // Halving twice matches the path, whose inner points sit at its quarters: s1 = 2 and s5 = 6 give
  // heights 2, 3, 5, 6.
  const double s3 = (s1 + s5) / 2;
  heights.push_back(s1);
  heights.push_back((s1 + s3) / 2);
  heights.push_back((s3 + s5) / 2);
  heights.push_back(s5);
}

}  // namespace

vlm::Coord polarPoint(double radius, double angle) {
  return vlm::Coord(static_cast<float>(radius * std::cos(angle)),
                    static_cast<float>(radius * std::sin(angle)), 0.0f);
}

void sectorPolygon(double alpha1, double alpha2, double radius, double radiusIncr,
                   std::vector<vlm::Coord>& polygon) {
  const double dalpha = sectorMeasures(alpha1, alpha2, radius, radiusIncr).dalpha;
  polygon.clear();
  polygon.reserve(2 * SLICES);
  double alpha = alpha1;
  for (unsigned int i = 0; i < SLICES; ++i) {
    polygon.push_back(polarPoint(radius, alpha));
    alpha += dalpha;
  }
  const double outer = radius + radiusIncr;
  // Walking back from alpha2 joins the outer arc to the inner arc's end, so the outline does not
  // cross itself.
  alpha = alpha2;
  for (unsigned int i = 0; i < SLICES; ++i) {
    polygon.push_back(polarPoint(outer, alpha));
    alpha -= dalpha;
  }
}

void sectorLabel(double alpha1, double alpha2, double radius, double radiusIncr,
                 std::vector<vlm::Coord>& path, std::vector<double>& heights) {
  const SectorMeasures m = sectorMeasures(alpha1, alpha2, radius, radiusIncr);
  path.clear();
  heights.clear();
  // A NaN ratio fails this comparison and takes the arc label.
  if (m.labelratio < RADIAL_LABEL_RATIO) {
    radialLabel(alpha1, alpha2, radius, radiusIncr, m, path, heights);
  } else {
    arcLabel(alpha1, alpha2, radius, radiusIncr, m, path, heights);
  }
}

void sectorShape(double alpha1, double alpha2, double radius, double radiusIncr,
                 SectorShape& shape) {
  sectorPolygon(alpha1, alpha2, radius, radiusIncr, shape.polygon);
  sectorLabel(alpha1, alpha2, radius, radiusIncr, shape.labelPath, shape.labelHeights);
}

}  // namespace halvane
