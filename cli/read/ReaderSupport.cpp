#include "read/ReaderSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
  // Whole numbers of up to 15 digits, the most common values, are doubles
  // exactly as they read.
  constexpr std::size_t EXACT_DIGITS = 15;
  if (text.size() <= EXACT_DIGITS) {
    std::uint64_t whole = 0;
    bool digitsOnly = true;
    for (char c : text) {
      digitsOnly = digitsOnly && c >= '0' && c <= '9';
      whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digitsOnly) {
      weight = static_cast<double>(whole);
      return true;
    }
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

/// Spreads the bits of a hash: a slot comes from its low bits, the check
/// from its high ones.
std::uint64_t spread(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

/// Ids as text, for IdIndex.
struct TextKeys {
  using Key = std::string_view;
  const std::vector<std::string>& ids;
  Key key(std::uint32_t k) const { return ids[k]; }
  const void* place(std::uint32_t k) const { return &ids[k]; }
  static std::uint64_t hash(Key id) { return spread(std::hash<std::string_view>()(id)); }
};

/// Ids as the numbers they write, for IdIndex.
struct NumberKeys {
  using Key = std::uint64_t;
  const std::uint64_t* values;
  Key key(std::uint32_t k) const { return values[k]; }
  const void* place(std::uint32_t k) const { return &values[k]; }
  static std::uint64_t hash(Key id) {
    id ^= id >> 33;
    id *= 0xc4ceb9fe1a85ec53ull;
    return spread(id);
  }
};

/// An open-addressing table from id to record index, filled by several
/// threads at once. Each slot holds the upper half of the id's hash beside
/// the index, so that most probes are settled without touching the id
/// itself; of records with equal ids the slot keeps the first.
template <class Keys>
class IdIndex {
 public:
  using Key = typename Keys::Key;

  IdIndex(Keys keys, std::size_t count, unsigned threads) : keys_(keys) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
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
    const Key id = keys_.key(k);
    const std::uint64_t h = Keys::hash(id);
    const std::uint64_t entry = (h & HIGH) | k;
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      std::atomic<std::uint64_t>& slot = slots_[i];
      std::uint64_t seen = slot.load(std::memory_order_acquire);
      while (seen == EMPTY) {
        if (slot.compare_exchange_weak(seen, entry, std::memory_order_acq_rel)) return;
      }
      if ((seen & HIGH) != (h & HIGH) || keys_.key(static_cast<std::uint32_t>(seen)) != id)
        continue;
      // The slot of this id: its hash half stays, only the index may fall.
      while (static_cast<std::uint32_t>(seen) > k &&
             !slot.compare_exchange_weak(seen, entry, std::memory_order_acq_rel)) {
      }
      return;
    }
  }

  /// Asks the memory for the slot where `id`'s search starts; lookups in a
  /// random order otherwise wait for each slot in turn.
  void prefetch(Key id) const { __builtin_prefetch(&slots_[Keys::hash(id) & mask_]); }

  /// The first record with the id `id`, or NONE. Only once every insert is done.
  std::uint32_t find(Key id) const { return find(id, Keys::hash(id)); }

  /// The same for an id whose hash is `h`.
  std::uint32_t find(Key id, std::uint64_t h) const {
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i].load(std::memory_order_relaxed);
      if (slot == EMPTY) return NONE;
      if ((slot & HIGH) == (h & HIGH) && keys_.key(static_cast<std::uint32_t>(slot)) == id)
        return static_cast<std::uint32_t>(slot);
    }
  }

  /// Asks the memory for the slot of the hash `h`, and for the id of the
  /// record there if the slot is at hand already.
  void prefetchSlot(std::uint64_t h) const { __builtin_prefetch(&slots_[h & mask_]); }
  void prefetchId(std::uint64_t h) const {
    const std::uint64_t slot = slots_[h & mask_].load(std::memory_order_relaxed);
    if (slot != EMPTY) __builtin_prefetch(keys_.place(static_cast<std::uint32_t>(slot)));
  }

  static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

 private:
  static constexpr std::uint64_t EMPTY = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::uint64_t HIGH = 0xFFFFFFFF00000000ull;

  Keys keys_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> slots_;
  std::size_t mask_ = 0;
};

