#include "PathTree.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace hv {
namespace detail {

namespace {
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

void addTo(double& own, double value) {
  if (std::isnan(value)) return;
  own = std::isnan(own) ? value : own + value;
}

/// Names are short: a loop inline beats a call to compare them, and siblings
/// mostly differ in their last bytes.
inline bool sameName(const std::string& known, std::string_view name) {
  const std::size_t n = name.size();
  if (known.size() != n) return false;
  const char* a = known.data();
  const char* b = name.data();
  for (std::size_t i = n; i > 0; --i)
    if (a[i - 1] != b[i - 1]) return false;
  return true;
}
}  // namespace

bool splitPath(std::string_view path, std::string_view separator,
               std::vector<std::string_view>& components) {
  if (separator.empty()) {
    if (!path.empty()) components.push_back(path);
    return false;
  }
  const bool absolute = path.substr(0, separator.size()) == separator;
  if (separator.size() == 1) {
    const char* at = path.data();
    const char* const end = at + path.size();
    // One byte, the usual case: components are short, a loop beats a call.
    const char c = separator[0];
    while (at < end) {
      const char* stop = at;
      while (stop < end && *stop != c) ++stop;
      if (stop > at) components.emplace_back(at, static_cast<std::size_t>(stop - at));
      at = stop + 1;
    }
    return absolute;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(separator, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + separator.size();
  }
  return absolute;
}

PathTree::PathTree(TreeData& out, std::uint32_t maxDepth) : out_(out), maxDepth_(maxDepth) {
  slots_.assign(1024, 0);
  mask_ = slots_.size() - 1;
}

std::uint32_t PathTree::hashOf(std::uint32_t parent, std::string_view name) {
  std::uint64_t h =
      std::hash<std::string_view>()(name) ^ (std::uint64_t(parent) * 0x9E3779B97F4A7C15ull);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

void PathTree::reserve(std::size_t nodes) {
  out_.parent.reserve(nodes);
  out_.names.reserve(nodes);
  out_.weights.reserve(nodes);
  out_.lines.reserve(nodes);
  hasLine_.reserve(nodes);
  lastChild_.reserve(nodes);
  prevSibling_.reserve(nodes);
  children_.reserve(nodes);
}

void PathTree::grow() {
  // Each slot keeps its hash beside the node, so growing reads no names.
  std::vector<std::uint64_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint64_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t i = (slot >> 32) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  slots_.swap(slots);
  mask_ = mask;
}

std::size_t PathTree::slotOf(std::uint32_t hash, std::uint32_t parent, std::string_view name,
                             std::uint32_t& found) const {
  // The hash in the slot settles most probes without touching the node.
  std::size_t i = hash & mask_;
  for (; slots_[i] != 0; i = (i + 1) & mask_) {
    if (slots_[i] >> 32 != hash) continue;
    const auto k = static_cast<std::uint32_t>(slots_[i] - 1);
    if (out_.parent[k] == parent && sameName(out_.names[k], name)) {
      found = k;
      return i;
    }
  }
  found = TreeData::NO_PARENT;
  return i;
}

void PathTree::index(std::uint32_t node) {
  const std::uint32_t hash = hashOf(out_.parent[node], out_.names[node]);
  std::size_t i = hash & mask_;
  while (slots_[i] != 0) i = (i + 1) & mask_;
  slots_[i] = (std::uint64_t(hash) << 32) | (std::uint64_t(node) + 1);
  if (++indexed_ * 2 > slots_.size()) grow();
}

std::uint32_t PathTree::made(std::uint32_t parent, std::string_view name, std::uint32_t line) {
  const auto k = static_cast<std::uint32_t>(out_.size());
  out_.parent.push_back(parent);
  out_.names.emplace_back(name);
  out_.weights.push_back(NONE);
  out_.lines.push_back(line);
  hasLine_.push_back(0);
  lastChild_.push_back(TreeData::NO_PARENT);
  children_.push_back(0);
  if (parent == TreeData::NO_PARENT) {
    prevSibling_.push_back(TreeData::NO_PARENT);
    return k;
  }
  if (hasLine_[parent] && children_[parent] == 0) ++listedBeforeContents;
  prevSibling_.push_back(lastChild_[parent]);
  lastChild_[parent] = k;
  if (children_[parent] < MANY_CHILDREN) ++children_[parent];
  return k;
}

std::uint32_t PathTree::child(std::uint32_t parent, std::string_view name, std::uint32_t line) {
  if (parent != TreeData::NO_PARENT && children_[parent] <= LISTED_CHILDREN) {
    // A few children, most often just made: walking them beats a random
    // access into the index, and a node just made has none to walk.
    for (std::uint32_t k = lastChild_[parent]; k != TreeData::NO_PARENT; k = prevSibling_[k]) {
      if (sameName(out_.names[k], name)) return k;
    }
    const std::uint32_t k = made(parent, name, line);
    if (children_[parent] == LISTED_CHILDREN + 1) {
      // Too many to walk from now on: all of them go into the index.
      for (std::uint32_t c = k; c != TreeData::NO_PARENT; c = prevSibling_[c]) index(c);
    }
    return k;
  }
  const std::uint32_t hash = hashOf(parent, name);
  std::uint32_t found = 0;
  const std::size_t i = slotOf(hash, parent, name, found);
  if (found != TreeData::NO_PARENT) return found;
  const std::uint32_t k = made(parent, name, line);
  slots_[i] = (std::uint64_t(hash) << 32) | (std::uint64_t(k) + 1);
  if (++indexed_ * 2 > slots_.size()) grow();
  return k;
}

bool splitPath(std::string_view path, char separator, std::size_t limit,
               std::vector<std::string_view>& components, bool& longer) {
  const char* at = path.data();
  const char* const end = at + path.size();
  const bool absolute = at < end && *at == separator;
  longer = false;
  while (at < end) {
    const char* stop = at;
    while (stop < end && *stop != separator) ++stop;
    if (stop > at) {
      if (components.size() == limit) {
        longer = true;
        break;
      }
      components.emplace_back(at, static_cast<std::size_t>(stop - at));
    }
    at = stop + 1;
  }
  return absolute;
}

bool PathTree::add(const std::vector<std::string_view>& components, bool longer, double value,
                   std::uint32_t line, std::string& error) {
  if (components.empty()) return true;
  // The previous path's nodes serve for as long as the components agree.
  std::size_t reuse = 0;
  while (reuse < previous_.size() && reuse < components.size()) {
    if (!sameName(out_.names[previous_[reuse]], components[reuse])) break;
    ++reuse;
  }
  // The prefix all paths share, and with it the depth kept. The previous
  // path shared it, so the components it has in common with this one do.
  if (first_) {
    first_ = false;
    firstPath_.assign(components.begin(), components.end());
    prefix_ = components.size();
  } else if (longer && prefix_ > components.size()) {
    prefix_ = components.size();  // cannot happen: a cut path has more than the prefix
  } else {
    std::uint64_t same = std::min<std::uint64_t>(reuse, prefix_);
    while (same < prefix_ && same < components.size() && firstPath_[same] == components[same])
      ++same;
    prefix_ = same;
  }
  const std::uint64_t rootLevel = prefix_ == 0 ? 0 : prefix_ - 1;
  const std::uint64_t kept = std::min<std::uint64_t>(components.size(), rootLevel + maxDepth_ + 1);
  reuse = std::min<std::uint64_t>(reuse, kept);
  previous_.resize(reuse);
  std::uint32_t node = reuse == 0 ? TreeData::NO_PARENT : previous_.back();
  for (std::size_t d = reuse; d < kept; ++d) {
    if (out_.size() >= TreeData::NO_PARENT - 1) {
      error = "too many nodes";
      return false;
    }
    node = child(node, components[d], line);
    previous_.push_back(node);
  }
  if (kept < components.size() || longer) {
    ++foldedPaths;
    if (folded_.size() <= node) folded_.resize(out_.size(), NONE);  // made only when needed
    addTo(folded_[node], value);
    return true;
  }
  if (!hasLine_[node] && children_[node] > 0) ++listedAfterContents;
  hasLine_[node] = 1;
  out_.lines[node] = line;
  addTo(out_.weights[node], value);
  return true;
}

void PathTree::compact(const std::vector<std::uint8_t>& drop) {
  std::vector<std::uint32_t> renumber(out_.size(), TreeData::NO_PARENT);
  std::uint32_t next = 0;
  for (std::uint32_t k = 0; k < out_.size(); ++k) {
    if (drop[k]) continue;
    renumber[k] = next;
    const std::uint32_t p = out_.parent[k];
    out_.parent[next] = p == TreeData::NO_PARENT ? p : renumber[p];
    if (next != k) {
      out_.names[next] = std::move(out_.names[k]);
      out_.weights[next] = out_.weights[k];
      out_.lines[next] = out_.lines[k];
      if (!folded_.empty()) folded_[next] = folded_[k];
    }
    ++next;
  }
  out_.parent.resize(next);
  out_.names.resize(next);
  out_.weights.resize(next);
  out_.lines.resize(next);
  if (!folded_.empty()) folded_.resize(next);
}

void PathTree::finish(bool keepFolded, const std::string* separator) {
  // Nodes kept while the shared prefix was still longer, now too deep: their
  // own values go where a path cut now would have put them.
  // No node is that deep when every level is kept, and no path was cut.
  const bool everyLevel = maxDepth_ >= TreeData::NO_PARENT;
  if (!everyLevel || !folded_.empty()) folded_.resize(out_.size(), NONE);
  const std::uint64_t cutLevel = (prefix_ == 0 ? 0 : prefix_ - 1) + maxDepth_;
  std::vector<std::uint64_t> level(everyLevel ? 0 : out_.size(), 0);
  std::vector<std::uint8_t> drop(everyLevel ? 0 : out_.size(), 0);
  std::vector<std::uint32_t> keeper(everyLevel ? 0 : out_.size(), 0);
  bool deep = false;
  for (std::uint32_t k = 0; !everyLevel && k < out_.size(); ++k) {
    const std::uint32_t p = out_.parent[k];
    level[k] = p == TreeData::NO_PARENT ? 0 : level[p] + 1;
    keeper[k] = level[k] <= cutLevel ? k : keeper[p];
    if (level[k] > cutLevel) {
      drop[k] = deep = true;
      addTo(folded_[keeper[k]], out_.weights[k]);
      addTo(folded_[keeper[k]], folded_[k]);
    }
  }
  if (deep) compact(drop);
  const std::size_t n = out_.size();
  if (keepFolded && !folded_.empty()) {
    for (std::size_t k = 0; k < n; ++k) addTo(out_.weights[k], folded_[k]);
  }
  if (separator == nullptr || n == 0) return;
  // The chain above the root: one top, no value, one child each.
  // The counts and last children made while growing serve unless nodes were dropped.
  if (deep) {
    children_.assign(n, 0);
    lastChild_.assign(n, TreeData::NO_PARENT);
  }
  std::vector<std::uint8_t>& children = children_;
  std::vector<std::uint32_t>& lastChild = lastChild_;
  std::uint32_t tops = 0, top = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t p = out_.parent[k];
    if (p == TreeData::NO_PARENT) {
      ++tops, top = k;
    } else if (deep) {
      if (children[p] < MANY_CHILDREN) ++children[p];
      lastChild[p] = k;
    }
  }
  if (tops != 1) return;
  std::uint32_t root = top;
  std::string name = absolute_ ? *separator : std::string();
  while (std::isnan(out_.weights[root]) && children[root] == 1) {
    name += out_.names[root] + *separator;
    root = lastChild[root];
  }
  if (root == top && !absolute_) return;
  name += out_.names[root];
  // Drop the chain: the nodes above the root, all made before it.
  std::vector<std::uint8_t> above(n, 0);
  for (std::uint32_t a = out_.parent[root]; a != TreeData::NO_PARENT; a = out_.parent[a])
    above[a] = 1;
  out_.names[root] = name;
  out_.parent[root] = TreeData::NO_PARENT;
  compact(above);
}

}  // namespace detail
}  // namespace hv
