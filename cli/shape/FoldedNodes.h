#ifndef HALVANE_CLI_FOLDEDNODES_H
#define HALVANE_CLI_FOLDEDNODES_H

#include <cstdint>
#include <string>
#include <vector>

namespace hv {

/// The nodes that "(N more)" groups stand for: the grouped siblings and
/// everything below them, which the layout never sees (a group is one leaf
/// to it), kept for a writer that can show them when asked, as the page
/// does when a group is clicked.
///
/// Folded node j carries the number `base + j` in a numbering that goes on
/// from the tree's own nodes 0 .. base - 1. Its parent is a number in that
/// same numbering: a group of the tree for a grouped sibling, a folded node
/// otherwise. Nodes are listed each before its children, siblings in drawing
/// order.
struct FoldedNodes {
  std::vector<std::string> names;
  std::vector<std::uint32_t> parent;
  std::vector<double> weight;         // subtree weight, leaves raised to the smallest weight
  std::vector<std::uint32_t> source;  // the node of the input it is

  std::size_t size() const { return names.size(); }
};

}  // namespace hv

#endif  // HALVANE_CLI_FOLDEDNODES_H