/// The least of the records each thread found, or none (the greatest index).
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

namespace {

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t AHEAD = 16;

/// The first record of thread t's stretch when n records are shared among `threads`.
std::uint32_t stretchStart(std::uint32_t n, unsigned t, unsigned threads) {
  return static_cast<std::uint32_t>(std::uint64_t{n} * t / threads);
}

std::string duplicateError(const TreeData& out, std::uint32_t k, std::uint32_t first,
                           RecordPlace place) {
  const std::string firstPlace = place == RecordPlace::Line
                                     ? "line " + std::to_string(out.lines[first])
                                     : "[" + std::to_string(first) + "]";
  return recordPlace(out, k, place) + ": node " + inQuotes(out.ids[k]) +
         ": duplicate id, first used at " + firstPlace;
}

std::string missingParentError(const TreeData& out, std::uint32_t k, std::string_view parentId,
                               RecordPlace place) {
  return recordPlace(out, k, place) + ": node " + inQuotes(out.ids[k]) + ": parent " +
         inQuotes(parentId) + " does not exist";
}

/// Record k's entry of lists given in parts one after the other, for k
/// rising from where it was made.
template <class T>
class PartCursor {
 public:
  PartCursor(const std::vector<T>* parts, const std::vector<std::uint32_t>& offset, std::uint32_t k)
      : parts_(parts), offset_(offset) {
    part_ = static_cast<std::size_t>(std::upper_bound(offset.begin(), offset.end(), k) -
                                     offset.begin() - 1);
  }
  const T& operator()(std::uint32_t k) {
    while (k >= offset_[part_ + 1]) ++part_;
    return parts_[part_][k - offset_[part_]];
  }

 private:
  const std::vector<T>* parts_;
  const std::vector<std::uint32_t>& offset_;
  std::size_t part_ = 0;
};

/// The parent number of record k of numbered runs, for k rising from where
/// it was made.
class RunCursor {
 public:
  RunCursor(const TreeData& out, const NumberedRun* runs, const std::vector<std::uint32_t>& offset,
            std::uint32_t k)
      : out_(out), runs_(runs), offset_(offset) {
    run_ = static_cast<std::size_t>(std::upper_bound(offset.begin(), offset.end(), k) -
                                    offset.begin() - 1);
  }
  std::uint64_t operator()(std::uint32_t k) {
    while (k >= offset_[run_ + 1]) ++run_;
    return runs_[run_].at(out_, k, k - offset_[run_]);
  }

 private:
  const TreeData& out_;
  const NumberedRun* runs_;
  const std::vector<std::uint32_t>& offset_;
  std::size_t run_ = 0;
};

std::vector<std::uint32_t> runOffsets(const NumberedRun* runs, std::size_t runCount) {
  std::vector<std::uint32_t> offset(runCount + 1, 0);
  for (std::size_t r = 0; r < runCount; ++r)
    offset[r + 1] = offset[r] + static_cast<std::uint32_t>(runs[r].records);
  return offset;
}

template <class T>
std::vector<std::uint32_t> partOffsets(const std::vector<T>* parts, std::size_t partCount) {
  std::vector<std::uint32_t> offset(partCount + 1, 0);
  for (std::size_t p = 0; p < partCount; ++p)
    offset[p + 1] = offset[p] + static_cast<std::uint32_t>(parts[p].size());
  return offset;
}

/// What a record says of its parent.
enum class ParentKind { Root, Id, Unknown };

/// Puts every record into `index`, each thread a stretch of them; returns
/// the first record whose id an earlier one has, as a reading in order
/// would meet it, or NONE.
template <class Keys>
std::uint32_t indexIds(IdIndex<Keys>& index, const Keys& keys, std::uint32_t n, unsigned threads) {
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t last = stretchStart(n, t + 1, threads);
    for (std::uint32_t k = stretchStart(n, t, threads); k < last; ++k) {
      if (k + AHEAD < last) index.prefetch(keys.key(k + AHEAD));
      index.insert(k);
    }
  });
  std::vector<std::uint32_t> found(threads, NONE);
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t last = stretchStart(n, t + 1, threads);
    for (std::uint32_t k = stretchStart(n, t, threads); k < last; ++k) {
      if (k + AHEAD < last) index.prefetch(keys.key(k + AHEAD));
      if (index.find(keys.key(k)) != k) {
        found[t] = k;
        return;
      }
    }
  });
  return earliest(found);
}

