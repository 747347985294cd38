#ifndef HALVANE_CLI_NODEVIEWS_H
#define HALVANE_CLI_NODEVIEWS_H

// A node's six view values as the data writers print them: read from the
// layout's properties when the drawing has them, or else computed from the
// node's sector with the layout's own sector kernel, bit for bit what a run
// would have stored.

#include <cstdint>
#include <type_traits>
#include <vector>

#include <velmora/CoordVectorProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/IntegerProperty.h>
#include <velmora/LayoutProperty.h>
#include <velmora/PropertyTypes.h>
#include <velmora/SizeProperty.h>

#include "halvane/SectorKernel.h"
#include "layout/Drawing.h"
#include "rules/LayoutRules.h"
#include "rules/SectorMeasures.h"

namespace hv {
namespace writers {

static_assert(std::is_trivially_copyable<vlm::Coord>::value &&
                  sizeof(vlm::Coord) == 3 * sizeof(float),
              "a Coord is three floats");

/// Whether the drawing's view values come from its sectors (dataDrawing):
/// it has no view properties but a sector for every node.
inline bool viewsFromSectors(const Drawing& d) {
  return d.polygons == nullptr && d.sectors.size() == d.parent.size();
}

/// The number of label points the layout gives a sector: the arc label's,
/// or the radial one's when the label would be shorter than half the ring
/// is wide (the kernel's own test on the rules' measures). O(1).
inline unsigned int labelPointsOf(const halvane::NodeSector& s) {
  const halvane::SectorMeasures m =
      halvane::sectorMeasures(s.alpha1, s.alpha2, s.radius, s.radiusIncr);
  return m.labelratio < halvane::RADIAL_LABEL_RATIO ? halvane::RADIAL_LABEL_POINTS
                                                    : halvane::ARC_LABEL_POINTS;
}

/// One node's view values at a time, for one writer thread: points are
/// three floats each (x, y, z).
class NodeViews {
 public:
  explicit NodeViews(const Drawing& d) : d_(d), computed_(viewsFromSectors(d)) {}

  /// Makes node k's values current. Computing them takes the kernel's time
  /// for one sector; reading them, none.
  void load(std::uint32_t k) {
    if (computed_) {
      const halvane::NodeSector& s = d_.sectors[k];
      halvane::kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, sector_);
      polygon = sector_.polygon;
      polygonPoints = halvane::kernel::POLYGON_POINTS;
      labelPath = sector_.labelPath;
      labelPoints = sector_.labelPoints;
      labelHeights = sector_.labelHeights;
      heightCount = sector_.labelPoints;
      // The box as the layout stores it.
      float extent[2];
      halvane::kernel::boxOf(sector_.polygonMin, sector_.polygonMax, layout, extent);
      size[0] = extent[0];
      size[1] = extent[1];
      size[2] = 1.0f;
      shape = halvane::POLYGON_SHAPE;
      // A property keeps a value equal to its default (within the points'
      // tolerance) as the default itself, which is what reads back.
      keepDefault<vlm::PointType>(layout);
      keepDefault<vlm::SizeType>(size);
      return;
    }
    const vlm::node v = d_.nodeOf(k);
    const std::vector<vlm::Coord>& outline = d_.polygons->getNodeValue(v);
    const std::vector<vlm::Coord>& path = d_.labelPaths->getNodeValue(v);
    const std::vector<double>& heights = d_.labelSizes->getNodeValue(v);
    polygon = outline.empty() ? nullptr : &outline[0][0];
    polygonPoints = static_cast<unsigned int>(outline.size());
    labelPath = path.empty() ? nullptr : &path[0][0];
    labelPoints = static_cast<unsigned int>(path.size());
    labelHeights = heights.data();
    heightCount = static_cast<unsigned int>(heights.size());
    const vlm::Coord& position = d_.layout->getNodeValue(v);
    const vlm::Size& box = d_.size->getNodeValue(v);
    for (int i = 0; i < 3; ++i) layout[i] = position[i];
    size[0] = box.width();
    size[1] = box.height();
    size[2] = box.depth();
    shape = static_cast<int>(d_.shape->getNodeValue(v));
  }

  const float* polygon = nullptr;
  unsigned int polygonPoints = 0;
  const float* labelPath = nullptr;
  unsigned int labelPoints = 0;
  const double* labelHeights = nullptr;
  unsigned int heightCount = 0;
  float layout[3] = {0, 0, 0};
  float size[3] = {0, 0, 0};
  int shape = 0;

 private:
  template <typename Type>
  static void keepDefault(float* p) {
    const auto stored = Type::defaultValue();
    if (typename Type::RealType(p[0], p[1], p[2]) == stored) {
      for (int i = 0; i < 3; ++i) p[i] = stored[i];
    }
  }

  const Drawing& d_;
  bool computed_;
  halvane::kernel::SectorBuffers sector_;
};

}  // namespace writers
}  // namespace hv

#endif  // HALVANE_CLI_NODEVIEWS_H
