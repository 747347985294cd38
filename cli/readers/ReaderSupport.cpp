/*
 * Gives the tree readers their common ground: quoting input text in messages, parsing weights,
 * naming the place of a record and linking records to their parents by id. Failures come back as
 * false with a reason. The weight functions give only a phrase such as "is negative" for the
 * caller to build on, while resolveParents writes the whole message using recordPlace and
 * inQuotes. It runs once the ids are filled in, along with the line numbers if places are given as
 * lines.
 */
#include "ReaderSupport.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace hv {
namespace detail {

std::string inQuotes(std::string_view text) {
  // The limit counts bytes of input, so escapes can make the result longer than this.
  constexpr std::size_t LONGEST = 80;
  static const char HEX[] = "0123456789abcdef";
  std::string result = "\"";
  std::size_t shown = 0;
  for (char ch : text) {
    if (++shown > LONGEST) {
      result += "...";
      break;
    }
    // Where char is signed, UTF-8 bytes would be negative and fall under the test for control
    // characters below; as unsigned they are copied unchanged.
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      result += '\\';
      result += ch;
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\t') {
      result += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      result += "\\x";
      // The high half of the byte comes first: 0x1b is written as \x1b.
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

// Blank text succeeds with NaN, the mark for "no value". On failure `weight` keeps its old value
// and `why` holds the reason.
bool parseWeight(std::string_view text, double& weight, std::string& why) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) {
    weight = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  std::string_view digits = text;
  // from_chars does not accept a leading plus, so "+5" is read as "5". A lone "+" is kept and then
  // refused.
  if (digits.size() > 1 && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must use up the whole text: "12kb" stops at the "k" and is refused.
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
  // Catches what parsed but is no weight: "inf" and "nan", which from_chars accepts, and "1e999",
  // which became infinity above. "1e-999" is rounded towards zero and passes.
  if (!checkWeight(value, why)) return false;
  weight = value;
  return true;
}

std::string recordPlace(const TreeData& tree, std::uint32_t k, RecordPlace place) {
  if (place == RecordPlace::Line) return tree.source + ":" + std::to_string(tree.lines[k]);
  return tree.source + ":[" + std::to_string(k) + "]";
}

// Works in two passes, so a parent may be listed after its children. `parentIds` and `out.parent`
// need an entry for each id.
bool resolveParents(TreeData& out, const std::vector<std::string>& parentIds, RecordPlace place,
                    std::string& error) {
  const std::uint32_t n = static_cast<std::uint32_t>(out.ids.size());
  // The keys are views into `out.ids`, so the ids must not change while the index is in use.
  std::unordered_map<std::string_view, std::uint32_t> index;
  index.reserve(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    auto [it, fresh] = index.emplace(out.ids[k], k);
    if (!fresh) {
      std::string first = place == RecordPlace::Line
                              ? "line " + std::to_string(out.lines[it->second])
                              : "[" + std::to_string(it->second) + "]";
      error = recordPlace(out, k, place) + ": node " + inQuotes(out.ids[k]) +
              ": duplicate id, first used at " + first;
      return false;
    }
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    // An empty parent id makes the node a root and is not looked up.
    if (parentIds[k].empty()) {
      out.parent[k] = TreeData::NO_PARENT;
      continue;
    }
    auto it = index.find(parentIds[k]);
    if (it == index.end()) {
      error = recordPlace(out, k, place) + ": node " + inQuotes(out.ids[k]) + ": parent " +
              inQuotes(parentIds[k]) + " does not exist";
      return false;
    }
    out.parent[k] = it->second;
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
