// Siblings ordered by their change against an older tree: the largest
// growth first, what shrank and what is gone last, ties by size and then in
// the input's order.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shape/TreeComparison.h"
#include "shape/TreeShaping.h"

namespace hv {
namespace {

constexpr std::uint32_t NONE = TreeData::NO_PARENT;

/// A tree rooted at "r" from paths below it and their leaves' values, in
/// this order; folders are made as their paths first name them.
TreeData treeOf(const std::vector<std::pair<std::string, double>>& leaves) {
  // Node 0 is the root and has no parent. Each later node is appended only after the folder above
  // it, so parents come before their children in the numbering.
  TreeData t;
  t.parent = {NONE};
  t.names = {"r"};
  t.weights = {NAN};
  // Keyed by the whole path so far with a leading slash, so "d/x" looks up "/d" and then "/d/x".
  // Equal names in different folders therefore stay separate nodes, and the empty key stands for
  // the root.
  std::map<std::string, std::uint32_t> made{{"", 0}};
  for (const auto& [path, value] : leaves) {
    std::uint32_t above = 0;
    std::string prefix;
    // For "d/x" the slash is found at 1 and then taken as 3, the length; `from` goes 0, 2, 4 and
    // the loop ends past the last name.
    for (std::size_t from = 0; from <= path.size();) {
      std::size_t slash = path.find('/', from);
      if (slash == std::string::npos) slash = path.size();
      prefix += "/" + path.substr(from, slash - from);
      auto found = made.find(prefix);
      if (found == made.end()) {
        found = made.emplace(prefix, static_cast<std::uint32_t>(t.size())).first;
        t.parent.push_back(above);
        t.names.push_back(path.substr(from, slash - from));
        // Only a path's last name gets the value; folders made on the way hold NAN. A path given
        // twice keeps its first value, since the node is already there.
        t.weights.push_back(slash == path.size() ? value : NAN);
      }
      above = found->second;
      from = slash + 1;
    }
  }
  t.lines.assign(t.size(), 0);
  return t;
}

/// The names of the children of the node named `name` in drawing order.
std::vector<std::string> childrenOf(const ShapedTree& t, const std::string& name) {
  std::vector<std::string> out;
  for (std::uint32_t k = 0; k < t.size(); ++k) {
    // Every node with this name adds its children, so a case should ask for a name that occurs
    // once.
    if (t.names[k] != name) continue;
    for (std::uint32_t j = t.childBegin[k]; j < t.childBegin[k + 1]; ++j)
      out.push_back(t.names[t.child[j]]);
  }
  return out;
}

TEST(SortByChange, LargestGrowthFirstThenWhatStayedShrankAndWentTiesBySize) {
  using Leaves = std::vector<std::pair<std::string, double>>;
  struct Case {
    const char* what;
    Leaves before, now;
    const char* parent;
    std::vector<std::string> expected;
  };
  // Change is now minus before, with a missing side counting as 0. In "grown and gone among
  // shrunk", b gains 3, g loses 1 and a loses 6, so the vanished g comes before a. In "one
  // change", all gain 1, so the present sizes 4, 3, 2, 2 decide, and a precedes d as in the input.
  const Case cases[] = {
      {"grown",
       {{"a", 5}, {"b", 5}, {"c", 5}},
       {{"a", 6}, {"b", 9}, {"c", 5}},
       "r",
       {"b", "a", "c"}},
      {"shrunk",
       {{"a", 5}, {"b", 5}, {"c", 5}},
       {{"a", 4}, {"b", 5}, {"c", 1}},
       "r",
       {"b", "a", "c"}},
      {"new, by their size", {{"a", 5}}, {{"a", 5}, {"n", 3}, {"m", 7}}, "r", {"m", "n", "a"}},
      {"gone, by what they weighed",
       {{"a", 5}, {"g", 2}, {"h", 9}},
       {{"a", 5}},
       "r",
       {"a", "g", "h"}},
      {"grown and gone among shrunk",
       {{"a", 8}, {"b", 1}, {"g", 1}},
       {{"a", 2}, {"b", 4}},
       "r",
       {"b", "g", "a"}},
      {"folders, by their subtrees",
       {{"d/x", 2}, {"d/y", 2}, {"e", 3}},
       {{"e", 4}, {"d/x", 5}, {"d/y", 2}},
       "r",
       {"d", "e"}},
      {"inside a folder",
       {{"d/x", 2}, {"d/y", 2}, {"e", 3}},
       {{"e", 4}, {"d/y", 2}, {"d/x", 5}},
       "d",
       {"x", "y"}},
      {"one change, by size, then in the input's order",
       {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 1}},
       {{"a", 2}, {"b", 3}, {"c", 4}, {"d", 2}},
       "r",
       {"c", "b", "a", "d"}},
      {"identical trees: by size", {{"a", 1}, {"b", 3}}, {{"a", 1}, {"b", 3}}, "r", {"b", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TreeData before = treeOf(c.before);
    const std::vector<double> totals = reportedTotals(before, BranchValues::Ignore, false);
    // Nodes found only in the old tree are appended to the compared one, which is how g and h can
    // appear among the children.
    ComparedTrees compared = compareTrees(treeOf(c.now), before, totals);
    ShapeOptions options;
    options.order = ChildOrder::Change;
    const ShapedTree shaped = shapeTree(compared.tree, options);
    EXPECT_EQ(childrenOf(shaped, c.parent), c.expected);
  }
}

TEST(SortByChange, KeepsAnInnerNodesOwnPartLast) {
  TreeData before = treeOf({{"a", 1}, {"b", 1}});
  TreeData now = treeOf({{"a", 1}, {"b", 9}});
  // At 50 this part outweighs b, which grew by 8, yet it is expected last: neither growth nor size
  // moves it ahead of real children. It must be set before `now` is moved from.
  now.weights[0] = 50;  // the root's own part, beside its children
  ComparedTrees compared =
      compareTrees(std::move(now), before, reportedTotals(before, BranchValues::Ignore, false));
  ShapeOptions options;
  options.order = ChildOrder::Change;
  // Remainder turns the root's own value into a filler child, the OWN_PART_NAME entry expected
  // below.
  options.branchValues = BranchValues::Remainder;
  const ShapedTree shaped = shapeTree(compared.tree, options);
  EXPECT_EQ(childrenOf(shaped, "r"), (std::vector<std::string>{"b", "a", OWN_PART_NAME}));
}

}  // namespace
}  // namespace hv
