#ifndef HALVANE_RULES_SECTORCONSTANTS_H
#define HALVANE_RULES_SECTORCONSTANTS_H

/// The fixed numbers of a node's ring sector and its label, shared by the
/// plain and the fast computation.
namespace halvane {

/// Points per arc of a sector's outline; the arc is cut into SLICES - 1 steps.
constexpr unsigned int SLICES = 50;
/// Points of a label that follows the ring.
constexpr unsigned int ARC_LABEL_POINTS = 48;
/// Points of a label that runs along the sector's bisecting radius.
constexpr unsigned int RADIAL_LABEL_POINTS = 4;

/// A sector wider than this gets a label arc of fixed span around its bisector.
constexpr double WIDE_SECTOR = 1.5707963267948966;        // pi / 2
constexpr double LABEL_HALF_SPAN = 0.7853981633974483;    // pi / 4
constexpr double WIDE_LABEL_STEP = 0.031415926535897934;  // pi / 100
/// Labels shorter than this many times their height get a smaller height.
constexpr double SHORT_LABEL_RATIO = 4.0;
/// Below this the label turns to run along the radius.
constexpr double RADIAL_LABEL_RATIO = 1.0;
/// Below this a radial label keeps away from the ring's edges.
constexpr double NARROW_LABEL_RATIO = 0.16666666666666666;  // 1 / 6

}  // namespace halvane

#endif  // HALVANE_RULES_SECTORCONSTANTS_H
