#ifndef HALVANE_CLI_DRAWINGSECTORS_H
#define HALVANE_CLI_DRAWINGSECTORS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout/Drawing.h"
#include "rules/NodeSectors.h"

namespace hv {

/// Fills `drawing.sectors`: every node's sector as the layout computes it,
/// from the rings of the drawing (equalSurface, ringWidth, ringGap), the
/// subtree weights that the run left (`weightOf(k)` for node k) and the
/// children of each node in the order the graph was given them: those of
/// node k are child[childBegin[k]] up to child[childBegin[k + 1]]
/// (excluded), `root` the root. The same doubles that the layout outlined.
/// Nodes the walk from the root misses get an all-zero sector. Time O(n),
/// memory 32 bytes a node for the result and 4 for the walk.
template <typename WeightOf>
void fillSectors(Drawing& drawing, WeightOf weightOf, std::uint32_t root,
                 const std::vector<std::uint32_t>& childBegin,
                 const std::vector<std::uint32_t>& child) {
  const std::uint32_t n = static_cast<std::uint32_t>(drawing.parent.size());
  drawing.sectors.assign(n, halvane::NodeSector{0, 0, 0, 0});
  if (root >= n) return;
  drawing.sectors[root] = halvane::rootSector(drawing.ringWidth);
  // Top-down, a parent before its children, without recursion.
  std::vector<std::uint32_t> queue{root};
  queue.reserve(n);
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const std::uint32_t p = queue[q];
    const std::uint32_t begin = childBegin[p], count = childBegin[p + 1] - begin;
    halvane::shareSector(
        drawing.sectors[p], weightOf(p), count, drawing.equalSurface, drawing.ringWidth,
        drawing.ringGap, [&](std::size_t i) { return weightOf(child[begin + i]); },
        [&](std::size_t i, const halvane::NodeSector& s) {
          drawing.sectors[child[begin + i]] = s;
          queue.push_back(child[begin + i]);
        });
  }
}

}  // namespace hv

#endif  // HALVANE_CLI_DRAWINGSECTORS_H
