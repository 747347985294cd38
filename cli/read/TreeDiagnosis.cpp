// Why a hierarchy that was read is not a rooted tree.

#include <cstdint>
#include <limits>

#include "read/ReaderSupport.h"

namespace hv {
namespace {

// Explains in one sentence why a parent list is not a rooted tree, and gathers a forest into one
// tree. diagnoseTree counts roots and checks links in one pass, then searches for cycles only if
// some parent does not come before its child. joinForest builds a candidate parent list with a new
// root, has diagnoseTree judge it, and changes the tree only if the answer is empty. That
// candidate carries no names, ids or lines, so nodeLabel checks the length of each list before
// reading it.
std::string nodeLabel(const TreeData& tree, std::uint32_t k) {
  std::string label;
  if (k < tree.ids.size() && !tree.ids[k].empty())
    label = detail::inQuotes(tree.ids[k]);
  else if (k < tree.names.size() && !tree.names[k].empty())
    label = detail::inQuotes(tree.names[k]);
  else
    label = "number " + std::to_string(k + 1);
  if (k < tree.lines.size() && tree.lines[k] != 0)
    label += " (line " + std::to_string(tree.lines[k]) + ")";
  return label;
}

/// "a -> b -> a", at most a few steps long.
std::string cycleText(const TreeData& tree, std::uint32_t start) {
  // `start` must lie on the cycle itself, since a node merely leading into one is never met again.
  // With 4 steps after the start, a cycle of 5 nodes is still written whole, and one of 6 ends in
  // "-> ...".
  constexpr int SHOWN = 4;
  std::string text = nodeLabel(tree, start);
  std::uint32_t k = tree.parent[start];
  for (int step = 0; step < SHOWN && k != start; ++step, k = tree.parent[k])
    text += " -> " + nodeLabel(tree, k);
  text += k == start ? " -> " + nodeLabel(tree, start) : " -> ...";
  return text;
}

}  // namespace

std::string diagnoseTree(const TreeData& tree) {
  const std::size_t n = tree.parent.size();
  if (n == 0) return "The input has no nodes.";
  std::uint32_t roots[2] = {0, 0};
  std::size_t rootCount = 0;
  bool parentsFirst = true;  // then no walk up from a node comes back to it
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t p = tree.parent[k];
    // If each parent has a smaller index, every step up goes to a lower one and cannot loop. A
    // node that is its own parent fails this test.
    parentsFirst = parentsFirst && (p == TreeData::NO_PARENT || p < k);
    if (p == TreeData::NO_PARENT) {
      if (rootCount < 2) roots[rootCount] = k;
      ++rootCount;
    } else if (p >= n) {
      return "Node " + nodeLabel(tree, k) + " has a parent that is not in the input.";
    }
  }
  if (rootCount == 2)
    return "Nodes " + nodeLabel(tree, roots[0]) + " and " + nodeLabel(tree, roots[1]) +
           " both have no parent; a tree has exactly one root.";
  if (rootCount > 2)
    return std::to_string(rootCount) + " nodes have no parent, among them " +
           nodeLabel(tree, roots[0]) + " and " + nodeLabel(tree, roots[1]) +
           "; a tree has exactly one root.";

  // There is exactly one root here: node 0 has no smaller index to point to, so without a root
  // parentsFirst would be false.
  if (parentsFirst) return std::string();

  // Walk up from every node not yet settled; meeting the walk's own trail
  // again means a cycle. Each node is walked over once.
  enum : std::uint8_t { UNSEEN, ON_TRAIL, SETTLED };
  std::vector<std::uint8_t> state(n, UNSEEN);
  std::vector<std::uint32_t> trail;
  for (std::uint32_t start = 0; start < n; ++start) {
    trail.clear();
    std::uint32_t k = start;
    while (k != TreeData::NO_PARENT && state[k] == UNSEEN) {
      state[k] = ON_TRAIL;
      trail.push_back(k);
      k = tree.parent[k];
    }
    // Earlier trails are SETTLED by now, so ON_TRAIL means this walk, and k is on the cycle as
    // cycleText needs. With parents 1, 2, 1 the walk from 0 stops at node 1, not at 0.
    if (k != TreeData::NO_PARENT && state[k] == ON_TRAIL) {
      if (rootCount == 0)
        return "Every node has a parent, so there is no root: the parents form a cycle " +
               cycleText(tree, k) + ".";
      return "Node " + nodeLabel(tree, k) + " is not below the root " + nodeLabel(tree, roots[0]) +
             ": its parents form a cycle " + cycleText(tree, k) + ".";
    }
    for (std::uint32_t t : trail) state[t] = SETTLED;
  }
  return std::string();
}

std::string forestRootName(const std::string& path) {
  if (path == "-") return "(standard input)";
  std::string_view name(path);
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  const std::size_t slash = name.rfind('/');
  // The length test keeps "/" whole, as nothing follows its slash; "a/b/" gives "b".
  if (slash != std::string_view::npos && slash + 1 < name.size()) name.remove_prefix(slash + 1);
  return std::string(name);
}

bool joinForest(TreeData& tree, const std::string& rootName) {
  const std::size_t n = tree.size();
  std::size_t roots = 0;
  for (std::uint32_t p : tree.parent) roots += p == TreeData::NO_PARENT;
  if (roots < 2 || n >= TreeData::NO_PARENT - 1) return false;
  // The made-up root comes first, as a root does in every other input.
  TreeData joined;
  joined.parent.reserve(n + 1);
  joined.parent.push_back(TreeData::NO_PARENT);
  // Index 0 now belongs to the new root, so old indices move up by one: parents {none, 0, none}
  // become {none, 0, 1, 0}.
  for (std::uint32_t p : tree.parent) joined.parent.push_back(p == TreeData::NO_PARENT ? 0 : p + 1);
  if (!diagnoseTree(joined).empty()) return false;  // a cycle or a stray link besides the roots
  tree.parent.swap(joined.parent);
  tree.names.resize(n);
  tree.names.insert(tree.names.begin(), rootName);
  tree.weights.resize(n, std::numeric_limits<double>::quiet_NaN());
  tree.weights.insert(tree.weights.begin(), std::numeric_limits<double>::quiet_NaN());
  tree.lines.resize(n, 0);
  tree.lines.insert(tree.lines.begin(), 0);
  if (!tree.ids.empty()) {
    tree.ids.resize(n);
    tree.ids.insert(tree.ids.begin(), std::string());
  }
  tree.notes.push_back(std::to_string(roots) + " nodes have no parent; they are laid out under " +
                       detail::inQuotes(rootName) + ", a root made up for them");
  return true;
}

}  // namespace hv
