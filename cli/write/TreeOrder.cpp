/*
 * Lists a drawing's nodes from the root down, level by level. A counting sort groups the children
 * by parent, and the growing result then serves as its own queue.
 */
#include <cstdint>
#include <vector>

#include "write/DataWriters.h"

namespace hv {

std::vector<std::uint32_t> topDownOrder(const Drawing& d) {
  const std::size_t n = d.parent.size();
  std::vector<std::uint32_t> begin(n + 1, 0), child;
  for (std::uint32_t p : d.parent) {
    // Counted one place ahead, so that the running sum gives each start: parents {none, 0, 0} end
    // as begin {0, 2, 2, 2}.
    if (p < n) ++begin[p + 1];
  }
  for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  child.resize(begin[n]);
  std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (d.parent[i] < n) child[next[d.parent[i]]++] = i;
  }
  std::vector<std::uint32_t> order;
  if (d.root >= n) return order;
  order.reserve(n);
  order.push_back(d.root);
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::uint32_t p = order[k];
    order.insert(order.end(), child.begin() + begin[p], child.begin() + begin[p + 1]);
  }
  return order;
}

}  // namespace hv
