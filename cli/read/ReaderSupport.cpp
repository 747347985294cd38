#include "read/ReaderSupport.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "base/Threads.h"

#include "text/TextEncoding.h"

namespace hv {
namespace detail {

std::size_t utf8Length(std::string_view text, std::size_t i) {
  return utf8SequenceLength(text, i);
}

std::string inQuotes(std::string_view text) {
  constexpr std::size_t LONGEST = 80;
  static const char HEX[] = "0123456789abcdef";
  std::string result = "\"";
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (++shown > LONGEST) {
      result += "...";
      break;
    }
    const char ch = text[i];
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // A whole UTF-8 character as it stands; any other byte as \xNN.
      const std::size_t length = utf8Length(text, i);
      if (length > 0) {
        result.append(text.substr(i, length));
        i += length;
        continue;
      }
    }
    ++i;
    if (c == '"' || c == '\\') {
      result += '\\';
      result += ch;
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\t') {
      result += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      result += "\\x";
      result += HEX[c >> 4];
      result += HEX[c & 15];
    } else {
      result += ch;
    }
  }
  result += '"';
  return result;
}

bool checkWeight(double weight, std::string& why) {
  if (std::isnan(weight) || std::isinf(weight)) {
    why = "is not finite";
    return false;
  }
  if (weight < 0) {
    why = "is negative";
    return false;
  }
  return true;
}

bool parseWeight(std::string_view text, double& weight, std::string& why) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) {
    weight = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  std::string_view digits = text;
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end != digits.data() + digits.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    why = "is not a number";
    return false;
  }
  if (ec == std::errc::result_out_of_range) {
    // The text is a number, only too large or too small for a double:
    // strtod rounds it to infinity or towards zero.
    value = std::strtod(std::string(digits).c_str(), nullptr);
  }
  if (!checkWeight(value, why)) return false;
  weight = value;
  return true;
}

std::string recordPlace(const TreeData& tree, std::uint32_t k, RecordPlace place) {
  if (place == RecordPlace::Line) return tree.source + ":" + std::to_string(tree.lines[k]);
  return tree.source + ":[" + std::to_string(k) + "]";
}

namespace {

/// An open-addressing table from id text to record index, filled by several
/// threads at once. Each slot holds the upper half of the id's hash beside
/// the index, so that most probes are settled without touching the id
/// itself; of records with equal ids the slot keeps the first.
class IdIndex {
 public:
  IdIndex(const std::vector<std::string>& ids, unsigned threads) : ids_(ids) {
    std::size_t capacity = 16;
    while (capacity < ids.size() * 2) capacity *= 2;
    // Left uninitialised: the threads below fill it, each its own part.
    slots_.reset(new std::atomic<std::uint64_t>[capacity]);  // NOLINT(modernize-make-unique)
    mask_ = capacity - 1;
    onThreads(threads, [&](unsigned t) {
      const std::size_t last = capacity * (t + 1) / threads;
      for (std::size_t i = capacity * t / threads; i < last; ++i)
        slots_[i].store(EMPTY, std::memory_order_relaxed);
    });
  }

  /// Adds record k, or lowers its id's slot to k when a later record with
  /// that id is there.
  void insert(std::uint32_t k) {
    const std::string& id = ids_[k];
    const std::uint64_t h = hashOf(id);
    const std::uint64_t entry = (h & HIGH) | k;
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      std::atomic<std::uint64_t>& slot = slots_[i];
      std::uint64_t seen = slot.load(std::memory_order_acquire);
      while (seen == EMPTY) {
        if (slot.compare_exchange_weak(seen, entry, std::memory_order_acq_rel)) return;
      }
      if ((seen & HIGH) != (h & HIGH) || ids_[static_cast<std::uint32_t>(seen)] != id) continue;
      // The slot of this id: its hash half stays, only the index may fall.
      while (static_cast<std::uint32_t>(seen) > k &&
             !slot.compare_exchange_weak(seen, entry, std::memory_order_acq_rel)) {
      }
      return;
    }
  }

  /// Asks the memory for the slot where `id`'s search starts; lookups in a
  /// random order otherwise wait for each slot in turn.
  void prefetch(std::string_view id) const { __builtin_prefetch(&slots_[hashOf(id) & mask_]); }

  /// The first record with the id `id`, or NONE. Only once every insert is done.
  std::uint32_t find(std::string_view id) const { return find(id, hashOf(id)); }

  /// The same for an id whose hash() is `h`.
  std::uint32_t find(std::string_view id, std::uint64_t h) const {
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i].load(std::memory_order_relaxed);
      if (slot == EMPTY) return NONE;
      if ((slot & HIGH) == (h & HIGH) && ids_[static_cast<std::uint32_t>(slot)] == id)
        return static_cast<std::uint32_t>(slot);
    }
  }

  /// Asks the memory for the slot of the hash `h`, and for the id of the
  /// record there if the slot is at hand already.
  void prefetchSlot(std::uint64_t h) const { __builtin_prefetch(&slots_[h & mask_]); }
  void prefetchId(std::uint64_t h) const {
    const std::uint64_t slot = slots_[h & mask_].load(std::memory_order_relaxed);
    if (slot != EMPTY) __builtin_prefetch(&ids_[static_cast<std::uint32_t>(slot)]);
  }

  static std::uint64_t hash(std::string_view id) { return hashOf(id); }

  static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

 private:
  static constexpr std::uint64_t EMPTY = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::uint64_t HIGH = 0xFFFFFFFF00000000ull;

  static std::uint64_t hashOf(std::string_view id) {
    // Spread the bits: the slot comes from the low bits, the check from the high ones.
    std::uint64_t h = std::hash<std::string_view>()(id);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
  }

  const std::vector<std::string>& ids_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> slots_;
  std::size_t mask_ = 0;
};

