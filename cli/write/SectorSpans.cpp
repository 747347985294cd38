#include <cmath>
#include <vector>

#include "write/DataWriters.h"

namespace hv {

namespace {

constexpr double PI = 3.141592653589793;

}  // namespace

bool sectorSpanOf(const std::vector<vlm::Coord>& polygon, SectorSpan& span) {
  span = SectorSpan{};
  const std::size_t count = polygon.size();
  if (count < 4) return false;
  const std::size_t half = count / 2;
  span.y0 = std::hypot(double(polygon.front().x()), double(polygon.front().y()));
  span.y1 = std::hypot(double(polygon.back().x()), double(polygon.back().y()));
  // The layout's angles run from -pi/2 to 3pi/2. The inner arc's points are
  // equally far apart: the first step gives the sweep roughly, the last
  // point exactly, without wrapping a whole turn to nothing.
  double first = std::atan2(double(polygon[0].y()), double(polygon[0].x()));
  if (first < -PI / 2 - 1e-6) first += 2 * PI;
  double step = std::atan2(double(polygon[1].y()), double(polygon[1].x())) - first;
  step -= 2 * PI * std::round(step / (2 * PI));
  double rough = step * static_cast<double>(half - 1);
  double sweep = std::atan2(double(polygon[half - 1].y()), double(polygon[half - 1].x())) - first;
  sweep += 2 * PI * std::round((rough - sweep) / (2 * PI));
  span.x0 = first;
  span.x1 = first + sweep;
  return true;
}

}  // namespace hv
