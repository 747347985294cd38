// Each node's sector: children tile their parent's angle in order, in
// proportion to their weights, neighbours sharing their boundary exactly, on
// the next ring of the schedule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "rules/LayoutRules.h"
#include "rules/NodeSectors.h"
#include "rules/RingSchedule.h"

namespace {

using halvane::NodeSector;

// A random tree by places: each place's children follow consecutively,
// parents before children; weights are subtree sums of leaf weights of many
// magnitudes, raised to the smallest leaf weight as the layout does.
struct PlaceTree {
  std::vector<unsigned int> firstChild;
  std::vector<double> weight;
  std::vector<unsigned int> depth;
};

PlaceTree randomPlaceTree(unsigned int n, unsigned int seed) {
  std::mt19937 random(seed);
  PlaceTree t;
  t.firstChild.assign(n + 1, n);
  t.depth.assign(n, 0);
  // Breadth first: place p gets up to four children while places remain, at
  // least one when it is the last place that could have any.
  unsigned int next = 1;
  for (unsigned int p = 0; p < n; ++p) {
    t.firstChild[p] = next;
    unsigned int k = std::uniform_int_distribution<unsigned int>(0, 4)(random);
    if (next == p + 1 && k == 0) k = 1;
    k = std::min(k, n - next);
    for (unsigned int i = 0; i < k; ++i) t.depth[next + i] = t.depth[p] + 1;
    next += k;
  }
  t.weight.assign(n, 0);
  for (unsigned int p = n; p-- > 0;) {
    if (t.firstChild[p] == t.firstChild[p + 1]) {
      const double w = std::pow(10.0, std::uniform_real_distribution<double>(-8, 6)(random));
      t.weight[p] = w >= halvane::MIN_LEAF_WEIGHT ? w : halvane::MIN_LEAF_WEIGHT;
      continue;
    }
    double sum = 0;
    for (unsigned int c = t.firstChild[p]; c < t.firstChild[p + 1]; ++c) sum += t.weight[c];
    t.weight[p] = sum;
  }
  return t;
}

TEST(NodeSectors, ChildrenTileTheirParentOnTheNextRing) {
  for (bool equalSurface : {true, false}) {
    const PlaceTree t = randomPlaceTree(5000, equalSurface ? 3 : 4);
    const std::vector<NodeSector> s =
        halvane::placeSectors(t.firstChild, t.weight, halvane::rootSector(10), equalSurface, 10, 1);
    const std::vector<halvane::Ring> rings = halvane::ringSchedule(64, equalSurface, 10, 1);
    EXPECT_EQ(s[0].alpha1, halvane::FULL_TURN_START);
    EXPECT_EQ(s[0].alpha2, halvane::FULL_TURN_END);
    EXPECT_EQ(s[0].radius, halvane::FIRST_RING_RADIUS);
    for (unsigned int p = 0; p < t.weight.size(); ++p) {
      SCOPED_TRACE(p);
      ASSERT_LT(t.depth[p], rings.size());
      EXPECT_EQ(s[p].radius, rings[t.depth[p]].radius);
      EXPECT_EQ(s[p].radiusIncr, rings[t.depth[p]].radiusIncr);
      const unsigned int first = t.firstChild[p], end = t.firstChild[p + 1];
      if (first == end) continue;
      const double span = s[p].alpha2 - s[p].alpha1;
      EXPECT_EQ(s[first].alpha1, s[p].alpha1);
      for (unsigned int c = first; c < end; ++c) {
        EXPECT_LE(s[c].alpha1, s[c].alpha2);
        if (c > first) {
          EXPECT_EQ(s[c].alpha1, s[c - 1].alpha2);
        }
        EXPECT_NEAR(s[c].alpha2 - s[c].alpha1, span * (t.weight[c] / t.weight[p]),
                    1e-12 * std::fabs(span) + 1e-15);
      }
      EXPECT_NEAR(s[end - 1].alpha2, s[p].alpha2, 1e-13);
    }
  }
}

TEST(NodeSectors, ShareStepIsThePlacesOwn) {
  // The step that the depth-first layout takes node by node gives the same
  // doubles as the breadth-first table.
  const PlaceTree t = randomPlaceTree(2000, 9);
  const std::vector<NodeSector> table =
      halvane::placeSectors(t.firstChild, t.weight, halvane::rootSector(7), true, 7, 0.5);
  for (unsigned int p = 0; p < t.weight.size(); ++p) {
    const unsigned int first = t.firstChild[p];
    halvane::shareSector(
        table[p], t.weight[p], t.firstChild[p + 1] - first, true, 7, 0.5,
        [&](std::size_t i) { return t.weight[first + i]; },
        [&](std::size_t i, const NodeSector& s) {
          const NodeSector& e = table[first + i];
          EXPECT_EQ(s.alpha1, e.alpha1);
          EXPECT_EQ(s.alpha2, e.alpha2);
          EXPECT_EQ(s.radius, e.radius);
          EXPECT_EQ(s.radiusIncr, e.radiusIncr);
        });
  }
}

TEST(NodeSectors, AnOnlyChildKeepsItsParentsAngle) {
  const std::vector<unsigned int> firstChild{1, 2, 3, 3};
  const std::vector<double> weight{2.5, 2.5, 2.5};
  const std::vector<NodeSector> s =
      halvane::placeSectors(firstChild, weight, halvane::rootSector(10), false, 10, 1);
  for (const NodeSector& n : s) {
    EXPECT_EQ(n.alpha1, halvane::FULL_TURN_START);
    EXPECT_EQ(n.alpha2, halvane::FULL_TURN_END);
  }
  EXPECT_EQ(s[2].radius, 32.0);
}

}  // namespace
