#include "layout/SceneHints.h"

#include <algorithm>
#include <cmath>

namespace hv {

namespace {

constexpr std::uint32_t NONE = TreeData::NO_PARENT;

/// Every input node's subtree weight, its leaves as shapeTree weighs them.
std::vector<double> subtreeWeights(const TreeData& input, bool equalWeights) {
  const std::size_t n = input.size();
  std::vector<std::uint32_t> begin(n + 1, 0), child;
  for (std::uint32_t p : input.parent) {
    if (p < n) ++begin[p + 1];
  }
  for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  child.resize(begin[n]);
  std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (input.parent[i] < n) {
      child[next[input.parent[i]]++] = i;
    } else {
      order.push_back(i);
    }
  }
  for (std::size_t q = 0; q < order.size(); ++q) {
    std::uint32_t p = order[q];
    order.insert(order.end(), child.begin() + begin[p], child.begin() + begin[p + 1]);
  }
  std::vector<double> weight(n, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    std::uint32_t k = *it;
    if (begin[k] == begin[k + 1]) {
      double w = equalWeights ? 1.0 : input.weights[k];
      weight[k] = std::max(std::isnan(w) ? 0.0 : w, MIN_LEAF_WEIGHT);
    }
    if (input.parent[k] < n) weight[input.parent[k]] += weight[k];
  }
  return weight;
}

/// Each shaped node's weight in the tree compared against: its input node's,
/// a group's members', a filler's the rest of its parent's beside the
/// parent's input children.
std::vector<double> oldWeightsOf(const TreeData& input, const ShapedTree& shaped) {
  const std::size_t count = shaped.size();
  std::vector<double> old(count, 0.0);
  std::vector<double> childSum(input.size(), 0.0);
  for (std::uint32_t i = 0; i < input.size(); ++i)
    if (input.parent[i] < input.size()) childSum[input.parent[i]] += input.oldTotals[i];
  std::vector<unsigned char> kept(input.size(), 0);
  std::vector<std::uint32_t> groupOf(input.size(), NONE);  // input parent -> its group
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t s = shaped.source[k];
    if (s != NONE) {
      kept[s] = 1;
      old[k] = input.oldTotals[s];
      continue;
    }
    const std::uint32_t p = shaped.parent[k] < count ? shaped.source[shaped.parent[k]] : NONE;
    if (p == NONE) continue;
    if (k < shaped.filler.size() && shaped.filler[k]) {
      old[k] = std::max(0.0, input.oldTotals[p] - childSum[p]);
    } else {
      groupOf[p] = k;
    }
  }
  for (std::uint32_t i = 0; i < input.size(); ++i) {
    const std::uint32_t p = input.parent[i];
    if (p < input.size() && !kept[i] && groupOf[p] != NONE) old[groupOf[p]] += input.oldTotals[i];
  }
  // The nodes the groups stand for, numbered on from the tree's.
  for (std::uint32_t s : shaped.folded.source) old.push_back(input.oldTotals[s]);
  return old;
}

}  // namespace

