/*
 * Refuses a drawing that lacks view values or whose node lists differ in length, so that writers
 * can index those lists by the same node number.
 */
#include "write/OutputBuffer.h"

#include "write/NodeViews.h"

namespace hv {
namespace writers {

bool complete(const Drawing& d, std::string& error) {
  const bool properties = d.graph != nullptr && d.polygons != nullptr && d.labelPaths != nullptr &&
                          d.labelSizes != nullptr && d.layout != nullptr && d.size != nullptr &&
                          d.shape != nullptr;
  // Either source will do: stored properties, or a sector for every node.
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
