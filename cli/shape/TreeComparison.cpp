/*
 * Compares two trees by matching nodes by name, level by level from the roots, and merges them
 * into one. The new tree's nodes keep their indices and receive the total of their old partner;
 * subtrees found only in the old tree are appended behind them. reportedTotals computes subtree
 * weights in the form compareTrees expects for the old tree, one entry per node, so it has to run
 * first. Both functions walk down through Children, since the trees themselves store only parent
 * links.
 */
#include "shape/TreeComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/Threads.h"
#include "read/ReaderSupport.h"

namespace hv {

namespace {

constexpr std::uint32_t NONE = TreeData::NO_PARENT;

/// Children of each node in input order: child[begin[p] .. begin[p+1]).
struct Children {
  // For the parents {NONE, 0, 0, 1}, `begin` is {0, 2, 3, 3, 3} and `child` is {1, 2, 3}: node 0
  // has children 1 and 2, node 1 has child 3. The extra last entry lets the last node be read like
  // the others.
  std::vector<std::uint32_t> begin, child;
  explicit Children(const TreeData& tree) : begin(tree.size() + 1, 0) {
    const std::size_t n = tree.size();
    // Counts go one place to the right, so that the running sum turns them into start positions.
    // Roots fail the test and are in no list.
    for (std::uint32_t p : tree.parent)
      if (p < n) ++begin[p + 1];
    for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
    child.resize(begin[n]);
    // A write position for each parent, kept apart so that `begin` stays intact; filling by rising
    // index keeps siblings in input order.
    std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i)
      if (tree.parent[i] < n) child[next[tree.parent[i]]++] = i;
  }
  bool leaf(std::uint32_t k) const { return begin[k] == begin[k + 1]; }
};

// Takes the root with the lowest index; an empty tree gives NONE.
std::uint32_t rootOf(const TreeData& tree) {
  for (std::uint32_t i = 0; i < tree.size(); ++i)
    if (tree.parent[i] == NONE) return i;
  return NONE;
}

/// The names from the root down to `k`, joined by "/".
std::string pathOf(const TreeData& tree, std::uint32_t k) {
  std::vector<std::uint32_t> up;
  for (std::uint32_t v = k; v != NONE; v = tree.parent[v]) up.push_back(v);
  std::string path;
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += tree.names[*it];
  }
  return path;
}

/// The children of `p`, sorted by name, siblings of one name in input order.
void sortedChildren(const TreeData& tree, const Children& c, std::uint32_t p,
                    std::vector<std::uint32_t>& out) {
  out.assign(c.child.begin() + c.begin[p], c.child.begin() + c.begin[p + 1]);
  // Stability matters: siblings of one name must stay in input order, because compareTrees pairs
  // them first with first, second with second.
  std::stable_sort(out.begin(), out.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return tree.names[a] < tree.names[b]; });
}

/// The first two siblings of one name in `sorted`, as its first index; NONE if none.
std::uint32_t firstCollision(const TreeData& tree, const std::vector<std::uint32_t>& sorted) {
  // Sorting has made equal names neighbours, so one pass finds them. The index returned is the
  // later of the two; both have the same path, which is all the note prints.
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (tree.names[sorted[i]] == tree.names[sorted[i - 1]]) return sorted[i];
  return NONE;
}

}  // namespace

// An inner node of value 10 over leaves 3 and 4 gets 10 under Total, 17 under Remainder and 2 with
// equal weights. Without a value of its own it gets the sum of its children, here 7.
std::vector<double> reportedTotals(const TreeData& tree, BranchValues values, bool equalWeights) {
  const Children c(tree);
  std::vector<std::uint32_t> order;
  order.reserve(tree.size());
  for (std::uint32_t i = 0; i < tree.size(); ++i)
    if (tree.parent[i] == NONE) order.push_back(i);
  // `order` is its own queue and grows during the loop, hence the index: an iterator would not
  // survive the insert. Parents end up before their children.
  for (std::size_t q = 0; q < order.size(); ++q) {
    const std::uint32_t p = order[q];
    order.insert(order.end(), c.child.begin() + c.begin[p], c.child.begin() + c.begin[p + 1]);
  }
  std::vector<double> total(tree.size(), 0);
  // Going backwards finishes the children before their parent, without recursion that a deep tree
  // could take too far.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::uint32_t k = *it;
    const double own = k < tree.weights.size() ? tree.weights[k] : NAN;
    if (c.leaf(k)) {
      total[k] = equalWeights ? 1.0 : (std::isnan(own) ? 0.0 : own);
    } else if (!equalWeights && !std::isnan(own)) {
      // total[k] already holds the children's sum here: Total replaces it, Remainder adds to it.
      if (values == BranchValues::Total) total[k] = own;
      if (values == BranchValues::Remainder) total[k] += own;
    }
    if (tree.parent[k] != NONE) total[tree.parent[k]] += total[k];
  }
  return total;
}

