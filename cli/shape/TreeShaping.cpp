#include "shape/TreeShaping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <sys/mman.h>

#include "base/Pages.h"
#include "base/Threads.h"

namespace hv {

namespace {

constexpr std::uint32_t NONE = ShapedTree::NO_PARENT;

/// Empties `v` and gives it room for `count` elements, without copying what
/// it held.
template <typename T>
void makeRoom(std::vector<T>& v, std::size_t count) {
  v = std::vector<T>();
  v.reserve(count);
}

/// `v` made afresh of `count` copies of `value` (see makeRoom), in large
/// pages where it is large.
template <typename T>
void fresh(std::vector<T>& v, std::size_t count, const T& value = T()) {
  makeRoom(v, count);
  askForHugePages(v.data(), count * sizeof(T));
  v.resize(count, value);
}

/// Runs each of `jobs` once, at the same time on up to `threads` threads:
/// the making of large arrays, whose first writes cost the kernel's work on
/// each page, on the threads rather than one after another.
void atOnce(unsigned threads, const std::vector<std::function<void()>>& jobs) {
  const auto count = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size()));
  onThreads(count, [&](unsigned t) {
    for (std::size_t k = t; k < jobs.size(); k += std::max(1u, count)) jobs[k]();
  });
}

/// Replaces every value of `v` with the sum of it and those before it, in
/// parts on `threads` threads.
void addUpInParts(std::vector<std::uint32_t>& v, unsigned threads) {
  std::vector<std::uint32_t> before(threads + 1, 0);
  if (threads > 1) {
    inParts(v.size(), threads, [&](std::size_t first, std::size_t last, unsigned t) {
      std::uint32_t sum = 0;
      for (std::size_t i = first; i < last; ++i) sum += v[i];
      before[t + 1] = sum;
    });
    for (unsigned t = 0; t < threads; ++t) before[t + 1] += before[t];
  }
  inParts(v.size(), threads, [&](std::size_t first, std::size_t last, unsigned t) {
    std::uint32_t sum = before[t];
    for (std::size_t i = first; i < last; ++i) v[i] = sum += v[i];
  });
}

/// Parents split among `threads` threads by the children they have: thread t
/// takes the parents from result[t] to result[t + 1], whose lists start at
/// begin[p + offset], a list of nodes-many parents.
std::vector<std::uint32_t> parentsByChildren(const std::vector<std::uint32_t>& begin,
                                             std::size_t offset, std::uint32_t nodes,
                                             unsigned threads) {
  std::vector<std::uint32_t> owned(threads + 1, nodes);
  const auto first = begin.begin() + static_cast<std::ptrdiff_t>(offset);
  const std::uint64_t total = begin[nodes + offset];
  for (unsigned t = 0; t < threads; ++t) {
    owned[t] = static_cast<std::uint32_t>(
        std::lower_bound(first, first + nodes, total * t / threads) - first);
  }
  return owned;
}

/// The nodes below a root a level at a time: the order of a walk from the
/// root that takes every node of a level before the next level, children in
/// their lists' order.
struct Levels {
  std::vector<std::uint32_t> order;
  std::vector<std::size_t> begin;  // where each level starts in `order`, its end last

  /// Runs `visit(k)` for every place k in `order`, the deepest level
  /// first: in parts of `perThread` nodes of a level at least, on several
  /// threads, a level once the one below it is done.
  template <typename Visit>
  void upwards(std::size_t perThread, const Visit& visit) const {
    for (std::size_t l = begin.size() - 1; l-- > 0;) {
      const std::size_t from = begin[l], count = begin[l + 1] - from;
      inParts(count, threadsFor(count, perThread),
              [&](std::size_t first, std::size_t last, unsigned) {
                for (std::size_t k = from + first; k < from + last; ++k) visit(k);
              });
    }
  }
};

/// The levels of the tree below `root`, children of node p listed at
/// child[begin[p] .. begin[p + 1]); a level's parts of `perThread` nodes at
/// least on several threads.
Levels levelsFrom(std::uint32_t root, const std::vector<std::uint32_t>& begin,
                  const std::vector<std::uint32_t>& child, std::uint32_t nodes,
                  std::size_t perThread) {
  Levels levels;
  std::vector<std::uint32_t>& order = levels.order;
  fresh(order, nodes);
  order[0] = root;
  levels.begin = {0, 1};
  std::size_t from = 0, end = 1;
  while (from < end) {
    const std::size_t count = end - from;
    const unsigned threads = threadsFor(count, perThread);
    std::vector<std::size_t> at(threads + 1, end);
    if (threads > 1) {
      inParts(count, threads, [&](std::size_t first, std::size_t last, unsigned t) {
        std::size_t below = 0;
        for (std::size_t k = from + first; k < from + last; ++k)
          below += begin[order[k] + 1] - begin[order[k]];
        at[t + 1] = below;
      });
      for (unsigned t = 0; t < threads; ++t) at[t + 1] += at[t];
    }
    std::size_t reached = end;  // the end of the next level, as the last part finds it
    inParts(count, threads, [&](std::size_t first, std::size_t last, unsigned t) {
      std::size_t w = at[t];
      for (std::size_t k = from + first; k < from + last; ++k) {
        const std::uint32_t p = order[k];
        std::copy(child.begin() + begin[p], child.begin() + begin[p + 1], order.begin() + w);
        w += begin[p + 1] - begin[p];
      }
      if (t + 1 == threads) reached = w;
    });
    from = end;
    end = reached;
    if (end > from) levels.begin.push_back(end);
  }
  order.resize(end);
  return levels;
}

/// The names of the shaped tree in `to`: the input's (taken over from
/// `names` when given, else copied), then `fillers` fillers.
void takeNames(const TreeData& tree, std::vector<std::string>* names, std::uint32_t inputNodes,
               std::uint32_t fillers, std::vector<std::string>& to) {
  if (names != nullptr) {
    to = std::move(*names);
  } else {
    to = tree.names;
  }
  to.resize(inputNodes);
  if (fillers > 0) {
    to.reserve(std::size_t{inputNodes} + fillers);
    to.resize(std::size_t{inputNodes} + fillers, std::string(OWN_PART_NAME));
  }
}

/// The fewest threads worth sharing a pass of writes to random places: below
/// it one thread, asking the memory ahead, does better.
constexpr unsigned SCATTERING_THREADS = 4;

/// Children lists in the order of the input, as offsets into one array; on
/// `threads` threads, each placing the children of its own parents.
void listChildren(const std::vector<std::uint32_t>& parent, std::vector<std::uint32_t>& begin,
                  std::vector<std::uint32_t>& child, unsigned threads = 1) {
  const std::size_t n = parent.size();
  if (threads < SCATTERING_THREADS) {
    begin.assign(n + 1, 0);
    for (std::uint32_t p : parent) {
      if (p < n) ++begin[p + 1];
    }
    for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
    child.assign(begin[n], 0);
    std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (parent[i] < n) child[next[parent[i]]++] = i;
    }
    return;
  }
  fresh(begin, n + 1);
  inParts(n, threads, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const std::uint32_t p = parent[i];
      if (p < n) __atomic_fetch_add(&begin[std::size_t{p} + 1], 1u, __ATOMIC_RELAXED);
    }
  });
  addUpInParts(begin, threads);
  fresh(child, begin[n]);
  const auto nodes = static_cast<std::uint32_t>(n);
  const std::vector<std::uint32_t> owned = parentsByChildren(begin, 0, nodes, threads);
  std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t from = owned[t], span = owned[t + 1] - from;
    for (std::uint32_t i = 0; span > 0 && i < nodes; ++i) {
      const std::uint32_t p = parent[i];
      if (p - from < span) child[next[p]++] = i;
    }
  });
}