/// Sets out.parent from `index`: `makeCursor(k)` gives a function that says,
/// for records from k on, what each names as its parent (the key in its
/// second argument). Returns the first record whose parent names no record,
/// or NONE.
template <class Keys, class MakeCursor>
std::uint32_t lookUpParents(const IdIndex<Keys>& index, TreeData& out, std::uint32_t n,
                            unsigned threads, const MakeCursor& makeCursor) {
  using Key = typename Keys::Key;
  std::vector<std::uint32_t> found(threads, NONE);
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t first = stretchStart(n, t, threads);
    const std::uint32_t last = stretchStart(n, t + 1, threads);
    // The lookups wait on the memory twice, for the slot and for the id it
    // names: the hashes of the next ids are kept, so that each slot is asked
    // for well ahead and the id in it a little ahead.
    constexpr std::uint32_t RING = 2 * AHEAD;
    std::uint64_t hashes[RING];
    auto current = makeCursor(first);
    auto ahead = makeCursor(first);
    auto hashAhead = [&](std::uint32_t k) {
      Key key{};
      hashes[k % RING] = ahead(k, key) == ParentKind::Id ? Keys::hash(key) : 0;
      index.prefetchSlot(hashes[k % RING]);
    };
    for (std::uint32_t k = first; k < last && k < first + RING; ++k) hashAhead(k);
    for (std::uint32_t k = first; k < last; ++k) {
      Key key{};
      const ParentKind kind = current(k, key);
      const std::uint64_t h = hashes[k % RING];
      if (k + AHEAD < last) index.prefetchId(hashes[(k + AHEAD) % RING]);
      if (k + RING < last) hashAhead(k + RING);
      if (kind == ParentKind::Root) {
        out.parent[k] = TreeData::NO_PARENT;
        continue;
      }
      const std::uint32_t parent = kind == ParentKind::Id ? index.find(key, h) : NONE;
      if (parent == NONE) {
        found[t] = k;
        return;
      }
      out.parent[k] = parent;
    }
  });
  return earliest(found);
}

/// The value of a decimal id (decimalId holds).
std::uint64_t decimalValue(std::string_view id) {
  std::uint64_t value = 0;
  for (char c : id) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

/// Numbered ids looked up in `ids`, which holds every record.
std::uint32_t denseParents(TreeData& out, const NumberedRun* runs,
                           const std::vector<std::uint32_t>& offset, const NumberedIds& ids,
                           unsigned threads) {
  const std::uint32_t n = static_cast<std::uint32_t>(out.ids.size());
  const std::uint64_t bound = ids.bound();
  std::vector<std::uint32_t> found(threads, NONE);
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t begin = stretchStart(n, t, threads);
    const std::uint32_t last = stretchStart(n, t + 1, threads);
    // A record's number is read before its parent takes its place.
    RunCursor current(out, runs, offset, begin), ahead(out, runs, offset, begin);
    for (std::uint32_t k = begin; k < last; ++k) {
      if (k + AHEAD < last) {
        const std::uint64_t next = ahead(k + AHEAD);
        if (next < bound) ids.prefetch(next);
      }
      const std::uint64_t number = current(k);
      if (number == NumberedParent::ROOT) {
        out.parent[k] = TreeData::NO_PARENT;
        continue;
      }
      const std::uint32_t parent = number < bound ? ids.first(number) : NONE;
      if (parent == NONE) {
        found[t] = k;
        return;
      }
      out.parent[k] = parent;
    }
  });
  return earliest(found);
}

