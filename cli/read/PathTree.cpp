#include "read/PathTree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include <sys/mman.h>
#include <new>
#include <unordered_map>

#include "base/Pages.h"
#include "base/Threads.h"
#include "read/ReaderSupport.h"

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
inline bool sameName(std::string_view known, std::string_view name) {
  const std::size_t n = name.size();
  if (known.size() != n) return false;
  const char* a = known.data();
  const char* b = name.data();
  for (std::size_t i = n; i > 0; --i)
    if (a[i - 1] != b[i - 1]) return false;
  return true;
}

/// A name in 8 bits, from its length and its first and last bytes (all of
/// them in names up to 16 bytes): siblings mostly differ there.
inline std::uint8_t nameKey(std::string_view name) {
  const std::size_t n = name.size();
  const char* const p = name.data();
  std::uint64_t head = 0, tail = 0;
  if (n >= 8) {
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    head = a, tail = b;
  } else if (n > 0) {
    head = static_cast<unsigned char>(p[0]) |
           std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
           std::uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
  }
  std::uint64_t h = (head ^ (std::uint64_t(n) << 56)) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ tail) * 0xff51afd7ed558ccdull;
  return static_cast<std::uint8_t>(h >> 56);
}

/// A key's bit among a folder's childKeys.
inline unsigned keyBit(std::uint8_t key) {
  return 1u << (key & 15);
}

/// How many bytes `a` and `b` begin with alike: eight at a time, as paths
/// that follow each other mostly share all but their last component.
inline std::size_t commonPrefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const char* const x = a.data();
  const char* const y = b.data();
  std::size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 8 <= n; i += 8) {
    std::uint64_t u, v;
    std::memcpy(&u, x + i, 8);
    std::memcpy(&v, y + i, 8);
    if (u != v) return i + static_cast<std::size_t>(__builtin_ctzll(u ^ v) >> 3);
  }
#endif
  while (i < n && x[i] == y[i]) ++i;
  return i;
}

/// The first `separator` in [at, end), else end: eight bytes at a time.
inline const char* nextSeparator(const char* at, const char* const end, char separator) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const std::uint64_t ones = 0x0101010101010101ull;
  const std::uint64_t pattern = ones * static_cast<unsigned char>(separator);
  for (; end - at >= 8; at += 8) {
    std::uint64_t x;
    std::memcpy(&x, at, 8);
    x ^= pattern;  // a separator is now a zero byte; the first one is marked exactly
    const std::uint64_t zero = (x - ones) & ~x & (ones << 7);
    if (zero != 0) return at + (__builtin_ctzll(zero) >> 3);
  }
#endif
  while (at < end && *at != separator) ++at;
  return at;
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

void PathTree::restart() {
  out_.parent.clear();
  out_.names.clear();
  views_.clear();
  out_.weights.clear();
  out_.lines.clear();
  listedAfterContents = listedBeforeContents = foldedPaths = 0;
  prefix_ = 0;
  first_ = true;
  tops_ = 0;
  absolute_ = rootListed_ = false;
  rootValue_ = 0;
  rootLine_ = 0;
  std::fill(slots_.begin(), slots_.end(), 0);
  indexed_ = 0;
  links_.clear();
  marks_.clear();
  previous_.clear();
  previousPath_.clear();
  previousEnds_.clear();
  firstPath_.clear();
  folded_.clear();
  seen_.clear();
  values_.clear();
  topNodes_.clear();
  rootLines_.clear();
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
  if (joinable_)
    views_.reserve(nodes);
  else
    out_.names.reserve(nodes);
  out_.weights.reserve(nodes);
  out_.lines.reserve(nodes);
  links_.reserve(nodes);
  marks_.reserve(nodes);
  if (joinable_) seen_.reserve(nodes);
  // The lists of a large tree, filled a node at a time or all at once by a join.
  askForHugePages(out_.parent.data(), nodes * sizeof(std::uint32_t));
  askForHugePages(out_.names.data(), nodes * sizeof(std::string));
  askForHugePages(out_.weights.data(), nodes * sizeof(double));
  askForHugePages(out_.lines.data(), nodes * sizeof(std::uint32_t));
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
    if (out_.parent[k] == parent && sameName(nameOf(k), name)) {
      found = k;
      return i;
    }
  }
  found = TreeData::NO_PARENT;
  return i;
}

