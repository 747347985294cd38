#ifndef HALVANE_CLI_DATAWRITERS_H
#define HALVANE_CLI_DATAWRITERS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Drawing.h"

namespace hv {

/// What the SVG writer needs beyond the drawing.
struct SvgOptions {
  double size = 1200;  // the picture's larger side, in pixels
  bool si = false;     // byte weights in powers of 1000 instead of 1024
  std::string title;   // the document's title, usually the input's name
};

/// What the SVG writer left out.
struct SvgSummary {
  std::uint32_t sectors = 0;  // sectors drawn
  std::uint32_t culled = 0;   // sectors too small to see at the picture's size, with their subtrees
  std::uint32_t labels = 0;   // labels drawn
};

/// Writes the drawing as an SVG picture: a path per visible sector, filled
/// by branch and depth, with a tooltip (the path from the root, the weight,
/// the share of the whole); a label along the sector's label path where it
/// fits, always upright. Sectors too small to see, and everything inside
/// them, are left out. Coordinates in pixels with two decimals, y upwards in
/// the layout turned downwards on the picture. False with a line in `error`
/// when the drawing lacks its properties or the stream fails.
/// O(nodes · points) time, O(nodes) memory beyond the output buffer.
bool writeSvg(const Drawing& drawing, const SvgOptions& options, std::ostream& out,
              SvgSummary& summary, std::string& error);

/// Writes {"nodes": [...]} with one object per node in id order: id, name,
/// parent (null for the root), depth, weight and the six view properties
/// under their own names. Floats in the shortest form that reads back to the
/// same float. Streams as it goes. O(nodes · points).
bool writeJson(const Drawing& drawing, std::ostream& out, std::string& error);

/// Writes a header line and one line per node in id order: id, name, parent
/// (empty for the root) and the six view properties in the framework's text
/// form. O(nodes · points).
bool writeTsv(const Drawing& drawing, std::ostream& out, std::string& error);

/// The nodes of the drawing top-down (each parent before its children,
/// siblings in id order), from the root; nodes not reached from it are left
/// out. O(nodes).
std::vector<std::uint32_t> topDownOrder(const Drawing& drawing);

}  // namespace hv

#endif  // HALVANE_CLI_DATAWRITERS_H