/// Every record's id added to `ids`; the first duplicate, or NONE.
std::uint32_t addNumberedIds(const TreeData& out, NumberedIds& ids, unsigned threads) {
  const std::uint32_t n = static_cast<std::uint32_t>(out.ids.size());
  std::vector<std::uint32_t> found(threads, NONE);
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t last = stretchStart(n, t + 1, threads);
    for (std::uint32_t k = stretchStart(n, t, threads); k < last; ++k)
      found[t] = std::min(found[t], ids.add(decimalValue(out.ids[k]), k));
  });
  return earliest(found);
}

/// Numbered ids looked up by hashing their numbers.
std::uint32_t sparseParents(TreeData& out, const NumberedRun* runs,
                            const std::vector<std::uint32_t>& offset, unsigned threads,
                            std::uint32_t& duplicate) {
  const std::uint32_t n = static_cast<std::uint32_t>(out.ids.size());
  std::unique_ptr<std::uint64_t[]> values(new std::uint64_t[n]);
  onThreads(threads, [&](unsigned t) {
    const std::uint32_t last = stretchStart(n, t + 1, threads);
    for (std::uint32_t k = stretchStart(n, t, threads); k < last; ++k)
      values[k] = decimalValue(out.ids[k]);
  });
  const NumberKeys keys{values.get()};
  IdIndex<NumberKeys> index(keys, n, threads);
  if (const std::uint32_t k = indexIds(index, keys, n, threads); k != NONE) {
    duplicate = index.find(values[k]);
    return k;
  }
  duplicate = NONE;
  return lookUpParents(index, out, n, threads, [&](std::uint32_t k) {
    return
        [cursor = RunCursor(out, runs, offset, k)](std::uint32_t at, std::uint64_t& key) mutable {
          key = cursor(at);
          if (key == NumberedParent::ROOT) return ParentKind::Root;
          return key == NumberedParent::OTHER ? ParentKind::Unknown : ParentKind::Id;
        };
  });
}

}  // namespace

bool decimalId(std::string_view text, std::uint64_t& value) {
  constexpr std::size_t LONGEST = 19;  // below 10^19, short of NumberedParent's codes
  if (text.empty() || text.size() > LONGEST || (text[0] == '0' && text.size() > 1)) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  value = v;
  return true;
}

bool resolveParents(TreeData& out, const std::vector<std::string>& parentIds, RecordPlace place,
                    std::string& error) {
  return resolveParents(out, &parentIds, 1, place, error, threadsFor(parentIds.size(), 1 << 16));
}

bool resolveParents(TreeData& out, const std::vector<std::string>* parts, std::size_t partCount,
                    RecordPlace place, std::string& error, unsigned threads) {
  const std::uint32_t n = static_cast<std::uint32_t>(out.ids.size());
  threads = std::max(1u, std::min<unsigned>(threads, std::max<std::uint32_t>(1, n)));
  const TextKeys keys{out.ids};
  IdIndex<TextKeys> index(keys, n, threads);
  if (const std::uint32_t k = indexIds(index, keys, n, threads); k != NONE) {
    error = duplicateError(out, k, index.find(out.ids[k]), place);
    return false;
  }
  const std::vector<std::uint32_t> offset = partOffsets(parts, partCount);
  const std::uint32_t missing = lookUpParents(index, out, n, threads, [&](std::uint32_t k) {
    return [cursor = PartCursor<std::string>(parts, offset, k)](std::uint32_t at,
                                                                std::string_view& key) mutable {
      key = cursor(at);
      return key.empty() ? ParentKind::Root : ParentKind::Id;
    };
  });
  if (missing != NONE) {
    error = missingParentError(out, missing,
                               PartCursor<std::string>(parts, offset, missing)(missing), place);
    return false;
  }
  return true;
}