/// The parents are in no order: each loop over them asks the memory for what
/// it will touch this many nodes ahead.
constexpr std::uint32_t AHEAD = 16;

/// Counts the children of each of the first `nodes` nodes of a tree whose
/// parents come first, node p's at count[p + 2], where placeChildren wants
/// them; `count` made afresh of nodes + 2 entries with room for `room`.
void countChildren(const std::vector<std::uint32_t>& parent, std::uint32_t nodes, std::size_t room,
                   std::vector<std::uint32_t>& count, unsigned threads) {
  makeRoom(count, room);
  askForHugePages(count.data(), (std::size_t{nodes} + 2) * sizeof(std::uint32_t));
  count.assign(std::size_t{nodes} + 2, 0);
  if (threads < SCATTERING_THREADS) {
    for (std::uint32_t i = 0; i < nodes; ++i) {
      if (i + AHEAD < nodes && parent[i + AHEAD] != NONE)
        __builtin_prefetch(&count[std::size_t{parent[i + AHEAD]} + 2], 1);
      const std::uint32_t p = parent[i];
      if (p != NONE) ++count[std::size_t{p} + 2];
    }
  } else {
    inParts(nodes, threads, [&](std::size_t first, std::size_t last, unsigned) {
      for (std::size_t i = first; i < last; ++i) {
        const std::uint32_t p = parent[i];
        if (p != NONE) __atomic_fetch_add(&count[std::size_t{p} + 2], 1u, __ATOMIC_RELAXED);
      }
    });
  }
}

/// placeChildren once the counts are added up (begin[p + 2] the end of the
/// list of p) and `child` has room for them all.
void placeCounted(const std::vector<std::uint32_t>& parent, std::uint32_t n,
                  std::vector<std::uint32_t>& begin, std::vector<std::uint32_t>& child,
                  unsigned threads) {
  if (threads < SCATTERING_THREADS) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i + 2 * AHEAD < n && parent[i + 2 * AHEAD] != NONE)
        __builtin_prefetch(&begin[std::size_t{parent[i + 2 * AHEAD]} + 1], 1);
      if (i + AHEAD < n && parent[i + AHEAD] != NONE)
        __builtin_prefetch(&child[begin[std::size_t{parent[i + AHEAD]} + 1]], 1);
      const std::uint32_t p = parent[i];
      if (p != NONE) child[begin[std::size_t{p} + 1]++] = i;
    }
  } else {
    // Each thread places the children of its own parents, found by a look
    // at every node after the first of them: in the order of their numbers.
    const std::vector<std::uint32_t> owned = parentsByChildren(begin, 1, n, threads);
    onThreads(threads, [&](unsigned t) {
      const std::uint32_t from = owned[t], span = owned[t + 1] - owned[t];
      for (std::uint32_t i = from + 1; span > 0 && i < n; ++i) {
        const std::uint32_t p = parent[i];
        if (p - from < span) child[begin[std::size_t{p} + 1]++] = i;
      }
    });
  }
  begin.pop_back();
}

/// Lists the children of the `n` nodes of a tree whose parents come first,
/// counted at begin[p + 2] (countChildren; n + 2 entries), in the order of
/// their numbers as offsets into `child`: each child placed at its parent's
/// cursor begin[p + 1], which ends where the list of p + 1 begins. `begin`
/// is left with the n + 1 starts of the lists.
void placeChildren(const std::vector<std::uint32_t>& parent, std::uint32_t n,
                   std::vector<std::uint32_t>& begin, std::vector<std::uint32_t>& child,
                   unsigned threads) {
  addUpInParts(begin, threads);
  fresh(child, begin[n + 1]);
  placeCounted(parent, n, begin, child, threads);
}

/// sortSiblings for the parents from `firstParent` to `lastParent`.
template <typename IsFiller, typename Weight, typename Change, typename Name>
void sortSiblingsOf(ChildOrder order, std::uint32_t firstParent, std::uint32_t lastParent,
                    const std::vector<std::uint32_t>& begin, std::vector<std::uint32_t>& child,
                    IsFiller isFiller, Weight weight, Change change, Name name) {
  auto byWeight = [&](std::uint32_t a, std::uint32_t b) {
    return weight(a) > weight(b) || (weight(a) == weight(b) && a < b);
  };
  for (std::uint32_t p = firstParent; p < lastParent; ++p) {
    auto first = child.begin() + begin[p], last = child.begin() + begin[p + 1];
    if (last - first < 2) continue;
    if (order == ChildOrder::Size) {
      std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
        if (isFiller(a) != isFiller(b)) return isFiller(b);
        return byWeight(a, b);
      });
    } else if (order == ChildOrder::Change) {
      // A change that is not a number (infinite weights) comes last.
      auto changeOf = [&](std::uint32_t i) {
        const double c = change(i);
        return std::isnan(c) ? -HUGE_VAL : c;
      };
      std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
        if (isFiller(a) != isFiller(b)) return isFiller(b);
        const double ca = changeOf(a), cb = changeOf(b);
        if (ca != cb) return ca > cb;
        return byWeight(a, b);
      });
    } else {
      std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
        if (isFiller(a) != isFiller(b)) return isFiller(b);
        int compared = name(a).compare(name(b));
        return compared < 0 || (compared == 0 && a < b);
      });
    }
  }
}

/// Sorts the children of every node, listed as offsets into one array
/// (`begin`, `child`), into their drawing order. They are listed in input
/// order, which is the order of their numbers: ties broken by number keep
/// it, without a stable sort's buffer. Fillers stay last: they are part of
/// the parent's own sector. `weight(i)` is node i's subtree weight as laid
/// out, `change(i)` its reported weight less the old one, `name(i)` its name.
/// The parents are shared among `threads` threads by their children.
template <typename IsFiller, typename Weight, typename Change, typename Name>
void sortSiblings(ChildOrder order, std::uint32_t nodes, const std::vector<std::uint32_t>& begin,
                  std::vector<std::uint32_t>& child, unsigned threads, IsFiller isFiller,
                  Weight weight, Change change, Name name) {
  if (order == ChildOrder::Input) return;
  const std::vector<std::uint32_t> owned = parentsByChildren(begin, 0, nodes, threads);
  onThreads(threads, [&](unsigned t) {
    sortSiblingsOf(order, owned[t], owned[t + 1], begin, child, isFiller, weight, change, name);
  });
}

