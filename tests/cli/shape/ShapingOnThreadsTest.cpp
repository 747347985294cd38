#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fixtures/SameTrees.h"
#include "shape/TreeShaping.h"

// Shaping a large tree shares its steps among threads; every result must be
// the one a single thread gives, to the last bit of every double.
namespace hv {
namespace {

constexpr std::uint32_t NONE = TreeData::NO_PARENT;
// Parts this small take several threads on trees of a few hundred thousand nodes.
constexpr std::size_t SMALL_PARTS = 2048;
constexpr std::size_t ONE_THREAD = std::numeric_limits<std::size_t>::max();

enum class Shape {
  Random,    // each node below one met before it
  Shuffled,  // the same, numbered in a random order: parents not first
  Chain,     // a path most of the way down, with a leaf beside each link
  Star,      // one wide level below the root, a few below each
  Levelled,  // few wide levels: each node below one of the level above
  Listing,   // numbered as a listing of paths: each node below one on the path to the last
};

enum class Values {
  Mixed,   // leaves and inner nodes, some without a value, some tiny
  Totals,  // inner values equal their subtree's sum, some left unfilled
  LeavesOnly,
};

const char* shapeName(Shape s) {
  switch (s) {
    case Shape::Random:
      return "random";
    case Shape::Shuffled:
      return "shuffled";
    case Shape::Chain:
      return "chain";
    case Shape::Star:
      return "star";
    case Shape::Levelled:
      return "levelled";
    case Shape::Listing:
      return "listing";
  }
  return "";
}

/// A tree of about `n` nodes of `shape`, with values as `values` says.
TreeData makeTree(Shape shape, Values values, std::uint32_t n, unsigned seed) {
  std::mt19937 random(seed);
  auto below = [&](std::uint32_t k) {
    return std::uniform_int_distribution<std::uint32_t>(0, k - 1)(random);
  };
  std::vector<std::uint32_t> parent(n, NONE);
  std::vector<std::uint32_t> path = {0};  // a listing's: the root down to the last node
  for (std::uint32_t i = 1; i < n; ++i) {
    switch (shape) {
      case Shape::Listing:
        // A sibling of the last node, its child or a sibling of its parent,
        // at most ten levels down.
        path.resize(std::min<std::size_t>(
            10, path.size() - std::min<std::size_t>(path.size() - 1, random() % 3)));
        parent[i] = path.back();
        path.push_back(i);
        break;
      case Shape::Random:
      case Shape::Shuffled:
        parent[i] = below(i);
        break;
      case Shape::Chain:
        // Odd nodes carry the chain on, even ones are leaves beside it.
        parent[i] = i % 2 == 1 ? (i >= 2 ? i - 2 : 0) : i - 1;
        break;
      case Shape::Star:
        parent[i] = i < n / 2 ? 0 : 1 + below(n / 2 - 1);
        break;
      case Shape::Levelled: {
        // Levels of 1, 10, 1000, the rest.
        const std::uint32_t top = i <= 10 ? 0 : i <= 1010 ? 1 : 11;
        parent[i] = top + below(i <= 10 ? 1 : i <= 1010 ? 10 : 1000);
        break;
      }
    }
  }
  // New numbers; the shuffled tree keeps its root first so that the root is
  // found as the same node either way.
  std::vector<std::uint32_t> number(n);
  std::iota(number.begin(), number.end(), 0u);
  if (shape == Shape::Shuffled) std::shuffle(number.begin() + 1, number.end(), random);
  TreeData t;
  t.parent.assign(n, NONE);
  for (std::uint32_t i = 1; i < n; ++i) t.parent[number[i]] = number[parent[i]];

  std::vector<std::uint8_t> inner(n, 0);
  for (std::uint32_t p : t.parent)
    if (p != NONE) inner[p] = 1;
  t.weights.assign(n, NAN);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t kind = random() % 10;
    if (values == Values::LeavesOnly && inner[i]) continue;
    // No value, a tiny one (raised to the minimum), a zero, or a fraction
    // whose sums round differently in another order.
    t.weights[i] = kind == 0   ? NAN
                   : kind == 1 ? 1e-7
                   : kind == 2 ? 0.0
                               : std::uniform_real_distribution<double>(0.001, 1000)(random);
  }
  if (values == Values::Totals) {
    // Bottom-up, parents after their children in no fixed order: each inner
    // node's value is its children's sum, or somewhat more, or none.
    std::vector<double> total(n, 0);
    std::vector<std::uint32_t> pending(n, 0), ready;
    for (std::uint32_t p : t.parent)
      if (p != NONE) ++pending[p];
    for (std::uint32_t i = 0; i < n; ++i)
      if (pending[i] == 0) ready.push_back(i);
    while (!ready.empty()) {
      const std::uint32_t i = ready.back();
      ready.pop_back();
      if (inner[i]) {
        const std::uint32_t kind = random() % 4;
        t.weights[i] = kind == 0 ? NAN : kind == 1 ? total[i] : total[i] * 1.5 + 1;
      }
      const double own = std::isnan(t.weights[i]) ? total[i] : t.weights[i];
      if (t.parent[i] != NONE && --pending[t.parent[i]] == 0) ready.push_back(t.parent[i]);
      if (t.parent[i] != NONE) total[t.parent[i]] += own;
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) t.names.push_back("n" + std::to_string(random() % 5000));
  t.lines.resize(n);
  std::iota(t.lines.begin(), t.lines.end(), 2u);
  // Old totals for the order by change, with ties.
  t.oldTotals.resize(n);
  for (double& w : t.oldTotals) w = static_cast<double>(random() % 50);
  return t;
}

struct Case {
  Shape shape;
  Values values;
  ChildOrder order;
  BranchValues branch;
  bool equal = false;
  std::uint32_t maxDepth = std::numeric_limits<std::uint32_t>::max();
  double groupBelow = 0;
};

TEST(ShapingOnThreads, GivesTheOneThreadTreeToTheLastBit) {
  constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
  const Case cases[] = {
      // Parents first: every order, own values as fillers, leaves raised.
      {Shape::Random, Values::Mixed, ChildOrder::Input, BranchValues::Remainder},
      {Shape::Random, Values::Mixed, ChildOrder::Size, BranchValues::Remainder},
      {Shape::Random, Values::Mixed, ChildOrder::Name, BranchValues::Remainder},
      {Shape::Random, Values::Mixed, ChildOrder::Change, BranchValues::Remainder},
      {Shape::Random, Values::Mixed, ChildOrder::Size, BranchValues::Ignore},
      {Shape::Random, Values::Mixed, ChildOrder::Size, BranchValues::Remainder, true},
      {Shape::Random, Values::LeavesOnly, ChildOrder::Input, BranchValues::Remainder},
      {Shape::Random, Values::Totals, ChildOrder::Size, BranchValues::Total},
      {Shape::Random, Values::Totals, ChildOrder::Input, BranchValues::Total},
      // Parents after children: the walk from the root.
      {Shape::Shuffled, Values::Mixed, ChildOrder::Input, BranchValues::Remainder},
      {Shape::Shuffled, Values::Mixed, ChildOrder::Size, BranchValues::Remainder},
      {Shape::Shuffled, Values::Mixed, ChildOrder::Name, BranchValues::Ignore},
      {Shape::Shuffled, Values::Mixed, ChildOrder::Change, BranchValues::Remainder},
      {Shape::Shuffled, Values::Totals, ChildOrder::Size, BranchValues::Total},
      {Shape::Shuffled, Values::Totals, ChildOrder::Change, BranchValues::Total},
      {Shape::Shuffled, Values::Totals, ChildOrder::Input, BranchValues::Total, true},
      // Folding and grouping after the parallel steps.
      {Shape::Random, Values::Mixed, ChildOrder::Size, BranchValues::Remainder, false, 6},
      {Shape::Shuffled, Values::Totals, ChildOrder::Size, BranchValues::Total, false, MAX, 0.5},
      {Shape::Star, Values::Mixed, ChildOrder::Size, BranchValues::Remainder, false, MAX, 0.01},
      // A level of one node after another, and wide levels.
      {Shape::Chain, Values::Mixed, ChildOrder::Size, BranchValues::Remainder},
      {Shape::Chain, Values::Totals, ChildOrder::Input, BranchValues::Total},
      {Shape::Star, Values::Mixed, ChildOrder::Input, BranchValues::Remainder},
      {Shape::Star, Values::Totals, ChildOrder::Name, BranchValues::Total},
      {Shape::Levelled, Values::Mixed, ChildOrder::Size, BranchValues::Remainder},
      {Shape::Levelled, Values::Totals, ChildOrder::Size, BranchValues::Total},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(shapeName(c.shape)) + ", values " + std::to_string(int(c.values)) +
                 ", order " + std::to_string(int(c.order)) + ", branch " +
                 std::to_string(int(c.branch)) + (c.equal ? ", equal" : "") + ", depth " +
                 std::to_string(c.maxDepth) + ", group " + std::to_string(c.groupBelow));
    const TreeData tree = makeTree(c.shape, c.values, 200000, 7);
    ShapeOptions options;
    options.order = c.order;
    options.branchValues = c.branch;
    options.equalWeights = c.equal;
    options.maxDepth = c.maxDepth;
    options.groupBelowDegrees = c.groupBelow;
    ShapedTree one, many;
    std::string oneError, manyError;
    ASSERT_TRUE(shapeTree(tree, options, one, oneError, ONE_THREAD)) << oneError;
    ASSERT_TRUE(shapeTree(tree, options, many, manyError, SMALL_PARTS)) << manyError;
    expectSameShapedTree(one, many);
    // Taking the names over changes nothing either.
    TreeData taken = tree;
    ShapedTree moved;
    ASSERT_TRUE(shapeTreeTakingNames(taken, options, moved, manyError, SMALL_PARTS));
    expectSameShapedTree(one, moved);
    TreeData whole = tree;
    ShapedTree over;
    ASSERT_TRUE(shapeTreeTakingOver(whole, options, over, manyError, SMALL_PARTS));
    expectSameShapedTree(one, over);
  }
}

// Parents before their children take a shorter way than the walk from the
// root, which must come to the same tree: every leaf at or above the minimum
// (no reported weight differs), some below it (those above them differ), all
// of weight 1; names taken over from an array with room to spare or none.
TEST(ShapingOnThreads, ParentsFirstShapeAsTheWalkFromTheRoot) {
  enum class Leaves { SomeRaised, NoneRaised, Equal };
  struct InOrderCase {
    Values values;
    Leaves leaves;
    ChildOrder order;
    BranchValues branch;
    bool roomForNames;
    Shape shape = Shape::Random;
  };
  const InOrderCase cases[] = {
      {Values::Mixed, Leaves::SomeRaised, ChildOrder::Input, BranchValues::Remainder, false},
      {Values::Mixed, Leaves::SomeRaised, ChildOrder::Change, BranchValues::Remainder, true},
      {Values::Mixed, Leaves::NoneRaised, ChildOrder::Input, BranchValues::Remainder, false},
      {Values::Mixed, Leaves::NoneRaised, ChildOrder::Size, BranchValues::Remainder, true},
      {Values::Mixed, Leaves::NoneRaised, ChildOrder::Change, BranchValues::Ignore, false},
      {Values::LeavesOnly, Leaves::SomeRaised, ChildOrder::Size, BranchValues::Ignore, false},
      {Values::LeavesOnly, Leaves::NoneRaised, ChildOrder::Name, BranchValues::Remainder, true},
      {Values::Mixed, Leaves::Equal, ChildOrder::Size, BranchValues::Remainder, false},
      // Totals: fillers for what the children leave, numbered as the walk
      // meets them; nodes whose children lie in later parts.
      {Values::Totals, Leaves::SomeRaised, ChildOrder::Size, BranchValues::Total, false},
      {Values::Totals, Leaves::SomeRaised, ChildOrder::Size, BranchValues::Total, true,
       Shape::Listing},
      {Values::Totals, Leaves::SomeRaised, ChildOrder::Input, BranchValues::Total, false,
       Shape::Listing},
      {Values::Totals, Leaves::SomeRaised, ChildOrder::Change, BranchValues::Total, false,
       Shape::Listing},
      {Values::Totals, Leaves::SomeRaised, ChildOrder::Name, BranchValues::Total, false,
       Shape::Chain},
      {Values::Totals, Leaves::SomeRaised, ChildOrder::Size, BranchValues::Total, true,
       Shape::Star},
      {Values::Totals, Leaves::SomeRaised, ChildOrder::Size, BranchValues::Total, false,
       Shape::Levelled},
  };
  for (const InOrderCase& c : cases) {
    SCOPED_TRACE(std::string(shapeName(c.shape)) + ", values " + std::to_string(int(c.values)) +
                 ", leaves " + std::to_string(int(c.leaves)) + ", order " +
                 std::to_string(int(c.order)) + ", branch " + std::to_string(int(c.branch)) +
                 (c.roomForNames ? ", room" : ""));
    TreeData tree = makeTree(c.shape, c.values, 100000, 11);
    if (c.leaves == Leaves::NoneRaised) {
      for (double& w : tree.weights)
        if (!(w >= MIN_LEAF_WEIGHT)) w = 0.5;
    }
    ShapeOptions options;
    options.order = c.order;
    options.branchValues = c.branch;
    options.equalWeights = c.leaves == Leaves::Equal;
    ShapeOptions walked = options;
    // A depth no node reaches: nothing folds, but the walk is taken.
    walked.maxDepth = std::numeric_limits<std::uint32_t>::max() - 1;
    ShapedTree expected;
    std::string error;
    ASSERT_TRUE(shapeTree(tree, walked, expected, error, ONE_THREAD)) << error;
    if (c.leaves == Leaves::SomeRaised) {
      const auto differing =
          std::count_if(expected.reportedWeight.begin(), expected.reportedWeight.end(),
                        [](double w) { return !std::isnan(w); });
      ASSERT_GT(differing, 0);
      ASSERT_LT(static_cast<std::size_t>(differing), expected.size());
    }
    for (std::size_t perThread : {ONE_THREAD, SMALL_PARTS}) {
      SCOPED_TRACE(perThread == ONE_THREAD ? "one thread" : "several");
      ShapedTree shaped;
      ASSERT_TRUE(shapeTree(tree, options, shaped, error, perThread)) << error;
      expectSameShapedTree(expected, shaped);
      TreeData taken = tree;
      if (c.roomForNames) taken.names.reserve(2 * taken.names.size());
      ShapedTree moved;
      ASSERT_TRUE(shapeTreeTakingNames(taken, options, moved, error, perThread)) << error;
      expectSameShapedTree(expected, moved);
      // Taking over the parents, values and lines too leaves the rest.
      TreeData whole = tree;
      ShapedTree over;
      ASSERT_TRUE(shapeTreeTakingOver(whole, options, over, error, perThread)) << error;
      expectSameShapedTree(expected, over);
      EXPECT_TRUE(whole.names.empty());
      EXPECT_TRUE(sameBits(whole.oldTotals, tree.oldTotals));
    }
  }
}

// With totals that their children exceed at several depths, the error names
// the node a single thread meets first: the deepest level's last in the walk.
TEST(ShapingOnThreads, NamesTheSameNodeWhoseChildrenExceedItsTotal) {
  for (Shape shape :
       {Shape::Random, Shape::Shuffled, Shape::Levelled, Shape::Star, Shape::Listing}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(shapeName(shape)) + ", seed " + std::to_string(seed));
      TreeData tree = makeTree(shape, Values::Totals, 100000, seed);
      // A few inner totals made too small, here and there.
      std::mt19937 random(seed);
      std::vector<std::uint32_t> inner;
      for (std::uint32_t p : tree.parent)
        if (p != NONE) inner.push_back(p);
      for (int k = 0; k < 30; ++k) {
        const std::uint32_t i = inner[random() % inner.size()];
        if (!std::isnan(tree.weights[i]) && tree.weights[i] > 1) tree.weights[i] *= 0.1;
      }
      ShapeOptions options;
      options.branchValues = BranchValues::Total;
      options.order = ChildOrder::Size;
      ShapedTree one, many;
      std::string oneError, manyError;
      const bool oneShaped = shapeTree(tree, options, one, oneError, ONE_THREAD);
      const bool manyShaped = shapeTree(tree, options, many, manyError, SMALL_PARTS);
      EXPECT_FALSE(oneShaped);
      EXPECT_EQ(manyShaped, oneShaped);
      EXPECT_EQ(manyError, oneError);
      // Nothing is taken over before the tree is known to be shaped.
      TreeData whole = tree;
      ShapedTree over;
      std::string overError;
      EXPECT_FALSE(shapeTreeTakingOver(whole, options, over, overError, SMALL_PARTS));
      EXPECT_EQ(overError, oneError);
    }
  }
}

}  // namespace
}  // namespace hv