void PathTree::index(std::uint32_t node) {
  const std::uint32_t hash = hashOf(out_.parent[node], nameOf(node));
  std::size_t i = hash & mask_;
  while (slots_[i] != 0) i = (i + 1) & mask_;
  slots_[i] = (std::uint64_t(hash) << 32) | (std::uint64_t(node) + 1);
  if (++indexed_ * 2 > slots_.size()) grow();
}

std::uint32_t PathTree::made(std::uint32_t parent, std::string_view name, std::uint8_t key,
                             std::uint32_t line) {
  const auto k = static_cast<std::uint32_t>(out_.size());
  out_.parent.push_back(parent);
  if (joinable_)
    views_.push_back(name);
  else
    out_.names.emplace_back(name);
  out_.weights.push_back(NONE);
  out_.lines.push_back(line);
  marks_.push_back({key, 0, 0, 0});
  if (joinable_) {
    seen_.push_back({0, 0, 0});
    if (parent == TreeData::NO_PARENT)
      topNodes_.push_back(k);
    else if (seen_[parent].childLine == 0)
      seen_[parent].childLine = line;
  }
  if (parent == TreeData::NO_PARENT) {
    links_.push_back({TreeData::NO_PARENT, TreeData::NO_PARENT});
    ++tops_;
    return k;
  }
  Mark& up = marks_[parent];
  if (up.hasLine && up.children == 0) ++listedBeforeContents;
  if (up.children < MANY_CHILDREN) ++up.children;
  up.childKeys = static_cast<std::uint16_t>(up.childKeys | keyBit(key));
  const std::uint32_t previous = links_[parent].lastChild;
  links_[parent].lastChild = k;
  links_.push_back({TreeData::NO_PARENT, previous});
  return k;
}

std::uint32_t PathTree::child(std::uint32_t parent, std::string_view name, std::uint32_t line) {
  if (parent != TreeData::NO_PARENT && marks_[parent].children <= LISTED_CHILDREN) {
    // A few children, most often just made: walking them beats a random
    // access into the index, and a node just made has none to walk. Most
    // new names are known new from the folder's bits of its children's
    // keys, and the keys settle nearly every comparison of the rest.
    const std::uint8_t key = nameKey(name);
    if (marks_[parent].childKeys & keyBit(key)) {
      for (std::uint32_t k = links_[parent].lastChild; k != TreeData::NO_PARENT;
           k = links_[k].prevSibling) {
        if (marks_[k].key == key && sameName(nameOf(k), name)) return k;
      }
    }
    const std::uint32_t k = made(parent, name, key, line);
    if (marks_[parent].children == LISTED_CHILDREN + 1) {
      // Too many to walk from now on: all of them go into the index.
      for (std::uint32_t c = k; c != TreeData::NO_PARENT; c = links_[c].prevSibling) index(c);
    }
    return k;
  }
  const std::uint32_t hash = hashOf(parent, name);
  std::uint32_t found = 0;
  const std::size_t i = slotOf(hash, parent, name, found);
  if (found != TreeData::NO_PARENT) return found;
  const std::uint32_t k = made(parent, name, nameKey(name), line);
  slots_[i] = (std::uint64_t(hash) << 32) | (std::uint64_t(k) + 1);
  if (++indexed_ * 2 > slots_.size()) grow();
  return k;
}

bool PathTree::add(const std::vector<std::string_view>& components, bool longer, double value,
                   std::uint32_t line, std::string& error) {
  if (components.empty()) return true;
  // The previous path's nodes serve for as long as the components agree.
  std::size_t reuse = 0;
  while (reuse < previous_.size() && reuse < components.size()) {
    if (!sameName(nameOf(previous_[reuse]), components[reuse])) break;
    ++reuse;
  }
  previousEnds_.clear();  // the next path given as text shares no bytes with this one
  return addAfter(reuse, components.data() + reuse, components.size() - reuse, longer, value, line,
                  error);
}