/// Whether every node's parent comes before it in the input, as in a table
/// written top-down: the input's order is then an order from the root down.
bool parentsComeFirst(const std::vector<std::uint32_t>& parent) {
  // In blocks, each looked at without a branch: at the speed of the memory.
  // A root's NO_PARENT wraps to 0, below every number.
  constexpr std::uint32_t BLOCK = 4096;
  const auto n = static_cast<std::uint32_t>(parent.size());
  for (std::uint32_t from = 0; from < n; from += std::min(BLOCK, n - from)) {
    const std::uint32_t to = from + std::min(BLOCK, n - from);
    bool later = false;
    for (std::uint32_t i = from; i < to; ++i)
      later |= static_cast<std::uint32_t>(parent[i] + 1) > i;
    if (later) return false;
  }
  return true;
}

double rawWeight(const TreeData& tree, std::uint32_t i, bool equalWeights) {
  if (equalWeights) return 1;
  double w = i < tree.weights.size() ? tree.weights[i] : 0;
  return std::isnan(w) ? 0 : w;
}

}  // namespace

ShapedTree unshapedTree(const TreeData& tree, bool equalWeights) {
  ShapedTree out;
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  out.names = tree.names;
  out.names.resize(n);
  out.parent = tree.parent;
  out.leafWeight.resize(n);
  out.source.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    out.leafWeight[i] = rawWeight(tree, i, equalWeights);
    out.source[i] = i;
  }
  listChildren(out.parent, out.childBegin, out.child);
  // Without a root there is nothing to start a walk from: every node then
  // reaches the graph with all its links, so that the cycle is seen there.
  auto root = std::find(out.parent.begin(), out.parent.end(), NONE);
  out.root = static_cast<std::uint32_t>(root - out.parent.begin());
  if (root == out.parent.end()) out.root = NONE;
  return out;
}

bool hasInnerValues(const TreeData& tree) {
  // A node with children is some node's parent: the first child met whose
  // parent has a value tells, mostly within the first few nodes.
  const std::size_t n = std::min(tree.size(), tree.weights.size());
  for (std::uint32_t p : tree.parent)
    if (p < n && tree.weights[p] > 0) return true;
  return false;
}

std::vector<std::string> shapedIds(std::vector<std::string>&& ids, const ShapedTree& shaped) {
  std::vector<std::string> out;
  if (ids.empty()) return out;
  const std::size_t count = shaped.size();
  // Every node its own number, fillers after them: the ids as they are,
  // none for the fillers.
  bool same = count >= ids.size();
  for (std::size_t k = 0; same && k < count; ++k)
    same = shaped.source[k] == (k < ids.size() ? k : NONE);
  if (same) return std::move(ids);
  out.resize(count);
  // Each input node is the source of one shaped node at most.
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t i = shaped.source[k];
    if (i < ids.size()) out[k] = std::move(ids[i]);
  }
  ids = {};
  return out;
}

bool innerValuesAreTotals(const TreeData& tree) {
  const std::size_t n = tree.size();
  // Without a cycle every inner node is added up. With no value below 0,
  // one whose child has a value clearly above its own has children that add
  // up to more: the values are no totals, which a look at each node and its
  // parent tells.
  if (parentsComeFirst(tree.parent) &&
      std::none_of(tree.weights.begin(), tree.weights.end(), [](double w) { return w < 0; })) {
    for (std::size_t i = 0; i < n && i < tree.weights.size(); ++i) {
      const std::uint32_t p = tree.parent[i];
      if (p != NONE && p < tree.weights.size() && tree.weights[i] * (1 - 1e-6) > tree.weights[p])
        return false;
    }
  }
  std::vector<std::uint32_t> pending(n, 0);  // children not yet added up
  for (std::uint32_t p : tree.parent)
    if (p < n) ++pending[p];
  std::vector<std::uint8_t> inner(n, 0);
  std::vector<std::uint32_t> ready;
  for (std::uint32_t i = 0; i < n; ++i) {
    inner[i] = pending[i] > 0;
    if (!inner[i]) ready.push_back(i);
  }
  std::vector<double> sum(n, 0);
  bool anyTotal = false;
  // Leaves first, each node once all its children are added up.
  while (!ready.empty()) {
    const std::uint32_t i = ready.back();
    ready.pop_back();
    const double v = i < tree.weights.size() ? tree.weights[i] : NAN;
    if (!std::isnan(v) && inner[i]) {
      if (std::abs(v - sum[i]) > 1e-9 * std::max(std::abs(v), std::abs(sum[i]))) return false;
      anyTotal = true;
    }
    const std::uint32_t p = tree.parent[i];
    if (p >= n) continue;
    sum[p] += std::isnan(v) ? sum[i] : v;
    if (--pending[p] == 0) ready.push_back(p);
  }
  return anyTotal;
}

namespace {

std::string nodeName(const TreeData& tree, std::uint32_t i) {
  std::string shown = i < tree.names.size() ? tree.names[i].substr(0, 80) : std::string();
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "\"" + shown + "\"" +
         (i < tree.lines.size() && tree.lines[i] ? " (line " + std::to_string(tree.lines[i]) + ")"
                                                 : std::string());
}

/// The filler leaves of the inner values: their parents and weights. Total
/// values are resolved bottom-up (a child's share is its own total, if it
/// has one); children above their parent's total are an error, the first of
/// them as a walk from the deepest level up meets them.
bool makeFillers(const TreeData& tree, BranchValues mode, const std::vector<std::uint32_t>& begin,
                 const std::vector<std::uint32_t>& child, const Levels& levels,
                 std::size_t perThread, std::vector<std::uint32_t>& fillerParent,
                 std::vector<double>& fillerWeight, std::vector<double>& givenTotal,
                 std::string& error) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  if (mode == BranchValues::Ignore) return true;
  auto value = [&](std::uint32_t i) { return i < tree.weights.size() ? tree.weights[i] : NAN; };
  if (mode == BranchValues::Remainder) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const double v = value(i);
      if (begin[i] != begin[i + 1] && !std::isnan(v) && v > 0) {
        fillerParent.push_back(i);
        fillerWeight.push_back(v);
      }
    }
    return true;
  }
  std::vector<double> share;
  fresh(share, n);
  fresh(givenTotal, n, double{NAN});
  // By place in the walk: what the node's children leave of its total, and
  // whether they add up to more.
  const std::vector<std::uint32_t>& order = levels.order;
  std::vector<double> rest;
  fresh(rest, order.size());
  constexpr std::size_t NOT_FOUND = std::numeric_limits<std::size_t>::max();
  for (std::size_t l = levels.begin.size() - 1; l-- > 0;) {
    const std::size_t from = levels.begin[l], count = levels.begin[l + 1] - from;
    const unsigned threads = threadsFor(count, perThread);
    std::vector<std::size_t> beyond(threads, NOT_FOUND);  // the last place too full, by part
    inParts(count, threads, [&](std::size_t first, std::size_t last, unsigned t) {
      for (std::size_t k = from + first; k < from + last; ++k) {
        const std::uint32_t i = order[k];
        const double v = value(i);
        double sum = 0;
        for (std::uint32_t j = begin[i]; j < begin[i + 1]; ++j) sum += share[child[j]];
        if (begin[i] == begin[i + 1] || std::isnan(v)) {
          share[i] = begin[i] == begin[i + 1] ? (std::isnan(v) ? 0 : v) : sum;
          continue;
        }
        // Sums of decimal fractions may round a little above the total.
        if (sum > v * (1 + 1e-12) + 1e-300) {
          beyond[t] = k;
          rest[k] = sum;
          continue;
        }
        share[i] = v;
        givenTotal[i] = v;
        rest[k] = v - sum;
      }
    });
    // The walk meets a level's nodes from its last.
    for (unsigned t = threads; t-- > 0;) {
      if (beyond[t] == NOT_FOUND) continue;
      const std::uint32_t i = order[beyond[t]];
      char text[160];
      std::snprintf(text, sizeof text, "its children add up to %.17g, more than its total %.17g",
                    rest[beyond[t]], value(i));
      error = "node " + nodeName(tree, i) + ": " + text;
      return false;
    }
  }
  for (std::size_t k = order.size(); k-- > 0;) {
    const std::uint32_t i = order[k];
    if (!std::isnan(givenTotal[i]) && rest[k] > 0) {
      fillerParent.push_back(i);
      fillerWeight.push_back(rest[k]);
    }
  }
  return true;
}