std::vector<std::uint32_t> itemsOf(const TreeData& input, const ShapedTree& shaped) {
  const std::size_t n = input.size();
  std::vector<std::uint32_t> below(n, 0);
  std::vector<unsigned char> inner(n, 0);
  for (std::uint32_t p : input.parent)
    if (p < n) inner[p] = 1;
  // Counts add up in any order: children before parents is all that
  // matters, which the input's own order gives, backwards, when every
  // parent comes before its children.
  // Node k's leaves, its children's counted, go to its parent.
  auto countUp = [&](std::uint32_t k) {
    if (!inner[k] && k < input.onlyOldFrom) below[k] = 1;
    if (input.parent[k] < n) below[input.parent[k]] += below[k];
  };
  bool parentsFirst = true;
  for (std::uint32_t i = 0; i < n && parentsFirst; ++i)
    parentsFirst = !(input.parent[i] < n) || input.parent[i] < i;
  if (parentsFirst) {
    for (std::uint32_t k = static_cast<std::uint32_t>(n); k-- > 0;) countUp(k);
  } else {
    std::vector<std::uint32_t> depthOrder;  // children before parents
    {
      std::vector<std::uint32_t> begin(n + 1, 0), child;
      for (std::uint32_t p : input.parent)
        if (p < n) ++begin[p + 1];
      for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
      child.resize(begin[n]);
      std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
      for (std::uint32_t i = 0; i < n; ++i) {
        if (input.parent[i] < n) {
          child[next[input.parent[i]]++] = i;
        } else {
          depthOrder.push_back(i);
        }
      }
      for (std::size_t q = 0; q < depthOrder.size(); ++q) {
        const std::uint32_t p = depthOrder[q];
        depthOrder.insert(depthOrder.end(), child.begin() + begin[p], child.begin() + begin[p + 1]);
      }
    }
    for (auto it = depthOrder.rbegin(); it != depthOrder.rend(); ++it) countUp(*it);
  }
  const std::size_t count = shaped.size();
  std::vector<std::uint32_t> items(count, 0);
  std::vector<unsigned char> kept(n, 0);
  std::vector<std::uint32_t> groupOf(n, NONE);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t s = shaped.source[k];
    if (s != NONE) {
      kept[s] = 1;
      items[k] = below[s];
    } else if (!(k < shaped.filler.size() && shaped.filler[k]) && shaped.parent[k] < count &&
               shaped.source[shaped.parent[k]] != NONE) {
      groupOf[shaped.source[shaped.parent[k]]] = k;
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t p = input.parent[i];
    if (p < n && !kept[i] && groupOf[p] != NONE) items[groupOf[p]] += below[i];
  }
  for (std::uint32_t s : shaped.folded.source) items.push_back(below[s]);
  return items;
}

