#ifndef HALVANE_CLI_DATAWRITERS_H
#define HALVANE_CLI_DATAWRITERS_H

// The data writers: JSON, TSV and CSV, a file each (JsonWriter.cpp,
// TsvWriter.cpp, CsvWriter.cpp) over one output buffer (OutputBuffer.h), with
// the framework's text form of numbers (FrameworkText.cpp), the sector spans
// of the CSV output (SectorSpans.cpp) and the tree's top-down order
// (TreeOrder.cpp).

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "layout/Drawing.h"
// The SVG picture is made from the scene, as the other pictures are.
#include "draw/SvgWriter.h"
#include "velmora/Vector.h"

namespace hv {

/// The fields of a node in the JSON output, in their order there.
enum JsonField : unsigned {
  JSON_ID = 1u << 0,
  JSON_NAME = 1u << 1,
  JSON_PARENT = 1u << 2,
  JSON_DEPTH = 1u << 3,
  JSON_WEIGHT = 1u << 4,
  JSON_VIEW_LAYOUT = 1u << 5,
  JSON_VIEW_SIZE = 1u << 6,
  JSON_VIEW_SHAPE = 1u << 7,
  JSON_VIEW_POLYGON_COORDS = 1u << 8,
  JSON_VIEW_LABEL_PATHS = 1u << 9,
  JSON_VIEW_LABEL_PATHS_SIZE = 1u << 10,
  JSON_X0 = 1u << 11,
  JSON_X1 = 1u << 12,
  JSON_Y0 = 1u << 13,
  JSON_Y1 = 1u << 14,
  JSON_INPUT_ID = 1u << 15,
  JSON_INPUT_PARENT = 1u << 16,
  JSON_ALL_FIELDS = (1u << 17) - 1
};

/// The fields named in `list` ("id,name,viewLayout", names as in the output),
/// or false with a line in `error` naming a field that is not one. An empty
/// list means every field. O(length).
bool parseJsonFields(const std::string& list, unsigned& fields, std::string& error);

/// The writers read the six view values from the drawing's properties, or,
/// for a drawing made from the tree (dataDrawing), make them from each
/// node's sector with the layout's sector kernel as it is written.

/// Writes {"nodes": [...]} with one object per node in id order: id, name,
/// parent (null for the root), depth, weight, the six view properties under
/// their own names, the sector's x0, x1, y0, y1 as the CSV output gives them,
/// then inputId and inputParent: the node's id in the input and its parent's,
/// as strings (null where there is none: the root's parent, a group, an own
/// part, a made-up root, any node of an input without ids). Or only the
/// `fields` chosen (JsonField bits).
/// Floats in the shortest form that reads back to the same float. Streams as
/// it goes through a large buffer. O(nodes · points).
/// `progress`, when given, learns how many nodes are written.
bool writeJson(const Drawing& drawing, std::ostream& out, std::string& error,
               unsigned fields = JSON_ALL_FIELDS, std::atomic<std::uint64_t>* progress = nullptr);

/// Writes a header line and one line per node in id order: id, name, parent
/// (empty for the root) and the six view properties in the framework's text
/// form. O(nodes · points).
bool writeTsv(const Drawing& drawing, std::ostream& out, std::string& error,
              std::atomic<std::uint64_t>* progress = nullptr);

/// Writes a header line and one row per node in id order:
/// id,parent,name,depth,value,x0,x1,y0,y1,label_mode,path,input_id,input_parent
/// — the parent empty
/// for the root; value the subtree weight; x0 and x1 the sector's start and
/// end angle in radians in the layout's own frame (the root spans −π/2 to
/// 3π/2, angles grow towards the layout's y axis); y0 and y1 its inner and
/// outer radius in layout units; label_mode "arc", "radial" or "none"; path
/// the names from the root down, joined by "/" (beyond PATH_LEVELS levels the
/// root, "…" and the deepest ones); input_id and input_parent the node's id
/// in the input and its parent's, empty where there is none (as in JSON).
/// Names and ids are quoted as CSV needs. Numbers
/// in the shortest form that reads back to the same float. The rows of a
/// laid-out drawing are made on several threads in the graph's order and held
/// until written, up to 512 MB of them (more are made one after another in
/// node order); those of a drawing made from the tree, whose sectors give all
/// a row needs, are made in node order on several threads as they are written.
/// O(nodes + output).
bool writeCsv(const Drawing& drawing, std::ostream& out, std::string& error,
              std::atomic<std::uint64_t>* progress = nullptr);

/// The deepest path that the CSV output writes whole.
constexpr std::uint32_t PATH_LEVELS = 256;

/// A node's sector as the CSV output gives it: its angles (x0, x1) and the
/// radii of its ring's edges (y0, y1), from the layout's own numbers.
struct SectorSpan {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
void sectorSpanOf(const halvane::NodeSector& sector, SectorSpan& span);

/// Appends `v` as the framework's text form writes it (6 significant
/// digits, as an output stream does). O(1).
void appendStreamNumber(std::string& out, double v);
/// The same for a float, which a stream writes as the double it equals.
void appendStreamNumber(std::string& out, float v);

/// The nodes of the drawing top-down (each parent before its children,
/// siblings in id order), from the root; nodes not reached from it are left
/// out. O(nodes).
std::vector<std::uint32_t> topDownOrder(const Drawing& drawing);

}  // namespace hv

#endif  // HALVANE_CLI_DATAWRITERS_H