// The shaped tree when nothing is sorted, folded, grouped or filled in: node k
// is the input's k-th, children in input order. Without a walk of the tree,
// which for a big tree costs more than all the rest. False, and `out` to be
// thrown away, when a leaf is raised to the minimum: its reported weights
// then differ, and only the walk finds them.
bool unchangedTree(const TreeData& tree, std::vector<std::string>* names, bool equalWeights,
                   ShapedTree& out) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  out.parent = tree.parent;
  listChildren(out.parent, out.childBegin, out.child);
  out.leafWeight.assign(n, 0);
  double total = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (tree.parent[i] == NONE) out.root = i;
    if (out.childBegin[i] != out.childBegin[i + 1]) continue;
    out.leafWeight[i] = rawWeight(tree, i, equalWeights);
    if (out.leafWeight[i] < MIN_LEAF_WEIGHT) return false;
    total += out.leafWeight[i];
  }
  if (names != nullptr) {
    out.names = std::move(*names);
  } else {
    out.names = tree.names;
  }
  out.names.resize(n);
  out.source.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) out.source[i] = i;
  out.filler.assign(n, 0);
  out.reportedWeight.assign(n, NAN);
  out.totalWeight = total;
  return true;
}

// The shaped tree when nothing is folded or grouped and parents come before
// their children: every node stays with its number, fillers of own values
// (BranchValues::Remainder) after them in the order of their parents. The
// input's order then serves for the walks, backwards for the sums: the
// children of a node are added up in the order the walk from the root would
// add them, so that every sum is the same to the last bit, without the walk's
// jumps through memory. The steps but the sums run in parts on several
// threads, `perThread` nodes at least each.
void shapeInOrder(const TreeData& tree, std::vector<std::string>* names,
                  const ShapeOptions& options, std::size_t perThread, ShapedTree& out) {
  const std::uint32_t inputNodes = static_cast<std::uint32_t>(tree.size());
  const unsigned threads = threadsFor(inputNodes, perThread);
  auto value = [&](std::uint32_t i) { return i < tree.weights.size() ? tree.weights[i] : NAN; };
  // Children of each node, counted where the list of its children will end,
  // with room for a filler for each node in pages that are not all written.
  std::vector<std::uint32_t>& begin = out.childBegin;
  countChildren(tree.parent, inputNodes, 2 * std::size_t{inputNodes} + 2, begin, threads);
  const bool ownParts = !options.equalWeights && options.branchValues == BranchValues::Remainder;
  auto hasFiller = [&](std::uint32_t i) {
    const double v = value(i);
    return ownParts && begin[std::size_t{i} + 2] > 0 && !std::isnan(v) && v > 0;
  };
  // The fillers of each part of the input's nodes, numbered after the fillers
  // of the parts before it.
  std::vector<std::uint32_t> fillersBefore(threads + 1, 0);
  if (ownParts) {
    inParts(inputNodes, threads, [&](std::size_t first, std::size_t last, unsigned t) {
      std::uint32_t count = 0;
      for (std::size_t i = first; i < last; ++i) count += hasFiller(static_cast<std::uint32_t>(i));
      fillersBefore[t + 1] = count;
    });
    for (unsigned t = 0; t < threads; ++t) fillersBefore[t + 1] += fillersBefore[t];
  }
  const std::uint32_t fillers = fillersBefore[threads];
  const std::uint32_t n = inputNodes + fillers;

  takeNames(tree, names, inputNodes, fillers, out.names);
  fresh(out.parent, n);
  // A leaf's weight as the input gives it, for every node until the inner
  // ones are known.
  std::vector<double>& raw = out.leafWeight;
  fresh(raw, n);
  // Whether a part has a leaf lighter than the minimum: a leaf has no
  // children counted, and a filler is one.
  std::vector<std::uint8_t> raisedIn(threads, 0);
  inParts(inputNodes, threads, [&](std::size_t first, std::size_t last, unsigned t) {
    std::copy(tree.parent.begin() + first, tree.parent.begin() + last, out.parent.begin() + first);
    std::uint32_t k = inputNodes + fillersBefore[t];
    bool raised = false;
    for (std::size_t i = first; i < last; ++i) {
      const double v = value(static_cast<std::uint32_t>(i));
      raw[i] = options.equalWeights ? 1 : std::isnan(v) ? 0 : v;
      raised = raised || (begin[i + 2] == 0 && raw[i] < MIN_LEAF_WEIGHT);
      if (k < n && hasFiller(static_cast<std::uint32_t>(i))) {
        out.parent[k] = static_cast<std::uint32_t>(i);
        raw[k++] = v;
        raised = raised || v < MIN_LEAF_WEIGHT;
        ++begin[i + 2];
      }
    }
    raisedIn[t] = raised;
  });
  const bool anyRaised = std::find(raisedIn.begin(), raisedIn.end(), 1) != raisedIn.end();

  // Children in input order, fillers last.
  begin.resize(std::size_t{n} + 2, 0);
  placeChildren(out.parent, n, begin, out.child, threads);
  auto isLeaf = [&](std::uint32_t i) { return begin[i] == begin[i + 1]; };

  // Subtree weights as the layout will see them (leaves raised to the
  // minimum), and as the input gives them: those become the reported
  // weights, NaN where the two agree. On one thread: a level at a time on
  // several, each parent adding its children from a list, costs more in
  // jumps through memory than the threads win back. Without a raised leaf
  // the two are the same sums; else both are added up side by side, a
  // node's pair in one place, so that each parent costs one line of memory.
  struct Sums {
    double weight;
    double reported;
  };
  // Each step is a write to a parent far off: asked for further ahead than
  // the passes above.
  constexpr std::uint32_t SUMS_AHEAD = 2 * AHEAD;
  const std::size_t pairs = anyRaised ? n : 0;
  std::unique_ptr<double[]> weights(new double[anyRaised ? 0 : n]);
  std::unique_ptr<Sums[]> sums(new Sums[pairs]);
  inParts(n, threads, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t k = first; k < last; ++k) {
      const double r = isLeaf(static_cast<std::uint32_t>(k)) ? raw[k] : 0;
      const double w = isLeaf(static_cast<std::uint32_t>(k)) ? std::max(r, MIN_LEAF_WEIGHT) : 0;
      if (anyRaised) {
        sums[k] = Sums{w, r};
      } else {
        weights[k] = w;
      }
    }
  });
  if (anyRaised) {
    for (std::uint32_t i = n; i-- > 0;) {
      if (i >= SUMS_AHEAD && out.parent[i - SUMS_AHEAD] != NONE)
        __builtin_prefetch(&sums[out.parent[i - SUMS_AHEAD]], 1);
      const std::uint32_t p = out.parent[i];
      if (p != NONE) {
        sums[p].weight += sums[i].weight;
        sums[p].reported += sums[i].reported;
      }
    }
  } else {
    for (std::uint32_t i = n; i-- > 0;) {
      if (i >= SUMS_AHEAD && out.parent[i - SUMS_AHEAD] != NONE)
        __builtin_prefetch(&weights[out.parent[i - SUMS_AHEAD]], 1);
      const std::uint32_t p = out.parent[i];
      if (p != NONE) weights[p] += weights[i];
    }
  }
  out.root = static_cast<std::uint32_t>(
      std::find(out.parent.begin(), out.parent.begin() + inputNodes, NONE) - out.parent.begin());
  auto weight = [&](std::uint32_t i) { return anyRaised ? sums[i].weight : weights[i]; };
  out.totalWeight = weight(out.root);

  // The nodes whose reported weight differs: those above a raised leaf.
  std::vector<std::uint8_t>& differs = out.filler;  // until the fillers are marked
  fresh(differs, n);
  if (anyRaised) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!isLeaf(i) || !(raw[i] < MIN_LEAF_WEIGHT)) continue;
      for (std::uint32_t up = i; up != NONE && !differs[up]; up = out.parent[up]) differs[up] = 1;
    }
  }
  std::vector<double>& reported = out.reportedWeight;
  makeRoom(reported, n);
  reported.resize(n, double{NAN});

  const std::vector<double>& oldTotals = tree.oldTotals;
  sortSiblings(
      options.order, n, begin, out.child, threads, [&](std::uint32_t i) { return i >= inputNodes; },
      weight,
      [&](std::uint32_t i) {
        const double r = anyRaised ? sums[i].reported : weights[i];
        return r - (i < oldTotals.size() ? oldTotals[i] : 0.0);
      },
      [&](std::uint32_t i) -> const std::string& { return out.names[i]; });
  if (anyRaised) {
    inParts(n, threads, [&](std::size_t first, std::size_t last, unsigned) {
      for (std::size_t i = first; i < last; ++i)
        if (differs[i]) reported[i] = sums[i].reported;
    });
  }
  weights.reset();
  sums.reset();

  fresh(out.source, n);
  inParts(n, threads, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t k = first; k < last; ++k) {
      const auto i = static_cast<std::uint32_t>(k);
      if (!isLeaf(i)) out.leafWeight[i] = 0;
      out.source[i] = i < inputNodes ? i : NONE;
      out.filler[i] = i >= inputNodes;
    }
  });
}