/// The least of the records each thread found, or NONE.
std::uint32_t earliest(const std::vector<std::uint32_t>& found) {
  return *std::min_element(found.begin(), found.end());
}

}  // namespace

std::vector<std::size_t> stretchCuts(std::string_view text, std::size_t start,
                                     std::size_t partBytes) {
  std::vector<std::size_t> cuts = {start};
  for (std::size_t at = start + partBytes; at < text.size(); at += partBytes) {
    const std::size_t newline = text.find('\n', std::max(at, cuts.back() + 1) - 1);
    if (newline == std::string_view::npos || newline + 1 >= text.size()) break;
    if (newline + 1 > cuts.back()) cuts.push_back(newline + 1);
    at = std::max(at, newline + 1);
  }
  return cuts;
}

bool resolveParents(TreeData& out, const std::vector<std::string>& parentIds, RecordPlace place,
                    std::string& error) {
  return resolveParents(out, &parentIds, 1, place, error, threadsFor(parentIds.size(), 1 << 16));
}

bool resolveParents(TreeData& out, const std::vector<std::string>* parts, std::size_t partCount,
                    RecordPlace place, std::string& error, unsigned threads) {
  const std::uint32_t n = static_cast<std::uint32_t>(out.ids.size());
  threads = std::max(1u, std::min<unsigned>(threads, std::max<std::uint32_t>(1, n)));
  constexpr std::uint32_t NONE = IdIndex::NONE;
  constexpr std::uint32_t AHEAD = 16;
  IdIndex index(out.ids, threads);
  // Every record in, each thread a stretch of them; then the first record
  // whose id an earlier one has, as a reading in order would meet it.
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t last = static_cast<std::uint32_t>(std::uint64_t{n} * (t + 1) / threads);
    for (std::uint32_t k = static_cast<std::uint32_t>(std::uint64_t{n} * t / threads); k < last;
         ++k) {
      if (k + AHEAD < last) index.prefetch(out.ids[k + AHEAD]);
      index.insert(k);
    }
  });
  std::vector<std::uint32_t> found(threads, NONE);
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t last = static_cast<std::uint32_t>(std::uint64_t{n} * (t + 1) / threads);
    for (std::uint32_t k = static_cast<std::uint32_t>(std::uint64_t{n} * t / threads); k < last;
         ++k) {
      if (k + AHEAD < last) index.prefetch(out.ids[k + AHEAD]);
      if (index.find(out.ids[k]) != k) {
        found[t] = k;
        return;
      }
    }
  });
  if (const std::uint32_t k = earliest(found); k != NONE) {
    const std::uint32_t first = index.find(out.ids[k]);
    std::string firstPlace = place == RecordPlace::Line ? "line " + std::to_string(out.lines[first])
                                                        : "[" + std::to_string(first) + "]";
    error = recordPlace(out, k, place) + ": node " + inQuotes(out.ids[k]) +
            ": duplicate id, first used at " + firstPlace;
    return false;
  }
  // The parents, each thread a stretch of the records across the parts.
  std::vector<std::uint32_t> offset(partCount + 1, 0);
  for (std::size_t p = 0; p < partCount; ++p)
    offset[p + 1] = offset[p] + static_cast<std::uint32_t>(parts[p].size());
  std::fill(found.begin(), found.end(), NONE);
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t first = static_cast<std::uint32_t>(std::uint64_t{n} * t / threads);
    const std::uint32_t last = static_cast<std::uint32_t>(std::uint64_t{n} * (t + 1) / threads);
    std::size_t p = static_cast<std::size_t>(std::upper_bound(offset.begin(), offset.end(), first) -
                                             offset.begin() - 1);
    // The lookups wait on the memory twice, for the slot and for the id it
    // names: the hashes of the next ids are kept, so that each slot is asked
    // for well ahead and the id in it a little ahead.
    constexpr std::uint32_t RING = 2 * AHEAD;
    std::uint64_t hashes[RING];
    auto parentId = [&](std::uint32_t k, std::size_t& q) -> const std::string& {
      while (k >= offset[q + 1]) ++q;
      return parts[q][k - offset[q]];
    };
    std::size_t ahead = p;
    for (std::uint32_t k = first; k < last && k < first + RING; ++k) {
      hashes[k % RING] = IdIndex::hash(parentId(k, ahead));
      index.prefetchSlot(hashes[k % RING]);
    }
    for (std::uint32_t k = first; k < last; ++k) {
      const std::string& id = parentId(k, p);
      const std::uint64_t h = hashes[k % RING];
      if (k + AHEAD < last) index.prefetchId(hashes[(k + AHEAD) % RING]);
      if (k + RING < last) {
        hashes[k % RING] = IdIndex::hash(parentId(k + RING, ahead));
        index.prefetchSlot(hashes[k % RING]);
      }
      if (id.empty()) {
        out.parent[k] = TreeData::NO_PARENT;
        continue;
      }
      const std::uint32_t parent = index.find(id, h);
      if (parent == NONE) {
        found[t] = k;
        return;
      }
      out.parent[k] = parent;
    }
  });
  if (const std::uint32_t k = earliest(found); k != NONE) {
    const std::size_t p = static_cast<std::size_t>(
        std::upper_bound(offset.begin(), offset.end(), k) - offset.begin() - 1);
    error = recordPlace(out, k, place) + ": node " + inQuotes(out.ids[k]) + ": parent " +
            inQuotes(parts[p][k - offset[p]]) + " does not exist";
    return false;
  }
  return true;
}

std::string_view withoutBom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

bool isBlank(std::string_view text) {
  for (char c : withoutBom(text))
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace detail
}  // namespace hv
