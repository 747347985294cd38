#include "write/OutputBuffer.h"

#include <algorithm>

#include "base/Cores.h"
#include "write/NodeViews.h"

namespace hv {
namespace writers {

/// Half the cores, at most 8: measured on 15 cores, 8 threads write CSV,
/// JSON and TSV about half as fast again as 4.
unsigned writerThreads() {
  return std::clamp((usableCores() + 1) / 2, 1u, 8u);
}

bool complete(const Drawing& d, std::string& error) {
  const bool properties = d.graph != nullptr && d.polygons != nullptr && d.labelPaths != nullptr &&
                          d.labelSizes != nullptr && d.layout != nullptr && d.size != nullptr &&
                          d.shape != nullptr;
  if (!properties && !viewsFromSectors(d)) {
    error = "the drawing lacks the layout's view properties";
    return false;
  }
  std::size_t n = d.names.size();
  if (d.parent.size() != n || d.depth.size() != n || d.weight.size() != n || d.branch.size() != n) {
    error = "the drawing's node lists differ in length";
    return false;
  }
  return true;
}

}  // namespace writers
}  // namespace hv
