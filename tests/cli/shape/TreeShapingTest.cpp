#include "shape/TreeShaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "fixtures/SameTrees.h"

namespace hv {
namespace {

constexpr std::uint32_t NONE = TreeData::NO_PARENT;

/// root
///   a (inner)     : a1 = 5, a2 = 1
///   b             : 30
///   c             : 0.5
///   d             : 0.4
/// Total 36.9; c and d are under 5 degrees each (4.88 and 3.90), the others wide.
TreeData smallTree() {
  TreeData t;
  t.parent = {NONE, 0, 0, 0, 0, 1, 1};
  t.names = {"root", "a", "b", "c", "d", "a1", "a2"};
  t.weights = {NAN, NAN, 30, 0.5, 0.4, 5, 1};
  t.lines.assign(7, 0);
  t.source = "small";
  return t;
}

/// The names of `n`'s children in drawing order.
std::vector<std::string> childNames(const ShapedTree& t, std::uint32_t n) {
  std::vector<std::string> names;
  for (std::uint32_t j = t.childBegin[n]; j < t.childBegin[n + 1]; ++j) {
    names.push_back(t.names[t.child[j]]);
  }
  return names;
}

std::uint32_t find(const ShapedTree& t, const std::string& name) {
  for (std::uint32_t k = 0; k < t.size(); ++k)
    if (t.names[k] == name) return k;
  return NONE;
}

TEST(ShapeTree, OrdersChildren) {
  struct Case {
    ChildOrder order;
    std::vector<std::string> rootChildren;
  } cases[] = {
      {ChildOrder::Input, {"a", "b", "c", "d"}},
      {ChildOrder::Size, {"b", "a", "c", "d"}},
      {ChildOrder::Name, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    ShapeOptions options;
    options.order = c.order;
    ShapedTree t = shapeTree(smallTree(), options);
    EXPECT_EQ(childNames(t, t.root), c.rootChildren);
    EXPECT_EQ(t.size(), 7u);
    EXPECT_EQ(t.names, smallTree().names) << "kept nodes keep their input numbers";
  }
  TreeData reversed = smallTree();
  reversed.names = {"root", "z", "y", "x", "w", "a1", "a2"};
  ShapeOptions byName;
  byName.order = ChildOrder::Name;
  ShapedTree t = shapeTree(reversed, byName);
  EXPECT_EQ(childNames(t, t.root), (std::vector<std::string>{"w", "x", "y", "z"}));
}

TEST(ShapeTree, FoldsDeepNodesIntoALeafThatKeepsTheirWeight) {
  ShapeOptions options;
  options.maxDepth = 1;
  ShapedTree t = shapeTree(smallTree(), options);
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(t.foldedNodes, 2u);
  std::uint32_t a = find(t, "a");
  ASSERT_NE(a, NONE);
  EXPECT_TRUE(childNames(t, a).empty());
  EXPECT_DOUBLE_EQ(t.leafWeight[a], 6);
  EXPECT_EQ(find(t, "a1"), NONE);

  options.maxDepth = 0;
  ShapedTree only = shapeTree(smallTree(), options);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_NEAR(only.leafWeight[only.root], 36.9, 1e-9);
  EXPECT_EQ(only.parent[only.root], ShapedTree::NO_PARENT);
}

TEST(ShapeTree, GroupsNarrowSiblingsIntoOneLeafAfterTheOthers) {
  ShapeOptions options;
  options.groupBelowDegrees = 5;
  ShapedTree t = shapeTree(smallTree(), options);
  EXPECT_EQ(childNames(t, t.root), (std::vector<std::string>{"a", "b", "(2 more)"}));
  std::uint32_t group = find(t, "(2 more)");
  ASSERT_NE(group, NONE);
  EXPECT_DOUBLE_EQ(t.leafWeight[group], 0.9);
  EXPECT_EQ(t.source[group], ShapedTree::NO_PARENT);
  EXPECT_EQ(t.parent[group], t.root);
  EXPECT_EQ(t.foldedNodes, 2u);

  // One narrow sibling alone stays as it is: a group of one would say nothing.
  options.groupBelowDegrees = 4.5;
  ShapedTree single = shapeTree(smallTree(), options);
  EXPECT_EQ(childNames(single, single.root), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// A group stands for its members and everything below them, kept for the
// writers that show them: each node before its children, siblings in
// drawing order, numbered on from the shaped tree's nodes, leaves raised to
// the smallest weight as the layout would.
TEST(ShapeTree, KeepsWhatAGroupStandsFor) {
  TreeData t = smallTree();
  t.weights[3] = NAN;  // c becomes inner: c1 0.5, c2 0 (raised)
  for (const char* name : {"c1", "c2"}) {
    t.parent.push_back(3);
    t.names.push_back(name);
    t.lines.push_back(0);
  }
  t.weights.push_back(0.5);
  t.weights.push_back(0);
  ShapeOptions options;
  options.groupBelowDegrees = 5;
  ShapedTree s = shapeTree(t, options);
  const std::uint32_t group = find(s, "(2 more)");
  ASSERT_NE(group, NONE);
  const auto base = static_cast<std::uint32_t>(s.size());
  EXPECT_EQ(s.folded.names, (std::vector<std::string>{"c", "c1", "c2", "d"}));
  EXPECT_EQ(s.folded.parent, (std::vector<std::uint32_t>{group, base, base, group}));
  ASSERT_EQ(s.folded.weight.size(), 4u);
  EXPECT_DOUBLE_EQ(s.folded.weight[0], 0.5 + MIN_LEAF_WEIGHT);
  EXPECT_EQ(s.folded.weight[2], MIN_LEAF_WEIGHT);
  EXPECT_EQ(s.folded.weight[3], 0.4);
  EXPECT_DOUBLE_EQ(s.leafWeight[group], s.folded.weight[0] + s.folded.weight[3]);

  // Sorted by size, the members come heaviest first; nothing grouped, nothing kept.
  options.order = ChildOrder::Size;
  t.weights[t.size() - 2] = 0.2;  // c weighs 0.2 now, less than d
  EXPECT_EQ(shapeTree(t, options).folded.names, (std::vector<std::string>{"d", "c", "c1", "c2"}));
  options.groupBelowDegrees = 0;
  EXPECT_EQ(shapeTree(t, options).folded.size(), 0u);
}

TEST(ShapeTree, LeavesWithoutWeightOrWithEqualWeights) {
  TreeData t = smallTree();
  t.weights = {NAN, NAN, NAN, 1, 2, 3, 4};
  ShapeOptions sized;
  sized.order = ChildOrder::Size;
  ShapedTree s = shapeTree(t, sized);
  EXPECT_EQ(s.leafWeight[find(s, "b")], 0) << "no weight counts as 0";
  EXPECT_EQ(childNames(s, s.root), (std::vector<std::string>{"a", "d", "c", "b"}));

  sized.equalWeights = true;
  ShapedTree e = shapeTree(t, sized);
  EXPECT_EQ(childNames(e, e.root), (std::vector<std::string>{"a", "b", "c", "d"}))
      << "a has two leaves, the others one each, ties in input order";
  for (std::uint32_t k = 0; k < e.size(); ++k) {
    bool leaf = e.childBegin[k] == e.childBegin[k + 1];
    if (leaf) {
      EXPECT_EQ(e.leafWeight[k], 1) << e.names[k];
    }
  }
}

TEST(ShapeTree, ADeepChainNeedsNoRecursion) {
  const std::uint32_t n = 1000000;
  TreeData chain;
  chain.parent.resize(n);
  chain.names.assign(n, "n");
  chain.weights.assign(n, NAN);
  for (std::uint32_t i = 0; i < n; ++i) chain.parent[i] = i == 0 ? NONE : i - 1;
  chain.weights[n - 1] = 2;
  ShapeOptions options;
  options.order = ChildOrder::Size;
  options.groupBelowDegrees = 1;
  ShapedTree t = shapeTree(chain, options);
  ASSERT_EQ(t.size(), n);
  EXPECT_EQ(t.childBegin[n - 2] + 1, t.childBegin[n - 1]);
  EXPECT_EQ(t.leafWeight[n - 1], 2);
}

TEST(UnshapedTree, KeepsEveryLinkOfAGraphThatIsNoTree) {
  TreeData cycle;
  cycle.parent = {NONE, 2, 1};  // 1 and 2 are each other's parent
  cycle.names = {"r", "x", "y"};
  cycle.weights = {NAN, 1, 1};
  ShapedTree t = unshapedTree(cycle, false);
  EXPECT_EQ(t.root, 0u);
  EXPECT_EQ(t.child.size(), 2u);
  EXPECT_EQ(childNames(t, 1), std::vector<std::string>{"y"});
  EXPECT_EQ(childNames(t, 2), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace hv

namespace hv {
namespace {

// Taking the names over from the tree gives the tree that copying them
// gives, also when the children are sorted by name and siblings are grouped.
TEST(ShapeTree, TakingTheNamesOverChangesNothing) {
  TreeData t;
  t.parent = {NONE, 0, 0, 0, 0, 1, 1, 0};
  t.names = {"root", "zeta", "eta", "beta", "alpha", "z1", "a1", "gamma"};
  t.weights = {NAN, NAN, 30, 0.5, 0.4, 5, 1, 0.3};
  t.lines.assign(8, 0);
  ShapeOptions options;
  options.order = ChildOrder::Name;
  options.groupBelowDegrees = 5;
  const ShapedTree copied = shapeTree(static_cast<const TreeData&>(t), options);
  const ShapedTree moved = shapeTree(TreeData(t), options);
  EXPECT_EQ(moved.names, copied.names);
  EXPECT_EQ(moved.child, copied.child);
  EXPECT_EQ(moved.leafWeight, copied.leafWeight);
  EXPECT_EQ(childNames(moved, moved.root), (std::vector<std::string>{"eta", "zeta", "(3 more)"}));
}

}  // namespace
}  // namespace hv

namespace hv {
namespace {

// With nothing to sort, fold or group the tree is taken as it is, without a
// walk: the same tree as the walk gives.
TEST(ShapeTree, AnUnchangedTreeIsTheWalkedOne) {
  for (unsigned seed : {1u, 2u, 3u}) {
    TreeData t;
    std::uint32_t state = seed;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    const std::uint32_t n = 500;
    for (std::uint32_t i = 0; i < n; ++i) {
      // The root comes third, so that it is not node 0.
      t.parent.push_back(i == 2 ? NONE : i < 2 ? 2 : (i == 3 ? 0 : next() % i));
      t.names.push_back("n" + std::to_string(i));
      t.weights.push_back(next() % 5 == 0 ? NAN : (next() % 1000) / 7.0);
    }
    t.parent[3] = 0;
    t.lines.assign(n, 0);
    for (bool equal : {false, true}) {
      SCOPED_TRACE(std::to_string(seed) + (equal ? ", equal weights" : ""));
      ShapeOptions plain, walked;
      plain.equalWeights = walked.equalWeights = equal;
      walked.maxDepth = 1000000;  // folds nothing, but takes the walk
      const ShapedTree a = shapeTree(t, plain), b = shapeTree(t, walked);
      EXPECT_EQ(a.names, b.names);
      EXPECT_EQ(a.parent, b.parent);
      EXPECT_EQ(a.leafWeight, b.leafWeight);
      EXPECT_EQ(a.childBegin, b.childBegin);
      EXPECT_EQ(a.child, b.child);
      EXPECT_EQ(a.source, b.source);
      EXPECT_EQ(a.root, b.root);
      EXPECT_EQ(a.foldedNodes, b.foldedNodes);
      EXPECT_NEAR(a.totalWeight, b.totalWeight, 1e-9 * b.totalWeight);
    }
  }
}

}  // namespace
}  // namespace hv

namespace hv {
namespace {

// A table written top-down (every parent before its children) is shaped
// without the walk from the root: the same tree to the last bit as the walk
// gives, in every order, with own values as fillers and leaves raised to the
// minimum.
TEST(ShapeTree, ParentsFirstGiveTheWalkedTree) {
  struct Case {
    ChildOrder order;
    BranchValues values;
    bool equal;
  } cases[] = {
      {ChildOrder::Input, BranchValues::Remainder, false},
      {ChildOrder::Size, BranchValues::Remainder, false},
      {ChildOrder::Name, BranchValues::Remainder, false},
      {ChildOrder::Input, BranchValues::Ignore, false},
      {ChildOrder::Size, BranchValues::Ignore, false},
      {ChildOrder::Size, BranchValues::Remainder, true},
  };
  for (unsigned seed : {1u, 2u, 3u}) {
    TreeData t;
    std::uint32_t state = seed;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
    const std::uint32_t n = 700;
    for (std::uint32_t i = 0; i < n; ++i) {
      t.parent.push_back(i == 0 ? NONE : next() % i);
      t.names.push_back("n" + std::to_string(next() % 50));  // equal names too
      const std::uint32_t w = next() % 10;
      // No value, a tiny one (raised to the minimum), or a fraction.
      t.weights.push_back(w == 0 ? NAN : w == 1 ? 1e-7 : (next() % 1000) / 7.0);
    }
    t.lines.assign(n, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(seed) + ", order " + std::to_string(int(c.order)) + ", values " +
                   std::to_string(int(c.values)) + (c.equal ? ", equal" : ""));
      ShapeOptions plain;
      plain.order = c.order;
      plain.branchValues = c.values;
      plain.equalWeights = c.equal;
      ShapeOptions walked = plain;
      walked.maxDepth = 1000000;  // folds nothing, but takes the walk
      const ShapedTree a = shapeTree(t, plain), b = shapeTree(t, walked);
      expectSameShapedTree(a, b);
      TreeData moved = t;
      ShapedTree c2;
      std::string error;
      ASSERT_TRUE(shapeTreeTakingNames(moved, plain, c2, error));
      EXPECT_EQ(c2.names, a.names);
    }
  }
}

}  // namespace
}  // namespace hv