/// What the walk up from the leaves keeps of a node of a tree with totals
/// (shapeTotalsInOrder): two nodes to a line of memory.
struct TotalSums {
  double weight;         // the subtree's weight as laid out, leaves raised to the minimum
  double reported;       // as the input gives it: a leaf's value, a node's total, else the sum
  double part;           // with a total, what its children leave of it; without, their shares' sum
  std::uint32_t filler;  // the number of its filler, when it has one
  std::uint8_t flags;    // TotalFlags
};

enum TotalFlags : std::uint8_t {
  DIFFERS = 1,  // the reported weight is not the laid out one
  SUMMED = 2,   // an inner node without a total: its share of its parent's is `part`
  FILLED = 4,   // its children leave some of its total, which a filler takes
  WAITS = 8,    // a child of it is in a later part: it is added up once the parts are
};

/// `v` made afresh of `count` zeros, in large pages where it is large, with
/// room for as many more.
template <typename T>
void freshWithRoom(std::vector<T>& v, std::size_t count) {
  makeRoom(v, 2 * count);
  askForHugePages(v.data(), count * sizeof(T));
  v.resize(count);
}

// The shaped tree when nothing is folded or grouped, the values of inner
// nodes are their subtrees' totals and parents come before their children:
// every node stays with its number, a filler for what its children leave
// of its total after them, numbered as makeFillers numbers them. Each node
// is added up from its children in the orders the walk from the root adds
// them, so that every sum is the same to the last bit, without the walk's
// levels: the nodes from the last, in parts of `perThread` nodes at least
// on several threads; a node with a child in a later part waits until the
// parts are done. False, leaving `out` empty and the names alone, when the
// children of some node add up to more than its total: the walk then tells
// which node it meets first. With `whole` (the tree itself) given, its
// parents, values and lines become the shaped tree's parents, leaf weights
// and sources once it is shaped, rather than arrays made anew.
bool shapeTotalsInOrder(const TreeData& tree, std::vector<std::string>* names, TreeData* whole,
                        const ShapeOptions& options, std::size_t perThread, ShapedTree& out) {
  const std::uint32_t inputNodes = static_cast<std::uint32_t>(tree.size());
  const unsigned threads = threadsFor(inputNodes, perThread);
  auto value = [&](std::uint32_t i) { return i < tree.weights.size() ? tree.weights[i] : NAN; };
  const bool takesParents = whole != nullptr;
  const bool takesValues = whole != nullptr && tree.weights.size() == inputNodes;
  const bool takesLines = whole != nullptr && tree.lines.size() == inputNodes;

  // The children counted on one thread while the others make the shaped
  // tree's arrays, each with room for a filler of every node; the walk's
  // sums left unwritten, each part's thread writes its own.
  std::vector<std::uint32_t> begin, child;
  std::unique_ptr<TotalSums[]> sums;
  std::vector<std::function<void()>> making = {
      [&]() {
        countChildren(tree.parent, inputNodes, 2 * std::size_t{inputNodes} + 2, begin, 1);
        addUpInParts(begin, 1);
      },
      // A rooted tree lists every node but the root as a child.
      [&]() {
        makeRoom(child, 2 * std::size_t{inputNodes});
        askForHugePages(child.data(), inputNodes * sizeof(std::uint32_t));
        child.resize(inputNodes > 0 ? inputNodes - 1 : 0);
      },
      [&]() { freshWithRoom(out.filler, inputNodes); },
      [&]() { freshWithRoom(out.reportedWeight, inputNodes); },
      [&]() {
        sums.reset(new TotalSums[inputNodes]);  // NOLINT(modernize-make-unique)
        askForHugePages(sums.get(), std::size_t{inputNodes} * sizeof(TotalSums));
      },
  };
  if (!takesParents) {
    making.emplace_back([&]() {
      makeRoom(out.parent, 2 * std::size_t{inputNodes});
      askForHugePages(out.parent.data(), inputNodes * sizeof(std::uint32_t));
      out.parent = tree.parent;
    });
  }
  if (!takesLines) {
    making.emplace_back([&]() {
      freshWithRoom(out.source, inputNodes);
      for (std::uint32_t i = 0; i < inputNodes; ++i) out.source[i] = i;
    });
  }
  if (!takesValues) making.emplace_back([&]() { freshWithRoom(out.leafWeight, inputNodes); });
  atOnce(threads, making);
  child.resize(begin[inputNodes + 1]);
  placeCounted(tree.parent, inputNodes, begin, child, threads);

  // Node i from its children's sums; false when they exceed its total.
  auto addUp = [&](std::uint32_t i) {
    const double v = value(i);
    TotalSums& s = sums[i];
    const std::uint32_t first = begin[i], last = begin[i + 1];
    if (first == last) {
      const double r = std::isnan(v) ? 0 : v;
      s.weight = std::max(r, MIN_LEAF_WEIGHT);
      s.reported = r;
      s.flags = r < MIN_LEAF_WEIGHT ? DIFFERS : 0;
      if (!takesValues) out.leafWeight[i] = r;
      out.reportedWeight[i] = r < MIN_LEAF_WEIGHT ? r : NAN;
      return true;
    }
    // The shares of the total in the children's order, the sums from the
    // last child, after the filler that comes last.
    double share = 0;
    for (std::uint32_t j = first; j < last; ++j) {
      const TotalSums& c = sums[child[j]];
      share += (c.flags & SUMMED) != 0 ? c.part : c.reported;
    }
    double w = 0, r = 0;
    unsigned flags = SUMMED;
    if (!std::isnan(v)) {
      // Sums of decimal fractions may round a little above the total.
      if (share > v * (1 + 1e-12) + 1e-300) return false;
      share = v - share;
      flags = DIFFERS;
      if (share > 0) {
        flags |= FILLED;
        w += std::max(share, MIN_LEAF_WEIGHT);
      }
    }
    for (std::uint32_t j = last; j-- > first;) {
      const TotalSums& c = sums[child[j]];
      w += c.weight;
      r += c.reported;
      flags |= c.flags & DIFFERS;
    }
    s.weight = w;
    s.reported = std::isnan(v) ? r : v;
    s.part = share;
    s.flags = static_cast<std::uint8_t>(flags);
    out.reportedWeight[i] = (flags & DIFFERS) != 0 ? s.reported : NAN;
    return true;
  };
  // By part: the nodes that wait, from the last, and the fillers.
  std::vector<std::vector<std::uint32_t>> waiting(threads);
  std::vector<std::uint32_t> fillersBefore(threads + 1, 0);
  std::vector<std::uint8_t> exceeded(threads, 0);
  inParts(inputNodes, threads, [&](std::size_t first, std::size_t last, unsigned t) {
    std::uint32_t filled = 0;
    for (std::size_t k = last; k-- > first;) {
      const auto i = static_cast<std::uint32_t>(k);
      bool waits = false;
      for (std::uint32_t j = begin[i]; j < begin[i + 1] && !waits; ++j)
        waits = child[j] >= last || (sums[child[j]].flags & WAITS) != 0;
      if (waits) {
        sums[i].flags = WAITS;
        waiting[t].push_back(i);
      } else if (!addUp(i)) {
        exceeded[t] = 1;
        return;
      } else {
        filled += (sums[i].flags & FILLED) != 0;
      }
    }
    fillersBefore[t + 1] = filled;
  });
  auto giveUp = [&]() {
    out = ShapedTree();
    return false;
  };
  if (std::find(exceeded.begin(), exceeded.end(), 1) != exceeded.end()) return giveUp();
  // From the last part's back: every child before its parent.
  for (unsigned t = threads; t-- > 0;) {
    for (std::uint32_t i : waiting[t]) {
      if (!addUp(i)) return giveUp();
      fillersBefore[t + 1] += (sums[i].flags & FILLED) != 0;
    }
  }
  waiting = {};
  for (unsigned t = 0; t < threads; ++t) fillersBefore[t + 1] += fillersBefore[t];
  const std::uint32_t fillers = fillersBefore[threads];
  const std::uint32_t n = inputNodes + fillers;
  const std::uint32_t root = static_cast<std::uint32_t>(
      std::find(tree.parent.begin(), tree.parent.end(), NONE) - tree.parent.begin());
  if (fillers > 0) {
    // Numbered from the deepest level's last node up, as the walk meets
    // them, in parts of that order.
    const Levels levels = levelsFrom(root, begin, child, inputNodes, perThread);
    const std::vector<std::uint32_t>& order = levels.order;
    const unsigned parts = threadsFor(order.size(), perThread);
    std::vector<std::uint32_t> after(parts + 1, 0);  // fillers in the parts after each
    inParts(order.size(), parts, [&](std::size_t first, std::size_t last, unsigned t) {
      std::uint32_t count = 0;
      for (std::size_t k = first; k < last; ++k) count += (sums[order[k]].flags & FILLED) != 0;
      after[t] = count;
    });
    for (unsigned t = parts; t-- > 0;) after[t] += after[t + 1];
    inParts(order.size(), parts, [&](std::size_t first, std::size_t last, unsigned t) {
      std::uint32_t number = inputNodes + after[t + 1];
      for (std::size_t k = last; k-- > first;) {
        TotalSums& s = sums[order[k]];
        if ((s.flags & FILLED) != 0) s.filler = number++;
      }
    });
  }

  // What is taken over is the tree's no longer: the leaf weights are the
  // values of the leaves, the sources their numbers.
  if (takesParents) out.parent = std::move(whole->parent);
  if (takesValues) out.leafWeight = std::move(whole->weights);
  if (takesLines) out.source = std::move(whole->lines);
  // Drawing order of the input's children, a filler placed last below; the
  // parents shared among the threads by their children, each thread also
  // making its nodes' weights and sources of what was taken over.
  const std::vector<double>& oldTotals = tree.oldTotals;
  const std::vector<std::uint32_t> owned = parentsByChildren(begin, 0, inputNodes, threads);
  onThreads(threads, [&](unsigned t) {
    if (options.order != ChildOrder::Input) {
      sortSiblingsOf(
          options.order, owned[t], owned[t + 1], begin, child, [](std::uint32_t) { return false; },
          [&](std::uint32_t i) { return sums[i].weight; },
          [&](std::uint32_t i) {
            return sums[i].reported - (i < oldTotals.size() ? oldTotals[i] : 0.0);
          },
          [&](std::uint32_t i) -> const std::string& { return tree.names[i]; });
    }
    for (std::uint32_t i = owned[t]; i < owned[t + 1]; ++i) {
      if (takesValues && (begin[i] != begin[i + 1] || std::isnan(out.leafWeight[i])))
        out.leafWeight[i] = 0;
      if (takesLines) out.source[i] = i;
    }
  });
  out.totalWeight = sums[root].weight;
  out.root = root;
  takeNames(tree, names, inputNodes, fillers, out.names);
  if (fillers > 0) {
    // Each node's filler after its children: the lists moved up, from the
    // last, by the fillers before them.
    out.parent.resize(n);
    out.source.resize(n, NONE);
    out.filler.resize(n, 1);
    out.leafWeight.resize(n);
    out.reportedWeight.resize(n);
    const std::uint32_t listed = begin[inputNodes] + fillers;
    begin.resize(std::size_t{n} + 1, listed);
    begin[inputNodes] = listed;
    child.resize(listed);
    std::uint32_t before = fillers;
    for (std::uint32_t i = inputNodes; i-- > 0;) {
      const TotalSums& s = sums[i];
      const std::uint32_t first = begin[i], last = begin[i + 1] - before;
      if ((s.flags & FILLED) != 0) {
        --before;
        child[last + before] = s.filler;
        out.parent[s.filler] = i;
        out.leafWeight[s.filler] = s.part;
        out.reportedWeight[s.filler] = s.part < MIN_LEAF_WEIGHT ? s.part : NAN;
      }
      if (before > 0)
        std::copy_backward(child.begin() + first, child.begin() + last,
                           child.begin() + last + before);
      begin[i] = first + before;
    }
  }
  out.childBegin = std::move(begin);
  out.child = std::move(child);
  return true;
}

