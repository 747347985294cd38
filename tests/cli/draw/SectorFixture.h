#ifndef HALVANE_TESTS_CLI_PICTURES_SECTORFIXTURE_H
#define HALVANE_TESTS_CLI_PICTURES_SECTORFIXTURE_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "draw/Scene.h"
#include "layout/Drawing.h"

namespace hv {
namespace testing_fixture {

/// A sector as the layout outlines it: 50 points along the inner arc with
/// growing angle, 50 along the outer arc back; the label 48 points along the
/// middle of the ring, or 4 along the bisector when `radialLabel`.
inline NodeGeometry sector(double a1, double a2, double radius, double width,
                           bool radialLabel = false) {
  NodeGeometry g;
  g.sector = halvane::NodeSector{a1, a2, radius, width};
  double step = (a2 - a1) / 49;
  for (int i = 0; i < 50; ++i) {
    double a = a1 + step * i;
    g.polygon.push_back(PathPoint{radius * std::cos(a), radius * std::sin(a)});
  }
  for (int i = 0; i < 50; ++i) {
    double a = a2 - step * i;
    g.polygon.push_back(PathPoint{(radius + width) * std::cos(a), (radius + width) * std::sin(a)});
  }
  double middle = radius + width / 2;
  if (radialLabel) {
    double h = (a1 + a2) / 2;
    for (int i = 0; i < 4; ++i) {
      double r = radius + width - width * i / 3;
      g.labelPath.push_back(PathPoint{r * std::cos(h), r * std::sin(h)});
      g.labelSizes.push_back(r * (a2 - a1) / 2);
    }
    return g;
  }
  double from = a1, labelStep = step;
  if (a2 - a1 > 1.5707963267948966) {
    from = (a1 + a2) / 2 - 0.7853981633974483;
    labelStep = 0.031415926535897934;
  }
  double height = width / 2;
  double length = (a2 - a1) * middle;
  if (length / height < 4) height = length / 4;
  for (int k = 1; k <= 48; ++k) {
    double a = from + labelStep * k;
    g.labelPath.push_back(PathPoint{middle * std::cos(a), middle * std::sin(a)});
    g.labelSizes.push_back(height);
  }
  return g;
}

/// A small tree: a root with three children (weights 1, 2, 3 of 6); the
/// third child has two children of weights 1 and 2. Rings as the layout
/// makes them with equal widths: 10-20, 21-31, 32-42.
struct SmallTree {
  Drawing drawing;
  std::vector<NodeGeometry> geometry;

  explicit SmallTree(std::vector<std::string> names = {"root", "alpha", "beta", "gamma", "delta",
                                                       "epsilon"}) {
    const double PI = 3.141592653589793;
    const double start = -PI / 2;
    const double unit = 2 * PI / 6;
    drawing.names = std::move(names);
    drawing.parent = {Drawing::NO_PARENT, 0, 0, 0, 3, 3};
    drawing.depth = {0, 1, 1, 1, 2, 2};
    drawing.weight = {6, 1, 2, 3, 1, 2};
    drawing.branch = {Drawing::NO_PARENT, 0, 1, 2, 2, 2};
    drawing.branchCount = 3;
    drawing.root = 0;
    geometry.push_back(sector(start, start + 6 * unit, 10, 10));
    geometry.push_back(sector(start, start + unit, 21, 10));
    geometry.push_back(sector(start + unit, start + 3 * unit, 21, 10));
    geometry.push_back(sector(start + 3 * unit, start + 6 * unit, 21, 10));
    geometry.push_back(sector(start + 3 * unit, start + 4 * unit, 32, 10));
    geometry.push_back(sector(start + 4 * unit, start + 6 * unit, 32, 10));
  }
};

}  // namespace testing_fixture
}  // namespace hv

#endif  // HALVANE_TESTS_CLI_PICTURES_SECTORFIXTURE_H