SceneHints sceneHintsOf(const TreeData& input, const ShapedTree& shaped, bool equalWeights,
                        const WeightUnit& unit) {
  SceneHints hints;
  const std::size_t count = shaped.size();
  hints.kind.assign(count, NODE_OF_INPUT);
  // An inner value's filler leaf, else a node without a source but the root
  // is a group: without a branch, at the speed of the memory. A group
  // stands for two nodes at least, which count as folded: without any, only
  // fillers lack a source.
  // (Bytes written alias all else: what the loop reads is held apart.)
  const bool mayGroup = shaped.foldedNodes > 0;
  const std::uint32_t fillers = static_cast<std::uint32_t>(std::min(count, shaped.filler.size()));
  const std::uint32_t root = shaped.root;
  const std::uint32_t* const source = shaped.source.data();
  const std::uint8_t* const filler = shaped.filler.data();
  std::uint8_t* const kind = hints.kind.data();
  std::uint8_t groups = 0;
  if (mayGroup) {
    for (std::uint32_t k = 0; k < fillers; ++k) {
      const std::uint8_t group = source[k] == NONE && k != root;
      const std::uint8_t own = filler[k] != 0;
      kind[k] = static_cast<std::uint8_t>(own ? OWN_VALUE_NODE : group * GROUP_NODE);
      groups |= static_cast<std::uint8_t>(group & !own);
    }
  } else {
    for (std::uint32_t k = 0; k < fillers; ++k)
      kind[k] = static_cast<std::uint8_t>(filler[k] != 0 ? OWN_VALUE_NODE : NODE_OF_INPUT);
  }
  for (std::size_t k = fillers; k < count; ++k) {
    if (shaped.source[k] == NONE && k != shaped.root) {
      hints.kind[k] = GROUP_NODE;
      groups = 1;
    }
  }
  const bool grouped = groups != 0;

  // Ranks of the input root's children, in input order.
  const std::uint32_t inputRoot = shaped.root < count ? shaped.source[shaped.root] : NONE;
  if (inputRoot != NONE) {
    // A child's rank is its place in their list, which is in the order of
    // their numbers. Where nothing is grouped, the shaped root has them all.
    std::vector<std::uint32_t> children;
    if (grouped) {
      for (std::uint32_t i = 0; i < input.size(); ++i) {
        if (input.parent[i] == inputRoot) children.push_back(i);
      }
    } else {
      for (std::uint32_t j = shaped.childBegin[shaped.root]; j < shaped.childBegin[shaped.root + 1];
           ++j) {
        const std::uint32_t source = shaped.source[shaped.child[j]];
        if (source != NONE) children.push_back(source);
      }
      std::sort(children.begin(), children.end());
    }
    const auto next = static_cast<std::uint32_t>(children.size());
    for (std::uint32_t j = shaped.childBegin[shaped.root]; j < shaped.childBegin[shaped.root + 1];
         ++j) {
      const std::uint32_t source = shaped.source[shaped.child[j]];
      const auto place = std::lower_bound(children.begin(), children.end(), source);
      hints.branchHue.push_back(source == NONE ? next
                                : place != children.end() && *place == source
                                    ? static_cast<std::uint32_t>(place - children.begin())
                                    : NONE);
    }
  }

  if (input.column.size() == input.size() && input.size() > 0) {
    hints.colourValue.assign(count, std::string());
    for (std::uint32_t k = 0; k < count; ++k) {
      if (shaped.source[k] != NONE) hints.colourValue[k] = input.column[shaped.source[k]];
    }
  }

  if (input.oldTotals.size() == input.size() && input.size() > 0)
    hints.oldWeight = oldWeightsOf(input, shaped);

  if (!grouped) return hints;
  // A group's members: its parent's input children that the shaped tree lost.
  std::vector<double> weight = subtreeWeights(input, equalWeights);
  std::vector<std::uint32_t> groupOf(input.size(), NONE);  // input parent -> its group
  std::vector<unsigned char> kept(input.size(), 0);
  for (std::uint32_t k = 0; k < count; ++k) {
    if (shaped.source[k] != NONE) kept[shaped.source[k]] = 1;
    if (hints.kind[k] == GROUP_NODE && shaped.parent[k] < count) {
      std::uint32_t parent = shaped.source[shaped.parent[k]];
      if (parent != NONE) groupOf[parent] = k;
    }
  }
  std::vector<std::vector<std::uint32_t>> members(count);
  for (std::uint32_t i = 0; i < input.size(); ++i) {
    std::uint32_t p = input.parent[i];
    if (p >= input.size() || kept[i] || groupOf[p] == NONE) continue;
    std::vector<std::uint32_t>& list = members[groupOf[p]];
    // Keep only the largest few, largest first.
    auto place = std::find_if(list.begin(), list.end(),
                              [&](std::uint32_t m) { return weight[i] > weight[m]; });
    if (place != list.end() || list.size() < GROUP_NOTE_MEMBERS) list.insert(place, i);
    if (list.size() > GROUP_NOTE_MEMBERS) list.pop_back();
  }
  hints.note.assign(count, std::string());
  for (std::uint32_t k = 0; k < count; ++k) {
    if (members[k].empty()) continue;
    std::string& note = hints.note[k];
    note = "largest: ";
    for (std::size_t m = 0; m < members[k].size(); ++m) {
      if (m > 0) note += ", ";
      note += input.names[members[k][m]];
      note += " (";
      note += humanWeight(weight[members[k][m]], unit);
      note += ')';
    }
  }
  return hints;
}

void applySceneHints(SceneHints&& hints, Drawing& drawing) {
  drawing.branchHue = std::move(hints.branchHue);
  drawing.kind = std::move(hints.kind);
  drawing.note = std::move(hints.note);
  drawing.colourValue = std::move(hints.colourValue);
  drawing.inputIds = std::move(hints.inputIds);
  drawing.oldWeight = std::move(hints.oldWeight);
  drawing.items = std::move(hints.items);
}

}  // namespace hv