// shapeTree, taking the names over from `names` (the tree's own) when given.
bool shapeTree(const TreeData& input, std::vector<std::string>* names, TreeData* whole,
               const ShapeOptions& options, std::size_t perThread, ShapedTree& out,
               std::string& error) {
  out = ShapedTree();
  std::uint32_t n = static_cast<std::uint32_t>(input.size());
  if (n == 0) return true;
  if (options.order == ChildOrder::Input &&
      options.maxDepth == std::numeric_limits<std::uint32_t>::max() &&
      !(options.groupBelowDegrees > 0) &&
      (options.equalWeights || options.branchValues == BranchValues::Ignore ||
       !hasInnerValues(input))) {
    if (unchangedTree(input, names, options.equalWeights, out)) return true;
    out = ShapedTree();
  }
  if (options.maxDepth == std::numeric_limits<std::uint32_t>::max() &&
      !(options.groupBelowDegrees > 0) && parentsComeFirst(input.parent)) {
    if (options.equalWeights || options.branchValues != BranchValues::Total) {
      shapeInOrder(input, names, options, perThread, out);
      return true;
    }
    if (shapeTotalsInOrder(input, names, whole, options, perThread, out)) return true;
  }

  // Children in input order, then the nodes top-down, a level at a time.
  const unsigned threads = threadsFor(n, perThread);
  std::vector<std::uint32_t> begin, child;
  listChildren(input.parent, begin, child, threads);
  std::uint32_t root = static_cast<std::uint32_t>(
      std::find(input.parent.begin(), input.parent.end(), NONE) - input.parent.begin());
  Levels levels = levelsFrom(root, begin, child, n, perThread);

  // Inner values become filler leaves, numbered after the input's nodes.
  std::vector<std::uint32_t> fillerParent;
  std::vector<double> fillerWeight, givenTotal;
  if (!options.equalWeights &&
      !makeFillers(input, options.branchValues, begin, child, levels, perThread, fillerParent,
                   fillerWeight, givenTotal, error))
    return false;
  const std::uint32_t inputNodes = n;
  TreeData extended;
  const bool withFillers = !fillerParent.empty();
  if (withFillers) {
    extended.parent = input.parent;
    extended.parent.insert(extended.parent.end(), fillerParent.begin(), fillerParent.end());
    extended.weights.assign(input.weights.begin(), input.weights.end());
    extended.weights.resize(n, NAN);
    extended.weights.insert(extended.weights.end(), fillerWeight.begin(), fillerWeight.end());
    n = static_cast<std::uint32_t>(extended.parent.size());
    listChildren(extended.parent, begin, child, threads);
    levels = levelsFrom(root, begin, child, n, perThread);
  }
  const TreeData& tree = withFillers ? extended : input;
  const std::vector<std::uint32_t>& topDown = levels.order;
  auto isFiller = [&](std::uint32_t i) { return i >= inputNodes; };
  auto nameOf = [&](std::uint32_t i) -> const std::string& {
    static const std::string NO_NAME;
    return i < inputNodes ? input.names[i] : NO_NAME;
  };
  auto takeName = [&](std::uint32_t i) {
    if (i >= inputNodes) return std::string(OWN_PART_NAME);
    if (names != nullptr) return std::move((*names)[i]);
    return input.names[i];
  };
  // Nothing folds and nothing is grouped: every node stays with its number.
  const bool keepsAll = options.maxDepth == std::numeric_limits<std::uint32_t>::max() &&
                        !(options.groupBelowDegrees > 0);
  std::vector<std::uint32_t> depth;
  if (!keepsAll) {
    fresh(depth, n);
    for (std::size_t l = 0; l + 1 < levels.begin.size(); ++l) {
      for (std::size_t k = levels.begin[l]; k < levels.begin[l + 1]; ++k)
        depth[topDown[k]] = static_cast<std::uint32_t>(l);
    }
  }

  // Subtree weights as the layout will see them (leaves raised to the
  // minimum), and as the input gives them where they differ from those:
  // below a raised leaf or at a given total.
  std::vector<double> weight, reported;
  fresh(weight, n);
  fresh(reported, n);
  std::vector<std::uint8_t> differs;
  fresh(differs, n);
  if (threads == 1) {
    for (auto it = topDown.rbegin(); it != topDown.rend(); ++it) {
      std::uint32_t i = *it;
      if (begin[i] == begin[i + 1]) {
        weight[i] = std::max(rawWeight(tree, i, options.equalWeights), MIN_LEAF_WEIGHT);
      }
      if (tree.parent[i] != NONE) weight[tree.parent[i]] += weight[i];
    }
    for (auto it = topDown.rbegin(); it != topDown.rend(); ++it) {
      std::uint32_t i = *it;
      if (begin[i] == begin[i + 1]) {
        reported[i] = rawWeight(tree, i, options.equalWeights);
        differs[i] = differs[i] || reported[i] < MIN_LEAF_WEIGHT;
      }
      if (i < givenTotal.size() && !std::isnan(givenTotal[i])) {
        reported[i] = givenTotal[i];
        differs[i] = 1;
      }
      if (tree.parent[i] != NONE) {
        reported[tree.parent[i]] += reported[i];
        differs[tree.parent[i]] = differs[tree.parent[i]] || differs[i];
      }
    }
  } else {
    // Each node adds up its children in the order the walk above adds them
    // to it: the last first.
    levels.upwards(perThread, [&](std::size_t k) {
      const std::uint32_t i = topDown[k];
      double w = 0, r = 0;
      std::uint8_t below = 0;
      if (begin[i] == begin[i + 1]) {
        r = rawWeight(tree, i, options.equalWeights);
        w = std::max(r, MIN_LEAF_WEIGHT);
        below = r < MIN_LEAF_WEIGHT;
      }
      for (std::uint32_t j = begin[i + 1]; j-- > begin[i];) {
        w += weight[child[j]];
        r += reported[child[j]];
        below = below || differs[child[j]];
      }
      if (i < givenTotal.size() && !std::isnan(givenTotal[i])) {
        r = givenTotal[i];
        below = 1;
      }
      weight[i] = w;
      reported[i] = r;
      differs[i] = below;
    });
  }

  // Drawing order of the children.
  sortSiblings(
      options.order, n, begin, child, threads, isFiller, [&](std::uint32_t i) { return weight[i]; },
      [&](std::uint32_t i) {
        return reported[i] - (i < input.oldTotals.size() ? input.oldTotals[i] : 0.0);
      },
      nameOf);

  if (keepsAll) {
    takeNames(input, names, inputNodes, n - inputNodes, out.names);
    fresh(out.parent, n);
    fresh(out.leafWeight, n);
    fresh(out.source, n);
    fresh(out.filler, n);
    fresh(out.reportedWeight, n);
    inParts(n, threads, [&](std::size_t first, std::size_t last, unsigned) {
      for (std::size_t k = first; k < last; ++k) {
        const auto i = static_cast<std::uint32_t>(k);
        out.source[i] = isFiller(i) ? NONE : i;
        out.filler[i] = isFiller(i);
        out.reportedWeight[i] = differs[i] ? reported[i] : NAN;
        out.parent[i] = tree.parent[i];
        out.leafWeight[i] = begin[i] == begin[i + 1] ? rawWeight(tree, i, options.equalWeights) : 0;
      }
    });
    out.childBegin = std::move(begin);
    out.child = std::move(child);
    out.root = root;
    out.totalWeight = weight[root];
    return true;
  }

  // Which nodes stay, which fold into a leaf, which siblings form a group.
  enum : unsigned char { DROPPED, KEPT, FOLDED_LEAF };
  std::vector<unsigned char> state(n, DROPPED);
  struct Group {
    std::uint32_t parent;  // input node
    std::uint32_t members;
    double weight;
    double reported;
    bool differs;
  };
  std::vector<Group> groups;
  std::vector<std::uint32_t> groupOf(n, NONE);  // input node -> its group of children
  const double total = weight[root];
  const double narrow = options.groupBelowDegrees / 360.0 * total;
  state[root] = KEPT;
  for (std::uint32_t p : topDown) {
    if (state[p] == DROPPED) continue;
    if (depth[p] >= options.maxDepth && begin[p] != begin[p + 1]) {
      state[p] = FOLDED_LEAF;
      continue;
    }
    std::uint32_t narrowCount = 0;
    double narrowWeight = 0, narrowReported = 0;
    bool narrowDiffers = false;
    if (options.groupBelowDegrees > 0) {
      for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) {
        if (weight[child[j]] < narrow && !isFiller(child[j])) {
          ++narrowCount;
          narrowWeight += weight[child[j]];
          narrowReported += reported[child[j]];
          narrowDiffers = narrowDiffers || differs[child[j]];
        }
      }
    }
    bool grouping = narrowCount >= 2;
    for (std::uint32_t j = begin[p]; j < begin[p + 1]; ++j) {
      if (!grouping || !(weight[child[j]] < narrow) || isFiller(child[j])) state[child[j]] = KEPT;
    }
    if (grouping) {
      groupOf[p] = static_cast<std::uint32_t>(groups.size());
      groups.push_back(Group{p, narrowCount, narrowWeight, narrowReported, narrowDiffers});
    }
  }

  // New numbers: kept nodes in input order, then the groups.
  std::vector<std::uint32_t> renumber(n, NONE);
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (state[i] != DROPPED) renumber[i] = kept++;
  }
  const std::uint32_t count = kept + static_cast<std::uint32_t>(groups.size());
  out.names.resize(count);
  out.parent.assign(count, NONE);
  out.leafWeight.assign(count, 0);
  out.source.assign(count, NONE);
  out.filler.assign(count, 0);
  out.reportedWeight.assign(count, NAN);
  out.childBegin.assign(count + 1, 0);
  out.root = renumber[root];
  out.foldedNodes = n - kept;
  out.totalWeight = total;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t k = renumber[i];
    if (k == NONE) continue;
    out.names[k] = takeName(i);
    out.source[k] = isFiller(i) ? NONE : i;
    out.filler[k] = isFiller(i);
    if (differs[i]) out.reportedWeight[k] = reported[i];
    out.parent[k] = tree.parent[i] == NONE ? NONE : renumber[tree.parent[i]];
    bool leaf = state[i] == FOLDED_LEAF || begin[i] == begin[i + 1];
    out.leafWeight[k] = state[i] == FOLDED_LEAF ? weight[i]
                        : leaf                  ? rawWeight(tree, i, options.equalWeights)
                                                : 0;
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::uint32_t k = kept + static_cast<std::uint32_t>(g);
    out.names[k] = "(" + std::to_string(groups[g].members) + " more)";
    out.parent[k] = renumber[groups[g].parent];
    out.leafWeight[k] = groups[g].weight;
    if (groups[g].differs) out.reportedWeight[k] = groups[g].reported;
  }

  // What each group stands for: its members and everything below them,
  // each node before its children, in drawing order.
  struct Pending {
    std::uint32_t input;
    std::uint32_t above;  // the number of its parent, the group's or a folded node's
  };
  std::vector<Pending> pending;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::uint32_t p = groups[g].parent;
    for (std::uint32_t j = begin[p + 1]; j > begin[p];) {
      const std::uint32_t c = child[--j];
      if (state[c] == DROPPED) pending.push_back(Pending{c, kept + static_cast<std::uint32_t>(g)});
    }
    while (!pending.empty()) {
      const Pending next = pending.back();
      pending.pop_back();
      const auto number = static_cast<std::uint32_t>(count + out.folded.size());
      out.folded.names.push_back(nameOf(next.input));
      out.folded.parent.push_back(next.above);
      out.folded.weight.push_back(weight[next.input]);
      out.folded.source.push_back(next.input);
      for (std::uint32_t j = begin[next.input + 1]; j > begin[next.input];) {
        pending.push_back(Pending{child[--j], number});
      }
    }
  }

  // Children of every new node in drawing order, a node's group last but
  // before its filler.
  out.child.reserve(count > 0 ? count - 1 : 0);
  for (std::uint32_t k = 0; k < count; ++k) {
    out.childBegin[k] = static_cast<std::uint32_t>(out.child.size());
    std::uint32_t i = out.source[k];
    if (i == NONE || state[i] != KEPT) continue;
    bool grouped = groupOf[i] == NONE;
    for (std::uint32_t j = begin[i]; j < begin[i + 1]; ++j) {
      if (!grouped && isFiller(child[j])) {
        out.child.push_back(kept + groupOf[i]);
        grouped = true;
      }
      if (state[child[j]] != DROPPED) out.child.push_back(renumber[child[j]]);
    }
    if (!grouped) out.child.push_back(kept + groupOf[i]);
  }
  out.childBegin[count] = static_cast<std::uint32_t>(out.child.size());
  return true;
}

}  // namespace

ShapedTree shapeTree(const TreeData& tree, const ShapeOptions& options,
                     std::size_t nodesPerThread) {
  ShapedTree out;
  std::string error;
  shapeTree(tree, nullptr, nullptr, options, nodesPerThread, out, error);
  return out;
}

bool shapeTree(const TreeData& tree, const ShapeOptions& options, ShapedTree& out,
               std::string& error, std::size_t nodesPerThread) {
  return shapeTree(tree, nullptr, nullptr, options, nodesPerThread, out, error);
}

bool shapeTreeTakingNames(TreeData& tree, const ShapeOptions& options, ShapedTree& out,
                          std::string& error, std::size_t nodesPerThread) {
  const bool shaped = shapeTree(tree, &tree.names, nullptr, options, nodesPerThread, out, error);
  tree.names = {};
  return shaped;
}

bool shapeTreeTakingOver(TreeData& tree, const ShapeOptions& options, ShapedTree& out,
                         std::string& error, std::size_t nodesPerThread) {
  const bool shaped = shapeTree(tree, &tree.names, &tree, options, nodesPerThread, out, error);
  tree.names = {};
  return shaped;
}

}  // namespace hv