ComparedTrees compareTrees(TreeData now, const TreeData& before,
                           const std::vector<double>& beforeTotals, std::size_t pairsPerThread) {
  ComparedTrees out;
  const std::uint32_t newRoot = rootOf(now), oldRoot = rootOf(before);
  // Nodes found only in the new tree are not matched below and keep this 0. The full size is set
  // now because the threads write into the vector.
  now.oldTotals.assign(now.size(), 0.0);
  if (newRoot == NONE || oldRoot == NONE) {
    out.tree = std::move(now);
    return out;
  }
  if (now.names[newRoot] != before.names[oldRoot]) {
    out.notes.push_back("the roots are named differently (" + before.names[oldRoot] + " in " +
                        before.source + ", " + now.names[newRoot] + " in " + now.source +
                        "); they are compared as the roots");
  }
  const Children newChildren(now), oldChildren(before);
  // Pairs of matched nodes, level by level from the roots, and the old
  // nodes that have no match, under the new node their parent matched. The
  // pairs of a level are matched in stretches on several threads; joined in
  // order, the lists are those of one walk through the pairs in turn.
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  // Each thread fills its own stretch, so the lists need no lock.
  struct Stretch {
    std::vector<Pair> next, gone;
    const TreeData* collisionIn = nullptr;  // the first two siblings of one name met
    std::uint32_t collision = NONE;
  };
  std::vector<Pair> level{{newRoot, oldRoot}}, gone;
  auto match = [&](const Pair* first, const Pair* last, Stretch& out) {
    std::vector<std::uint32_t> a, b;
    auto collide = [&](const TreeData& tree, std::uint32_t k) {
      if (out.collision != NONE || k == NONE) return;
      out.collisionIn = &tree;
      out.collision = k;
    };
    for (const Pair* pair = first; pair != last; ++pair) {
      const auto [n, o] = *pair;
      // A new node occurs in at most one pair, so no two threads write the same element.
      now.oldTotals[n] = beforeTotals[o];
      sortedChildren(now, newChildren, n, a);
      sortedChildren(before, oldChildren, o, b);
      collide(now, firstCollision(now, a));
      collide(before, firstCollision(before, b));
      std::size_t i = 0, j = 0;
      // Merges two sorted lists. New {a, b} against old {b, c} skips a, pairs b with b and records
      // c as gone. With new {x, x} against old {x}, the first x is paired and the second counts as
      // new.
      while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && now.names[a[i]] < before.names[b[j]])) {
          ++i;  // only in the new tree
        } else if (i == a.size() || before.names[b[j]] < now.names[a[i]]) {
          out.gone.emplace_back(n, b[j++]);
        } else {
          out.next.emplace_back(a[i++], b[j++]);
        }
      }
    }
  };
  const TreeData* collisionIn = nullptr;
  std::uint32_t collision = NONE;
  std::vector<Stretch> stretches;
  while (!level.empty()) {
    const unsigned threads = threadsFor(level.size(), pairsPerThread);
    stretches.assign(threads, Stretch{});
    onThreads(threads, [&](unsigned t) {
      // Multiplying before dividing leaves no pair out: 10 pairs on 3 threads split at 0, 3, 6 and
      // 10.
      match(level.data() + level.size() * t / threads,
            level.data() + level.size() * (t + 1) / threads, stretches[t]);
    });
    // The stretches were read through pointers into `level`, so it may be refilled only after the
    // threads are done.
    level.clear();
    for (Stretch& part : stretches) {
      level.insert(level.end(), part.next.begin(), part.next.end());
      gone.insert(gone.end(), part.gone.begin(), part.gone.end());
      // Stretches are visited in order and the first collision wins, so the note does not depend
      // on the number of threads.
      if (collision == NONE && part.collision != NONE) {
        collisionIn = part.collisionIn;
        collision = part.collision;
      }
    }
  }
  if (collision != NONE) {
    out.notes.push_back(collisionIn->source + ": two siblings are named " +
                        pathOf(*collisionIn, collision) +
                        "; siblings of one name are compared in their order");
  }
  // What only the old tree has, subtree by subtree, after the new tree's nodes.
  now.onlyOldFrom = static_cast<std::uint32_t>(now.size());
  // Noted before anything is appended: columns in use must grow with the nodes, while empty ones
  // stay empty.
  const bool ids = !now.ids.empty(), lines = !now.lines.empty(), column = !now.column.empty();
  for (std::size_t q = 0; q < gone.size(); ++q) {
    // Copied, not referenced, because emplace_back below may move the elements of `gone`. Children
    // join the queue under k, the index their parent has just received, so each parent is appended
    // before its children.
    const auto [parent, o] = gone[q];
    const std::uint32_t k = static_cast<std::uint32_t>(now.size());
    now.parent.push_back(parent);
    now.names.push_back(before.names[o]);
    // NAN says the node has no weight in the new tree; its old one goes into `oldTotals`.
    now.weights.push_back(NAN);
    if (lines) now.lines.push_back(0);
    if (ids) now.ids.emplace_back();
    if (column) now.column.emplace_back();
    now.oldTotals.push_back(beforeTotals[o]);
    for (std::uint32_t x = oldChildren.begin[o]; x < oldChildren.begin[o + 1]; ++x)
      gone.emplace_back(k, oldChildren.child[x]);
  }
  out.tree = std::move(now);
  return out;
}

}  // namespace hv
