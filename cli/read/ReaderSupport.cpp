#include "read/ReaderSupport.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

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

/// An open-addressing table from id text to record index. Each slot holds the
/// upper half of the id's hash beside the index, so that most probes are
/// settled without touching the id itself.
class IdIndex {
 public:
  explicit IdIndex(const std::vector<std::string>& ids) : ids_(ids) {
    std::size_t capacity = 16;
    while (capacity < ids.size() * 2) capacity *= 2;
    slots_.assign(capacity, EMPTY);
    mask_ = capacity - 1;
  }

  /// Adds record k; returns the record that already has its id, or NONE.
  std::uint32_t insert(std::uint32_t k) {
    std::uint64_t* slot = probe(ids_[k]);
    if (*slot != EMPTY) return static_cast<std::uint32_t>(*slot);
    *slot = (hashOf(ids_[k]) & HIGH) | k;
    return NONE;
  }

  /// Asks the memory for the slot where `id`'s search starts; lookups in a
  /// random order otherwise wait for each slot in turn.
  void prefetch(std::string_view id) const { __builtin_prefetch(&slots_[hashOf(id) & mask_]); }

  std::uint32_t find(std::string_view id) const {
    const std::uint64_t* slot = const_cast<IdIndex*>(this)->probe(id);
    return *slot == EMPTY ? NONE : static_cast<std::uint32_t>(*slot);
  }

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

  std::uint64_t* probe(std::string_view id) {
    const std::uint64_t h = hashOf(id);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      std::uint64_t& slot = slots_[i];
      if (slot == EMPTY) return &slot;
      if ((slot & HIGH) == (h & HIGH) && ids_[static_cast<std::uint32_t>(slot)] == id) return &slot;
    }
  }

  const std::vector<std::string>& ids_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

bool resolveParents(TreeData& out, const std::vector<std::string>& parentIds, RecordPlace place,
                    std::string& error) {
  const std::uint32_t n = static_cast<std::uint32_t>(out.ids.size());
  IdIndex index(out.ids);
  constexpr std::uint32_t AHEAD = 16;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (k + AHEAD < n) index.prefetch(out.ids[k + AHEAD]);
    const std::uint32_t first = index.insert(k);
    if (first != IdIndex::NONE) {
      std::string firstPlace = place == RecordPlace::Line
                                   ? "line " + std::to_string(out.lines[first])
                                   : "[" + std::to_string(first) + "]";
      error = recordPlace(out, k, place) + ": node " + inQuotes(out.ids[k]) +
              ": duplicate id, first used at " + firstPlace;
      return false;
    }
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    if (k + AHEAD < n && !parentIds[k + AHEAD].empty()) index.prefetch(parentIds[k + AHEAD]);
    if (parentIds[k].empty()) {
      out.parent[k] = TreeData::NO_PARENT;
      continue;
    }
    const std::uint32_t parent = index.find(parentIds[k]);
    if (parent == IdIndex::NONE) {
      error = recordPlace(out, k, place) + ": node " + inQuotes(out.ids[k]) + ": parent " +
              inQuotes(parentIds[k]) + " does not exist";
      return false;
    }
    out.parent[k] = parent;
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