bool resolveNumberedParents(TreeData& out, const NumberedRun* runs, std::size_t runCount,
                            std::uint64_t largest, const NumberedIds* ids, std::uint32_t duplicate,
                            const std::function<std::string(std::uint32_t)>& otherText,
                            RecordPlace place, std::string& error, unsigned threads) {
  const std::uint32_t n = static_cast<std::uint32_t>(out.ids.size());
  threads = std::max(1u, std::min<unsigned>(threads, std::max<std::uint32_t>(1, n)));
  const std::vector<std::uint32_t> offset = runOffsets(runs, runCount);
  std::unique_ptr<NumberedIds> own;
  if (ids == nullptr) {
    own = std::make_unique<NumberedIds>(n);
    if (largest < own->bound()) duplicate = addNumberedIds(out, *own, threads);
    ids = own.get();
  }
  std::uint32_t first = NONE;
  std::uint32_t k = duplicate;
  if (largest < ids->bound()) {
    if (k != NONE)
      first = ids->first(decimalValue(out.ids[k]));
    else
      k = denseParents(out, runs, offset, *ids, threads);
  } else {
    own.reset();
    k = sparseParents(out, runs, offset, threads, first);
  }
  if (k == NONE) return true;
  if (first != NONE) {
    error = duplicateError(out, k, first, place);
    return false;
  }
  // Its number is still in its place: the lookups stop before they fill it.
  const std::uint64_t code = RunCursor(out, runs, offset, k)(k);
  error = missingParentError(
      out, k, code == NumberedParent::OTHER ? otherText(k) : std::to_string(code), place);
  return false;
}

NumberedIds::NumberedIds(std::size_t records) : size_(std::uint64_t{records} * 4 + 1024) {
  // Pages of its own, zero until written: the allocator may clear a block
  // it had before, all of it, where most of the slots are never used.
  void* slots = ::mmap(nullptr, size_ * sizeof(std::uint32_t), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Without the room, no id has a slot: they are all looked up by hashing.
  slots_ = slots == MAP_FAILED ? nullptr : static_cast<std::uint32_t*>(slots);
  if (slots_ == nullptr) size_ = 0;
}

NumberedIds::~NumberedIds() {
  if (slots_ != nullptr) ::munmap(slots_, size_ * sizeof(std::uint32_t));
}

std::uint32_t NumberedIds::add(std::uint64_t number, std::uint32_t k) {
  std::uint32_t* slot = slots_ + number;
  const std::uint32_t entry = k + 1;
  // No read first: a read would map the shared zero page, which the write
  // then replaces, at the cost of a flush on every core.
  std::uint32_t seen = 0;
  while (
      (seen == 0 || seen > entry) &&
      !__atomic_compare_exchange_n(slot, &seen, entry, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
  return seen == 0 ? NONE : std::max(seen - 1, k);
}

std::uint32_t NumberedIds::first(std::uint64_t number) const {
  return __atomic_load_n(slots_ + number, __ATOMIC_RELAXED) - 1;
}

std::string_view withoutBom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

std::size_t readAt(int fd, char* to, std::size_t bytes, std::uint64_t at, std::size_t perThread,
                   int& failure) {
  const unsigned threads = threadsFor(bytes, perThread);
  std::vector<std::size_t> got(threads, 0);
  std::vector<int> errors(threads, 0);
  inParts(bytes, threads, [&](std::size_t begin, std::size_t end, unsigned t) {
    std::size_t done = begin;
    while (done < end) {
      const ssize_t n = ::pread(fd, to + done, end - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) errors[t] = errno;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    got[t] = done - begin;
  });
  std::size_t read = 0;
  for (unsigned t = 0; t < threads; ++t) {
    read += got[t];
    if (errors[t] != 0) failure = errors[t];
    if (read < bytes * (t + 1) / threads) break;
  }
  return read;
}

bool isBlank(std::string_view text) {
  for (char c : withoutBom(text))
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace detail
}  // namespace hv
