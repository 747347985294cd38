#ifndef HALVANE_RULES_LAYOUTRULES_H
#define HALVANE_RULES_LAYOUTRULES_H

/// The numbers and names that fix how a tree is laid out, in one place for
/// the plugin, its kernel, the command and the page it writes. Header only;
/// needs no framework type.
namespace halvane {

constexpr double PI = 3.141592653589793;

/// A leaf never weighs less than this, so that every angle per unit of weight
/// is finite.
constexpr double MIN_LEAF_WEIGHT = 1e-05;
/// The root's sector is the full turn, starting on the negative y axis.
constexpr double FULL_TURN_START = -1.5707963267948966;  // -pi / 2
constexpr double FULL_TURN_END = 4.71238898038469;       // 3 pi / 2
/// The disc inside the root ring stays empty: the root's ring starts here.
constexpr double FIRST_RING_RADIUS = 10.0;
/// The module's own ring width and gap (the initial values of its two global
/// settings), unless a run sets them.
constexpr double MODULE_RING_WIDTH = 10.0;
constexpr double MODULE_RING_GAP = 1.0;
/// The shape number of a node drawn as its polygon.
constexpr int POLYGON_SHAPE = 50;

/// The properties a run reads and writes on the graph.
constexpr const char* WEIGHTS_PROPERTY = "size";
constexpr const char* POLYGONS_PROPERTY = "viewPolygonCoords";
constexpr const char* LABEL_PATHS_PROPERTY = "viewLabelPaths";
constexpr const char* LABEL_HEIGHTS_PROPERTY = "viewLabelPathsSize";
constexpr const char* LAYOUT_PROPERTY = "viewLayout";
constexpr const char* SIZE_PROPERTY = "viewSize";
constexpr const char* SHAPE_PROPERTY = "viewShape";

}  // namespace halvane

#endif  // HALVANE_RULES_LAYOUTRULES_H