bool PathTree::addPath(std::string_view path, char separator, double value, std::uint32_t line,
                       std::string& error) {
  // The previous path's components that lie whole within the bytes both
  // paths begin with, and end there in this path too ("a/b" is no part of
  // "a/bc"), are this path's first.
  const std::size_t common = commonPrefix(previousPath_, path);
  const std::size_t known = std::min(previousEnds_.size(), previous_.size());
  std::size_t shared = 0;
  for (std::size_t d = 0; d < known; ++d) shared += previousEnds_[d] < common;  // ends ascend
  if (shared < known && previousEnds_[shared] == common &&
      (common == path.size() || path[common] == separator))
    ++shared;
  previousEnds_.resize(shared);
  // Split the rest, only as deep as can be kept.
  const std::uint64_t levels = keptLevels();
  std::size_t count = 0;
  bool longer = false;
  const char* const begin = path.data();
  const char* const end = begin + path.size();
  const char* at = begin + (shared == 0 ? 0 : previousEnds_.back());
  while (at < end) {
    const char* const stop = nextSeparator(at, end, separator);
    if (stop > at) {
      if (shared + count >= levels) {
        longer = true;
        break;
      }
      if (count == rest_.size()) rest_.resize(2 * count + 8);
      rest_[count++] = std::string_view(at, static_cast<std::size_t>(stop - at));
      previousEnds_.push_back(static_cast<std::size_t>(stop - begin));
    }
    at = stop + 1;
  }
  // Only the bytes after the shared ones change.
  previousPath_.resize(path.size());
  std::memcpy(&previousPath_[common], path.data() + common, path.size() - common);
  if (shared + count == 0) {
    error = "an empty path";
    return false;
  }
  return addAfter(shared, rest_.data(), count, longer, value, line, error);
}

