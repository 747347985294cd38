// Two trees matched by paths of names on several threads give what one
// thread gives: the same old totals, the same nodes of the old tree appended
// in the same order, the same note on the first siblings of one name.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixtures/RandomTrees.h"
#include "shape/TreeComparison.h"

namespace hv {
namespace {

// The same tree at a later time: names drawn from a few, so that siblings
// share names, one node in seven renamed (its subtree gone, a new one in
// its place), and other weights.
TreeData later(TreeData tree, unsigned seed) {
  std::mt19937 random(seed);
  for (std::uint32_t i = 1; i < tree.size(); ++i) {
    const unsigned draw = std::uniform_int_distribution<unsigned>(0, 6)(random);
    tree.names[i] = (draw == 0 ? "renamed " : "n") + std::to_string(i % 13);
    tree.weights[i] = std::uniform_real_distribution<double>(0, 10)(random);
  }
  return tree;
}

TEST(TreeComparison, StretchesOnThreadsMatchAsOneThreadDoes) {
  for (std::uint32_t n : {1u, 2u, 50u, 5000u, 40000u}) {
    TreeData before = later(test::randomTree(n), 3);
    const TreeData now = later(test::randomTree(n), 4);
    const std::vector<double> totals = reportedTotals(before, BranchValues::Ignore, false);
    const ComparedTrees one = compareTrees(now, before, totals, SIZE_MAX);
    for (std::size_t perThread : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
      SCOPED_TRACE("n " + std::to_string(n) + ", pairs per thread " + std::to_string(perThread));
      const ComparedTrees many = compareTrees(now, before, totals, perThread);
      EXPECT_EQ(many.tree.parent, one.tree.parent);
      EXPECT_EQ(many.tree.names, one.tree.names);
      EXPECT_EQ(many.tree.oldTotals, one.tree.oldTotals);
      EXPECT_EQ(many.tree.onlyOldFrom, one.tree.onlyOldFrom);
      EXPECT_EQ(many.notes, one.notes);
    }
    if (n >= 5000) {
      EXPECT_GT(one.tree.size(), now.size());
      EXPECT_EQ(one.notes.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace hv