bool PathTree::addAfter(std::size_t shared, const std::string_view* rest, std::size_t count,
                        bool longer, double value, std::uint32_t line, std::string& error) {
  const std::size_t total = shared + count;
  // Component d of the path, for d >= shared.
  auto component = [&](std::size_t d) { return rest[d - shared]; };
  // The prefix all paths share, and with it the depth kept. The previous
  // path shared it, so the components it has in common with this one do.
  if (first_) {
    first_ = false;
    firstPath_.assign(rest, rest + count);  // nothing shared before the first path
    prefix_ = total;
  } else if (longer && prefix_ > total) {
    prefix_ = total;  // cannot happen: a cut path has more than the prefix
  } else {
    std::uint64_t same = std::min<std::uint64_t>(shared, prefix_);
    while (same < prefix_ && same < total && firstPath_[same] == component(same)) ++same;
    prefix_ = same;
  }
  const std::uint64_t rootLevel = prefix_ == 0 ? 0 : prefix_ - 1;
  const std::uint64_t kept = std::min<std::uint64_t>(total, rootLevel + maxDepth_ + 1);
  const std::size_t reuse = std::min<std::uint64_t>(shared, kept);
  previous_.resize(reuse);
  std::uint32_t node = reuse == 0 ? TreeData::NO_PARENT : previous_.back();
  for (std::size_t d = reuse; d < kept; ++d) {
    if (out_.size() >= TreeData::NO_PARENT - 1) {
      error = "too many nodes";
      return false;
    }
    node = child(node, component(d), line);
    previous_.push_back(node);
  }
  if (kept < total || longer) {
    ++foldedPaths;
    if (folded_.size() <= node) folded_.resize(out_.size(), NONE);  // made only when needed
    addTo(folded_[node], value);
    return true;
  }
  Mark& mark = marks_[node];
  if (!mark.hasLine && mark.children > 0) ++listedAfterContents;
  mark.hasLine = 1;
  out_.lines[node] = line;
  if (joinable_) {
    Seen& seen = seen_[node];
    if (seen.ownLine == 0) seen.ownLine = line;
    if (!std::isnan(value)) {
      // A sum of several values, added to a value from before, would not be
      // the same double as the values added to it one by one: they are kept.
      if (seen.values == 1) values_.emplace_back(node, out_.weights[node]);
      if (seen.values >= 1) values_.emplace_back(node, value);
      if (seen.values < 2) ++seen.values;
    }
  }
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

void PathTree::addRoot(double value, std::uint32_t line) {
  if (joinable_) rootLines_.push_back({value, line, out_.size() > 0});
  if (rootListed_) {
    addTo(rootValue_, value);
    return;
  }
  rootListed_ = true;
  rootValue_ = value;
  rootLine_ = line;
  // du lists the root last, after all it holds; find lists it first.
  ++(out_.size() > 0 ? listedAfterContents : listedBeforeContents);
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
  if (rootListed_) {
    // The listed root holds every top; a chain below it keeps its names.
    for (std::uint32_t k = 0; k < n; ++k) {
      if (out_.parent[k] == TreeData::NO_PARENT) out_.parent[k] = static_cast<std::uint32_t>(n);
    }
    out_.parent.push_back(TreeData::NO_PARENT);
    out_.names.push_back(separator ? *separator : std::string("/"));
    out_.weights.push_back(rootValue_);
    out_.lines.push_back(rootLine_);
    return;
  }
  if (separator == nullptr || n == 0) return;
  // The chain above the root: one top, no value, one child each.
  // No top is ever dropped, and the first node made is one.
  if (tops_ != 1) return;
  // The counts and last children made while growing serve unless nodes were
  // dropped, or the tree was joined from parts: then an only child is the
  // first node after its parent that has it, and no later one has. The
  // nodes after a node are searched for its first two children, mostly
  // found soon; should the searches come to more nodes than the tree has,
  // the children of all are counted (up to 2) from the parents at once.
  const bool counted = deep || joined_;
  std::vector<std::uint8_t> children;
  std::size_t searched = 0;
  auto onlyChild = [&](std::uint32_t node) {
    if (!counted) return marks_[node].children == 1 ? links_[node].lastChild : TreeData::NO_PARENT;
    if (children.empty()) {
      std::uint32_t first = TreeData::NO_PARENT;
      std::size_t k = node + 1;
      for (; k < n && searched < n; ++k, ++searched) {
        if (out_.parent[k] != node) continue;
        if (first != TreeData::NO_PARENT) return TreeData::NO_PARENT;
        first = static_cast<std::uint32_t>(k);
      }
      if (k == n) return first;
      children.assign(n, 0);
      for (std::size_t c = 0; c < n; ++c) {
        const std::uint32_t p = out_.parent[c];
        if (p != TreeData::NO_PARENT && children[p] < 2) ++children[p];
      }
    }
    if (children[node] != 1) return TreeData::NO_PARENT;
    std::uint32_t k = node + 1;
    while (out_.parent[k] != node) ++k;
    return k;
  };
  const std::uint32_t top = 0;
  std::uint32_t root = top;
  std::string name = absolute_ ? *separator : std::string();
  for (std::uint32_t only;
       std::isnan(out_.weights[root]) && (only = onlyChild(root)) != TreeData::NO_PARENT;) {
    name += out_.names[root] + *separator;
    root = only;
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

std::uint32_t PathTree::find(std::uint32_t parent, std::string_view name) const {
  if (parent != TreeData::NO_PARENT && marks_[parent].children <= LISTED_CHILDREN) {
    const std::uint8_t key = nameKey(name);
    if ((marks_[parent].childKeys & keyBit(key)) == 0) return TreeData::NO_PARENT;
    for (std::uint32_t k = links_[parent].lastChild; k != TreeData::NO_PARENT;
         k = links_[k].prevSibling) {
      if (marks_[k].key == key && sameName(nameOf(k), name)) return k;
    }
    return TreeData::NO_PARENT;
  }
  std::uint32_t found = 0;
  slotOf(hashOf(parent, name), parent, name, found);
  return found;
}

void FreeSlots::operator()(std::uint32_t* slots) const {
  ::munmap(slots, bytes);
}

namespace {

// Zeroed slots for an index of `count`: fresh pages, each given the thread
// that first writes it.
std::unique_ptr<std::uint32_t[], FreeSlots> zeroedSlots(std::size_t count) {
  const std::size_t bytes = count * sizeof(std::uint32_t);
  void* slots = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (slots == MAP_FAILED) throw std::bad_alloc();
  // Written all over at once: large pages fault a few times, not thousands.
  static_cast<void>(::madvise(slots, bytes, MADV_HUGEPAGE));
  return std::unique_ptr<std::uint32_t[], FreeSlots>(static_cast<std::uint32_t*>(slots),
                                                     FreeSlots{bytes});
}

}  // namespace

// The joined tree's index is cut into parts of JOIN_PART slots by the top
// bits of the hash, each filled by one thread alone, within its own cache.
namespace {
constexpr std::size_t JOIN_PART = 4096;
}

std::uint32_t PathTree::findJoined(std::uint32_t parent, std::string_view name) const {
  const std::uint32_t hash = hashOf(parent, name);
  const std::size_t part = std::min(joinSlotCount_, JOIN_PART);
  const std::size_t base = joinPartBits_ == 0 ? 0 : (hash >> (32 - joinPartBits_)) * part;
  for (std::size_t i = hash;; ++i) {
    const std::uint32_t slot = joinSlots_[base + (i & (part - 1))];
    if (slot == 0) break;
    const std::uint32_t k = slot - 1;
    if (out_.parent[k] == parent && sameName(out_.names[k], name)) return k;
  }
  for (auto [at, end] = joinSpill_.equal_range(hash); at != end; ++at) {
    const std::uint32_t k = at->second;
    if (out_.parent[k] == parent && sameName(out_.names[k], name)) return k;
  }
  return TreeData::NO_PARENT;
}

void PathTree::indexJoined(std::size_t from, std::size_t to, std::size_t least) {
  // Room for the nodes at most 5/8 full.
  std::size_t want = joinSlots_ ? joinSlotCount_ : 1024;
  while (want * 5 < to * 8 || want < least) want *= 2;
  if (!joinSlots_ || want > joinSlotCount_) {
    joinSlots_ = zeroedSlots(want);
    joinSlotCount_ = want;
    joinPartBits_ = 0;
    while ((JOIN_PART << joinPartBits_) < want) ++joinPartBits_;
    joinFill_.assign(std::size_t(1) << joinPartBits_, 0);
    joinSpill_.clear();
    from = 0;  // everything again, in the larger index
  }
  const std::size_t n = to - from;
  joinIndexed_ = to;
  if (n == 0) return;
  // The nodes' hashes, sorted by the part of the index they go to (counted
  // a block of nodes at a time), so that each part is filled at once.
  const std::size_t parts = joinFill_.size();
  const std::size_t part = std::min(joinSlotCount_, JOIN_PART);
  const unsigned bits = joinPartBits_;
  auto partOf = [bits](std::uint32_t hash) {
    return bits == 0 ? std::size_t(0) : std::size_t(hash >> (32 - bits));
  };
  const std::size_t block = 1 << 16;
  const std::size_t blocks = (n + block - 1) / block;
  const unsigned threads = threadsFor(n, block);
  std::vector<std::uint32_t> hashes(n);
  std::vector<std::uint32_t> counts(blocks * parts, 0);
  std::atomic<std::size_t> next{0};
  onThreads(threads, [&](unsigned) {
    for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      std::uint32_t* const count = &counts[b * parts];
      for (std::size_t i = b * block, end = std::min(n, i + block); i < end; ++i) {
        const std::uint32_t hash = hashOf(out_.parent[from + i], out_.names[from + i]);
        hashes[i] = hash;
        ++count[partOf(hash)];
      }
    }
  });
  std::vector<std::size_t> starts(parts + 1, 0);
  {
    std::size_t at = 0;
    for (std::size_t q = 0; q < parts; ++q) {
      starts[q] = at;
      for (std::size_t b = 0; b < blocks; ++b) {
        const std::uint32_t c = counts[b * parts + q];
        counts[b * parts + q] = static_cast<std::uint32_t>(at - starts[q]);
        at += c;
      }
    }
    starts[parts] = at;
  }
  std::vector<std::uint64_t> sorted(n);  // hash << 32 | node + 1
  next = 0;
  onThreads(threads, [&](unsigned) {
    for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      std::uint32_t* const at = &counts[b * parts];
      for (std::size_t i = b * block, end = std::min(n, i + block); i < end; ++i) {
        const std::size_t q = partOf(hashes[i]);
        sorted[starts[q] + at[q]++] = std::uint64_t(hashes[i]) << 32 | (from + i + 1);
      }
    }
  });
  next = 0;
  constexpr std::size_t PARTS_AT_ONCE = 16;
  const std::size_t groups = (parts + PARTS_AT_ONCE - 1) / PARTS_AT_ONCE;
  // What a part has no room for, should names ever crowd into one, goes to
  // a list beside the index.
  std::vector<std::vector<std::uint64_t>> spilt(groups);
  onThreads(threads, [&](unsigned) {
    for (std::size_t g; (g = next.fetch_add(1, std::memory_order_relaxed)) < groups;) {
      for (std::size_t q = g * PARTS_AT_ONCE, last = std::min(parts, q + PARTS_AT_ONCE); q < last;
           ++q) {
        std::uint32_t* const slots = joinSlots_.get() + q * part;
        for (std::size_t e = starts[q]; e < starts[q + 1]; ++e) {
          if (8 * joinFill_[q] >= 7 * part) {
            spilt[g].push_back(sorted[e]);
            continue;
          }
          ++joinFill_[q];
          std::size_t at = sorted[e] >> 32;
          while (slots[at & (part - 1)] != 0) ++at;
          slots[at & (part - 1)] = static_cast<std::uint32_t>(sorted[e]);
        }
      }
    }
  });
  for (const std::vector<std::uint64_t>& entries : spilt) {
    for (std::uint64_t entry : entries)
      joinSpill_.emplace(static_cast<std::uint32_t>(entry >> 32),
                         static_cast<std::uint32_t>(entry) - 1);
  }
}

void PathTree::namesAhead(std::size_t nodes) {
  // Not into the room reserved past the nodes expected.
  nodes = std::min(nodes, out_.names.capacity() / 9 * 8);
  if (nodes > out_.names.size()) out_.names.resize(nodes);
}

void PathTree::startJoining() {
  // What growing one path at a time kept of the nodes so far goes into the
  // joined tree's index and states; it is not kept up from now on.
  joined_ = true;
  const std::size_t n = out_.size();
  state_.resize(n);
  for (std::size_t k = 0; k < n; ++k)
    state_[k] = static_cast<std::uint8_t>(marks_[k].hasLine | (marks_[k].children > 0 ? 2 : 0));
  std::vector<Link>().swap(links_);
  std::vector<Mark>().swap(marks_);
  std::vector<std::uint64_t>().swap(slots_);
  std::vector<std::uint32_t>().swap(previous_);
  previousEnds_.clear();
  previousPath_.clear();
  indexJoined(0, n, std::max(n, out_.parent.capacity()));
}

bool PathTree::join(PathTree* const* parts, const std::uint32_t* lineOffsets, std::size_t count,
                    unsigned threads, std::uint32_t& failedLine, std::string& error) {
  if (!joined_)
    startJoining();
  else
    indexJoined(joinIndexed_, out_.size(), 0);  // the nodes the last join made
  constexpr std::uint8_t OWN_LINE = 1, CHILDREN = 2;
  // A node met in a part: a node of the tree (below 2^32), or node l of
  // part s, marked by the top bit.
  constexpr std::uint64_t IN_PART = std::uint64_t(1) << 63;
  auto inPart = [](std::size_t s, std::uint32_t l) {
    return IN_PART | (std::uint64_t(s) << 32) | l;
  };
  struct Key {
    std::uint64_t parent;
    std::string_view name;
    bool operator==(const Key& other) const { return parent == other.parent && name == other.name; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::string_view>()(key.name) ^ (key.parent * 0x9E3779B97F4A7C15ull);
    }
  };
  // The nodes of this round made under a node from before their part, or as
  // tops: the rest are found in their parts.
  std::unordered_map<Key, std::uint64_t, KeyHash> madeUnder;
  struct Joining {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> known;  // part node, what it is
    std::vector<std::uint8_t> old;                               // by part node: known
    std::vector<std::uint32_t> node;                             // by part node: its index here
    std::size_t base = 0;                                        // the first node it makes
    std::uint64_t before = 0, after = 0;                         // its listedBefore/After
    std::uint64_t tops = 0;
  };
  std::vector<Joining> joining(count);
  // Which nodes of each part are known from before it: those reached from its
  // tops through known nodes. Looked up in the part that made them, the
  // index of the tree, or the nodes made under nodes from before.
  auto lookUp = [&](std::uint64_t parent, std::string_view name) -> std::uint64_t {
    if (parent & IN_PART) {
      const std::uint32_t k =
          parts[(parent >> 32) & 0x7FFFFFFF]->find(static_cast<std::uint32_t>(parent), name);
      if (k != TreeData::NO_PARENT) return (parent & ~std::uint64_t(0xFFFFFFFF)) | k;
    } else {
      const std::uint32_t k = findJoined(static_cast<std::uint32_t>(parent), name);
      if (k != TreeData::NO_PARENT) return k;
    }
    const auto found = madeUnder.find(Key{parent, name});
    return found == madeUnder.end() ? TreeData::NO_PARENT : found->second;
  };
  const std::size_t before = out_.size();
  std::size_t total = before;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> open;  // what a node is, part node
  for (std::size_t s = 0; s < count; ++s) {
    PathTree& part = *parts[s];
    Joining& j = joining[s];
    open.clear();
    for (std::uint32_t top : part.topNodes_) open.emplace_back(TreeData::NO_PARENT, top);
    while (!open.empty()) {
      const auto [parent, l] = open.back();
      open.pop_back();
      const std::string_view name = part.nameOf(l);
      const std::uint64_t found = lookUp(parent, name);
      if (found == TreeData::NO_PARENT) {
        madeUnder.emplace(Key{parent, name}, inPart(s, l));
        continue;
      }
      j.known.emplace_back(l, found);
      for (std::uint32_t c = part.links_[l].lastChild; c != TreeData::NO_PARENT;
           c = part.links_[c].prevSibling)
        open.emplace_back(found, c);
    }
    j.base = total;
    const std::size_t made = part.out_.size() - j.known.size();
    if (total + made > TreeData::NO_PARENT - 1) {
      // The first node that does not fit: the part's nodes were made in order.
      std::vector<std::uint8_t> old(part.out_.size(), 0);
      for (const auto& known : j.known) old[known.first] = 1;
      std::size_t k = 0;
      for (std::size_t fits = TreeData::NO_PARENT - 1 - total;; ++k) {
        if (old[k]) continue;
        if (fits == 0) break;
        --fits;
      }
      failedLine = lineOffsets[s] + part.out_.lines[k];
      error = "too many nodes";
      return false;
    }
    total += made;
  }
  // Each part's new nodes numbered, the tree's lists made as long, on the threads.
  // The names, the longest list, are made on one thread: the pages they
  // take, but for their first slice, are made ready on others meanwhile,
  // the last first, so that that thread does not zero them all alone.
  constexpr std::size_t SLICE = std::size_t{4} << 20;
  const std::size_t nameBytes = out_.names.capacity() >= total && total > out_.names.size()
                                    ? (total - out_.names.size()) * sizeof(std::string)
                                    : 0;
  const std::size_t slices = nameBytes / SLICE;
  char* const spare = reinterpret_cast<char*>(out_.names.data() + out_.names.size());
  constexpr std::size_t LISTS = 5;
  const std::size_t tasks = LISTS + slices + count;
  std::atomic<std::size_t> next{0};
  const unsigned workers =
      static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, tasks)));
  onThreads(workers, [&](unsigned) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
      if (i == 0) {
        out_.names.resize(total);
      } else if (i == 1) {
        out_.parent.resize(total);
      } else if (i == 2) {
        out_.weights.resize(total);
      } else if (i == 3) {
        out_.lines.resize(total);
      } else if (i == 4) {
        state_.resize(total);
      } else if (i < LISTS + slices) {
        const std::size_t slice = slices - (i - LISTS);  // the last first; 0 not at all
        const std::size_t from = slice * SLICE, to = std::min(nameBytes, from + SLICE);
        preparePages(spare + from, to - from);
      } else {
        Joining& j = joining[i - LISTS - slices];
        const std::size_t n = parts[i - LISTS - slices]->out_.size();
        j.old.assign(n, 0);
        for (const auto& known : j.known) j.old[known.first] = 1;
        j.node.resize(n);
        std::uint32_t k = static_cast<std::uint32_t>(j.base);
        for (std::size_t l = 0; l < n; ++l)
          if (!j.old[l]) j.node[l] = k++;
      }
    }
  });
  for (Joining& j : joining) {
    for (const auto& [l, what] : j.known)
      j.node[l] = what & IN_PART ? joining[(what >> 32) & 0x7FFFFFFF].node[what & 0xFFFFFFFF]
                                 : static_cast<std::uint32_t>(what);
  }
  // The new nodes into the tree and its index, on the threads.
  next = 0;
  onThreads(static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, count))),
            [&](unsigned) {
              for (std::size_t s; (s = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
                PathTree& part = *parts[s];
                Joining& j = joining[s];
                const std::uint32_t offset = lineOffsets[s];
                for (std::size_t l = 0; l < part.out_.size(); ++l) {
                  if (j.old[l]) continue;
                  const std::uint32_t k = j.node[l];
                  const std::uint32_t up = part.out_.parent[l];
                  const std::uint32_t p = up == TreeData::NO_PARENT ? up : j.node[up];
                  out_.parent[k] = p;
                  out_.names[k].assign(part.views_[l].data(), part.views_[l].size());
                  out_.weights[k] = part.out_.weights[l];
                  out_.lines[k] = part.out_.lines[l] + offset;
                  const Seen seen = part.seen_[l];
                  state_[k] = static_cast<std::uint8_t>((seen.ownLine != 0 ? OWN_LINE : 0) |
                                                        (seen.childLine != 0 ? CHILDREN : 0));
                  if (seen.ownLine != 0 && seen.childLine != 0)
                    ++(seen.ownLine < seen.childLine ? j.before : j.after);
                  j.tops += p == TreeData::NO_PARENT;
                }
              }
            });
  // What the parts say of nodes from before them, in the order of the lines.
  for (std::size_t s = 0; s < count; ++s) {
    PathTree& part = *parts[s];
    Joining& j = joining[s];
    const std::uint32_t offset = lineOffsets[s];
    listedBeforeContents += j.before;
    listedAfterContents += j.after;
    tops_ += j.tops;
    for (const RootLine& root : part.rootLines_) {
      if (rootListed_) {
        addTo(rootValue_, root.value);
        continue;
      }
      rootListed_ = true;
      rootValue_ = root.value;
      rootLine_ = root.line + offset;
      ++(j.base > 0 || root.afterNodes ? listedAfterContents : listedBeforeContents);
    }
    for (const auto& [l, what] : j.known) {
      const std::uint32_t k = j.node[l];
      const Seen seen = part.seen_[l];
      if (seen.values == 1) addTo(out_.weights[k], part.out_.weights[l]);
      if (seen.ownLine != 0) out_.lines[k] = part.out_.lines[l] + offset;
      std::uint8_t& state = state_[k];
      // A first line of its own, or a first child, after what came before.
      if (seen.ownLine != 0 && !(state & OWN_LINE) &&
          ((state & CHILDREN) || (seen.childLine != 0 && seen.childLine < seen.ownLine)))
        ++listedAfterContents;
      if (seen.childLine != 0 && !(state & CHILDREN) &&
          ((state & OWN_LINE) || (seen.ownLine != 0 && seen.ownLine < seen.childLine)))
        ++listedBeforeContents;
      state = static_cast<std::uint8_t>(state | (seen.ownLine != 0 ? OWN_LINE : 0) |
                                        (seen.childLine != 0 ? CHILDREN : 0));
    }
    for (const auto& [l, value] : part.values_)
      if (j.old[l]) addTo(out_.weights[j.node[l]], value);
  }
  return true;
}

}  // namespace detail
}  // namespace hv
