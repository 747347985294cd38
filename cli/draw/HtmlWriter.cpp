#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Pages.h"
#include "base/Threads.h"
#include "draw/Base64.h"
#include "draw/ChangeScale.h"
#include "draw/PageAssets.h"
#include "draw/PictureWriters.h"
#include "draw/SceneWriters.h"
#include "rules/LayoutRules.h"
#include "rules/RingSchedule.h"
#include "rules/SectorConstants.h"
#include "text/TextEncoding.h"
#include "velmora/Prefetch.h"
#include "write/OutputBuffer.h"

namespace hv {

namespace {

// A JSON string that can sit inside a <script> element: no '<', '>' or '&'
// appears as such (so neither "</script>" nor "<!--" can ever occur), and the
// line separators U+2028 and U+2029 are escaped too.
void appendScriptString(std::string& out, const std::string& utf8) {
  out += '"';
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c == 0xE2 && i + 2 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void appendNumber(std::string& out, double v, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  std::string_view t = text;
  if (t.find('.') != std::string_view::npos && t.find('e') == std::string_view::npos) {
    while (!t.empty() && t.back() == '0') t.remove_suffix(1);
    if (!t.empty() && t.back() == '.') t.remove_suffix(1);
  }
  if (t == "-0") t = "0";
  out += t;
}

// The fewest digits that read back as `v`, as JSON takes them.
void appendShortest(std::string& out, double v) {
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// The layout's rules that the page lays subtrees out by, as the plugin
// takes them, so that the script repeats none of them.
void appendLayoutRules(std::string& out) {
  const std::pair<const char*, double> rules[] = {
      {"minLeafWeight", halvane::MIN_LEAF_WEIGHT},
      {"slices", halvane::SLICES},
      {"arcLabelPoints", halvane::ARC_LABEL_POINTS},
      {"wideSector", halvane::WIDE_SECTOR},
      {"labelHalfSpan", halvane::LABEL_HALF_SPAN},
      {"wideLabelStep", halvane::WIDE_LABEL_STEP},
      {"shortLabelRatio", halvane::SHORT_LABEL_RATIO},
      {"radialLabelRatio", halvane::RADIAL_LABEL_RATIO},
      {"narrowLabelRatio", halvane::NARROW_LABEL_RATIO},
  };
  out += "{\"fullTurn\":[";
  appendShortest(out, halvane::FULL_TURN_START);
  out += ',';
  appendShortest(out, halvane::FULL_TURN_END);
  out += ']';
  for (const auto& [name, value] : rules) {
    out += ",\"";
    out += name;
    out += "\":";
    appendShortest(out, value);
  }
  out += '}';
}

// The rings of the run from the root's to the one `depth` rings out, in
// the layout's own numbers: where each starts ("ringStart") and how wide it
// is ("ringIncr"). O(depth).
void appendRings(std::string& out, const Drawing& drawing, std::size_t depth) {
  const std::vector<halvane::Ring> rings =
      halvane::ringSchedule(static_cast<unsigned int>(depth + 1), drawing.equalSurface,
                            drawing.ringWidth, drawing.ringGap);
  out += ",\"ringStart\":[";
  for (std::size_t d = 0; d < rings.size(); ++d) {
    if (d > 0) out += ',';
    appendShortest(out, rings[d].radius);
  }
  out += "],\"ringIncr\":[";
  for (std::size_t d = 0; d < rings.size(); ++d) {
    if (d > 0) out += ',';
    appendShortest(out, rings[d].radiusIncr);
  }
  out += ']';
}

// The depth of the deepest of `count` nodes, each before its children, whose
// parents' places `parentAt(i)` gives (-1 for the root), as a walk finds it
// that keeps the ancestors of the node at hand on a stack (popped until the
// node's parent is on top). Parts of the nodes are walked on several threads
// from an empty stack; what each leaves of the stack, and how deep it went
// below each place where it had to pop beyond its own nodes, then make the
// one walk's stack part after part. `parentAt(i)` is called once for each
// i, on any thread. O(count) time, O(depth) memory a part beside the stack.
template <typename ParentAt>
std::size_t deepestOf(std::size_t count, ParentAt parentAt) {
  struct Part {
    // Where the walk popped its whole stack, the parent looked for beneath
    // and the most nodes stacked on it until the next such place.
    std::vector<std::pair<std::int32_t, std::size_t>> below;
    std::vector<std::int32_t> stack;  // what the part leaves on the stack
  };
  const unsigned threads = threadsFor(count, std::size_t(1) << 16);
  std::vector<Part> parts(threads);
  inParts(count, threads, [&](std::size_t from, std::size_t to, unsigned t) {
    // Walked in a part of this thread's own, not beside the others' parts
    // on a cache line.
    Part part;
    std::vector<std::int32_t>& stack = part.stack;
    for (std::size_t i = from; i < to; ++i) {
      const std::int32_t p = parentAt(i);
      while (!stack.empty() && stack.back() != p) stack.pop_back();
      if (!stack.empty()) {
        part.below.back().second = std::max(part.below.back().second, stack.size());
      } else if (part.below.empty() || part.below.back().first != p) {
        // Looking for the same parent again finds the stack as it was.
        part.below.emplace_back(p, 0);
      }
      stack.push_back(static_cast<std::int32_t>(i));
    }
    parts[t] = std::move(part);
  });
  // The stack holds places in increasing order: a parent looked for is
  // either on it, and the stack ends there, or not, and it is emptied.
  std::vector<std::int32_t> ancestors;
  std::size_t deepest = 0;
  for (const Part& part : parts) {
    for (const auto& [p, most] : part.below) {
      const auto at = std::lower_bound(ancestors.begin(), ancestors.end(), p);
      ancestors.resize(at != ancestors.end() && *at == p
                           ? static_cast<std::size_t>(at - ancestors.begin()) + 1
                           : 0);
      deepest = std::max(deepest, ancestors.size() + most);
    }
    ancestors.insert(ancestors.end(), part.stack.begin(), part.stack.end());
  }
  return deepest;
}

// Nodes, or places of nodes, in a list as long as the tree.
using NodeList = UnsetVector<std::uint32_t>;
using PlaceList = UnsetVector<std::int32_t>;

bool isLittleEndian() {
  const std::uint16_t probe = 1;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// order[id] = k for the graph's node k of each id below `count`, on several
// threads: each fills the ids of a range of its own, reading all the
// graph's nodes. False when the graph's first `count` nodes are not each
// id once. O(count) on each thread.
bool invertGraphNumbers(const Drawing& drawing, std::size_t count, NodeList& order) {
  order.resize(count);
  const unsigned threads = threadsFor(count, std::size_t(1) << 17);
  std::vector<std::uint8_t> fits(threads, 1);
  onThreads(threads, [&](unsigned t) {
    const std::size_t from = count * t / threads, to = count * (t + 1) / threads;
    std::fill(order.begin() + static_cast<std::ptrdiff_t>(from),
              order.begin() + static_cast<std::ptrdiff_t>(to), Drawing::NO_PARENT);
    const std::size_t known = std::min(count, drawing.graphNodes.size());
    if (known < count) fits[t] = 0;
    for (std::size_t k = 0; k < known; ++k) {
      const std::size_t id = drawing.graphNodes[k].id;
      if (id >= from && id < to) {
        if (order[id] != Drawing::NO_PARENT) {
          fits[t] = 0;
          return;
        }
        order[id] = static_cast<std::uint32_t>(k);
      } else if (id >= count) {
        fits[t] = 0;
        return;
      }
    }
  });
  return std::find(fits.begin(), fits.end(), 0) == fits.end();
}

// The same order for a drawing whose graph numbers its nodes depth first in
// the layout's order, as the host's does: the graph's order, with each
// group's folded nodes (which the folded list holds group by group, each
// before its children) right after the group. Needs no memory beyond
// `order` and a list of the groups.
bool graphPreorder(const Drawing& drawing, NodeList& order, std::string& error) {
  const std::size_t count = drawing.parent.size();
  const FoldedNodes& folded = drawing.folded;
  // Where each group's folded nodes start, by group.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;
  for (std::size_t j = 0; j < folded.size(); ++j) {
    const std::uint32_t above = folded.parent[j];
    if (above < count && (groups.empty() || groups.back().first != above)) {
      groups.emplace_back(above, static_cast<std::uint32_t>(j));
    }
  }
  std::sort(groups.begin(), groups.end());
  if (!invertGraphNumbers(drawing, count, order)) {
    error = "the graph's nodes do not match the tree's";
    return false;
  }
  if (order.empty() || order[0] != drawing.root) {
    error = "the graph does not number the root first";
    return false;
  }
  if (groups.empty()) return true;
  NodeList byGraph;
  byGraph.swap(order);
  order.reserve(count + folded.size());
  for (std::uint32_t k : byGraph) {
    order.push_back(k);
    auto group = std::lower_bound(groups.begin(), groups.end(),
                                  std::pair<std::uint32_t, std::uint32_t>(k, 0));
    if (group == groups.end() || group->first != k) continue;
    const std::uint32_t last =
        group + 1 == groups.end() ? static_cast<std::uint32_t>(folded.size()) : (group + 1)->second;
    for (std::uint32_t j = group->second; j < last; ++j) {
      order.push_back(static_cast<std::uint32_t>(count + j));
    }
  }
  return true;
}

// The drawing's nodes and then its folded ones, from the root depth first,
// each node before its children: the children of a node in the layout's
// order (the graph's, which numbers its nodes depth first; by id when the
// graph's numbers are the host's), then the folded nodes below it (a group's
// members). Nodes not reached from the root are left out. False with a
// message when the graph's numbers or the folded nodes' parents do not fit.
// O(nodes).
bool layoutPreorder(const Drawing& drawing, NodeList& order, std::string& error) {
  const std::size_t count = drawing.parent.size();
  const std::size_t total = count + drawing.folded.size();
  order.clear();
  if (count == 0) return true;
  if (drawing.folded.parent.size() != drawing.folded.size() ||
      drawing.folded.weight.size() != drawing.folded.size() ||
      total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    error = "the folded nodes are incomplete";
    return false;
  }
  for (std::size_t j = 0; j < drawing.folded.size(); ++j) {
    if (drawing.folded.parent[j] >= count + j) {
      error = "a folded node comes before its parent";
      return false;
    }
  }
  if (!drawing.graphNodes.empty()) return graphPreorder(drawing, order, error);
  // Children join their parents' lists by id.
  auto parentOf = [&](std::uint32_t id) {
    return id < count ? drawing.parent[id] : drawing.folded.parent[id - count];
  };
  std::vector<std::uint32_t> childBegin(total + 1, 0), child;
  for (std::uint32_t id = 0; id < total; ++id) {
    if (parentOf(id) < total) ++childBegin[parentOf(id) + 1];
  }
  for (std::size_t i = 0; i < total; ++i) childBegin[i + 1] += childBegin[i];
  child.resize(childBegin[total]);
  {
    std::vector<std::uint32_t> fill(childBegin.begin(), childBegin.end() - 1);
    for (std::uint32_t id = 0; id < total; ++id) {
      if (parentOf(id) < total) child[fill[parentOf(id)]++] = id;
    }
  }
  order.reserve(total);
  std::vector<std::uint32_t> stack{drawing.root};
  std::vector<bool> placed(total, false);
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    if (placed[id]) continue;  // a cycle in the parents, should one ever come
    placed[id] = true;
    order.push_back(id);
    for (std::uint32_t j = childBegin[id + 1]; j > childBegin[id];) stack.push_back(child[--j]);
  }
  return true;
}

// The page is planned first and written then, a piece at a time, so that a
// tree of millions of nodes never stands in memory twice: its text as it
// comes, and its long lists, whose blocks of items threads format ahead of
// the writer, from the moment they are planned, into rooms it then writes
// from.
class PageSink {
 public:
  PageSink(std::ostream& out, std::size_t rooms) : blocks_(out, rooms) {}
  /// The text after the steps planned so far.
  std::string text;

  /// Plans items 0 to count - 1, each written through a writer that `make()`
  /// returns (a callable appending item i to a TextBuffer, with any scratch
  /// of its own; made once for each block of `perBlock` items, on any
  /// thread). What the writers read must last until write() returns.
  template <typename MakeWriter>
  void items(std::size_t count, std::uint32_t perBlock, MakeWriter make) {
    endText();
    // The first block of the first list comes in smaller ones, so that the
    // writer, which has nothing else to write then, soon has one.
    const std::size_t ramp = lists_ > 0 ? 0 : std::min<std::size_t>(count, perBlock);
    if (ramp > 0) list(0, ramp, std::max(perBlock / 16, 1u), make);
    list(ramp, count - ramp, perBlock, make);
  }

  /// The writer: writes what is planned, in order; false once the stream
  /// has failed. Then no more lists may be planned.
  bool write() {
    endText();
    Closing closing{blocks_};
    for (Step& step : steps_) {
      if (step.list != NO_LIST) {
        if (!blocks_.write(step.list)) return false;
        continue;
      }
      if (!blocks_.write(step.text)) return false;
      std::string().swap(step.text);
    }
    return true;
  }

  /// A formatter: formats blocks of the lists ahead of the writer until it
  /// is done.
  void formatAhead() { blocks_.formatAhead(); }

 private:
  static constexpr std::size_t NO_LIST = ~std::size_t(0);
  struct Step {
    std::string text;
    std::size_t list;
  };
  // Lets the formatters go however the writer leaves.
  struct Closing {
    writers::BlockPipeline& blocks;
    ~Closing() { blocks.close(); }
  };
  template <typename MakeWriter>
  void list(std::size_t first, std::size_t count, std::uint32_t perBlock, MakeWriter make) {
    const std::uint32_t offset = static_cast<std::uint32_t>(first);
    const std::size_t list =
        blocks_.add(static_cast<std::uint32_t>(count), perBlock,
                    [make, offset](writers::TextBuffer& out, std::uint32_t from, std::uint32_t to) {
                      auto write = make();
                      for (std::uint32_t i = from; i < to; ++i) write(out, offset + i);
                    });
    steps_.push_back(Step{std::string(), list});
    ++lists_;
  }
  void endText() {
    if (!text.empty()) steps_.push_back(Step{std::move(text), NO_LIST});
    text.clear();
  }
  writers::BlockPipeline blocks_;
  std::vector<Step> steps_;
  std::size_t lists_ = 0;  // the steps that are lists
};

// Items of a list in a block: about 128 KiB of text, `itemChars` each.
constexpr std::uint32_t blockOf(std::size_t itemChars) {
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, (std::size_t(1) << 19) / itemChars));
}

// The names in a block, by the length of a sample of them: about 128 KiB
// of text.
std::uint32_t namesInABlock(const Drawing& drawing, const NodeList& order) {
  const std::size_t count = drawing.parent.size(), step = order.size() / 1024 + 1;
  std::size_t chars = 0, names = 0;
  for (std::size_t i = 0; i < order.size(); i += step, ++names) {
    const std::uint32_t id = order[i];
    chars += 3 + (id < count ? drawing.names[id] : drawing.folded.names[id - count]).size();
  }
  return names == 0 ? 1 : std::max(1u, blockOf((chars + names - 1) / names));
}

// `count` bytes in standard base64 at `o` (room for 4 characters per 3
// bytes, rounded up): the same text as appendBase64, written in place.
// Returns the end of the text. O(count).
char* putBase64(char* o, const unsigned char* bytes, std::size_t count) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16 |
                            static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    o[0] = ALPHABET[v >> 18];
    o[1] = ALPHABET[(v >> 12) & 63];
    o[2] = ALPHABET[(v >> 6) & 63];
    o[3] = ALPHABET[v & 63];
    o += 4;
  }
  if (i < count) {
    std::string tail;
    appendBase64(tail, bytes + i, count - i);
    o = std::copy(tail.begin(), tail.end(), o);
  }
  return o;
}

// `count` values from `valueOf(i)`, each as its little-endian bytes, in
// base64: the page reads them into a typed array. `valueOf` may be called
// from several threads at once. Pieces of whole 3-byte groups keep the text
// one base64 text.
template <typename T, typename ValueOf>
void appendTypedArray(PageSink& sink, std::size_t count, ValueOf valueOf) {
  constexpr std::size_t VALUES = 48;  // a piece's values, whose bytes are a multiple of 3
  static_assert(VALUES * sizeof(T) % 3 == 0, "pieces of whole 3-byte groups");
  const std::size_t pieces = (count + VALUES - 1) / VALUES;
  sink.items(pieces, blockOf(VALUES * sizeof(T) / 3 * 4), [count, valueOf] {
    return [count, valueOf](writers::TextBuffer& text, std::uint32_t p) {
      unsigned char piece[VALUES * sizeof(T)];
      std::size_t filled = 0;
      const std::size_t from = std::size_t(p) * VALUES, to = std::min(count, from + VALUES);
      for (std::size_t i = from; i < to; ++i) {
        T v = valueOf(i);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (std::size_t b = 0; b < sizeof(T); ++b) {
          // Little-endian whatever the machine: the page reads it so.
          piece[filled++] = bytes[isLittleEndian() ? b : sizeof(T) - 1 - b];
        }
      }
      text.commit(putBase64(text.room(sizeof piece / 3 * 4 + 4), piece, filled));
    };
  });
}

// Whether `text` is printable ASCII alone, which shows as it is
// (toDisplayText keeps it whole) and needs no more than a few escapes.
bool printableAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

// Printable ASCII as appendScriptString writes it, at `o` (room for 6
// characters a byte and the quotes). Returns the end of the text.
char* putScriptAscii(char* o, std::string_view text) {
  static const char HEX[] = "0123456789abcdef";
  *o++ = '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      *o++ = '\\';
      *o++ = c;
    } else if (c == '<' || c == '>' || c == '&') {
      o = std::copy_n("\\u00", 4, o);
      *o++ = HEX[(c >> 4) & 15];
      *o++ = HEX[c & 15];
    } else {
      *o++ = c;
    }
  }
  *o++ = '"';
  return o;
}

// Whether the word holds a byte that a script string cannot take as it is:
// a control byte, DEL or any byte above, a quote, a backslash, '<', '>' or
// '&'. Each test is exact as to whether any byte matches.
inline bool anyPlainBreaker(std::uint64_t x) {
  constexpr std::uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
  auto anyZero = [](std::uint64_t v) { return (v - ONES) & ~v & HIGH; };
  auto any = [&](unsigned char c) { return anyZero(x ^ (ONES * c)); };
  return ((x - ONES * 0x20) & ~x & HIGH) | (x & HIGH) | any(0x7F) | any('"') | any('\\') |
         any('<') | any('>') | any('&');
}

// `text` between quotes at `o` when it is printable ASCII without a byte to
// escape, the usual name, eight bytes at a time; nullptr otherwise (nothing
// counts as written). Needs room for the text and its quotes.
char* putPlainName(char* o, std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (anyPlainBreaker(x)) return nullptr;
  }
  if (i < n) {
    // The last 1 to 7 bytes in a word, blanks (which need no escape) after
    // them: two loads that may overlap, or the bytes one by one, rather than
    // a copy of a length known only now.
    const std::size_t r = n - i;
    const char* const q = p + i;
    std::uint64_t x = 0;
    if (r >= 4) {
      std::uint32_t low = 0, high = 0;
      std::memcpy(&low, q, 4);
      std::memcpy(&high, q + r - 4, 4);
      x = std::uint64_t(low) | std::uint64_t(high) << (8 * (r - 4));
    } else {
      x = std::uint64_t(static_cast<unsigned char>(q[0])) |
          std::uint64_t(static_cast<unsigned char>(q[r / 2])) << (8 * (r / 2)) |
          std::uint64_t(static_cast<unsigned char>(q[r - 1])) << (8 * (r - 1));
    }
    x |= 0x2020202020202020ull & ~((std::uint64_t(1) << (8 * r)) - 1);
    if (anyPlainBreaker(x)) return nullptr;
  }
  *o++ = '"';
  std::memcpy(o, p, n);
  o += n;
  *o++ = '"';
  return o;
}

// A value of the column that colours the nodes read as a number, as the
// pictures read it: the whole text, finite.
bool numberIn(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

// The column that colours the nodes: its name, and either its scale (the
// lowest and highest value, and each node's value, NaN for none) when every
// value is a number, or its categories in the order the tree's nodes first
// give them and each node's index among them (-1 for none), as the pictures
// take them. O(nodes). The categories are kept in `categories` until the
// page is written.
struct ColumnCategories {
  std::unordered_map<std::string, std::int32_t> rank;
  std::vector<const std::string*> names;  // by rank
};

void appendColumnColours(PageSink& sink, const Drawing& drawing, const PictureOptions& options,
                         const NodeList& order, ColumnCategories& categories) {
  std::string& page = sink.text;
  const std::vector<std::string>& values = drawing.colourValue;
  static const std::string NONE;
  auto valueOf = [&values](std::uint32_t id) -> const std::string& {
    return id < values.size() ? values[id] : NONE;
  };
  bool any = false, numeric = true;
  double low = 0, high = 0, v = 0;
  for (const std::string& text : values) {
    if (text.empty()) continue;
    if (!numberIn(text, v)) {
      numeric = false;
      break;
    }
    low = any ? std::min(low, v) : v;
    high = any ? std::max(high, v) : v;
    any = true;
  }
  page += ",\"colorBy\":\"column\",\"column\":";
  appendScriptString(page, toDisplayText(options.look.colourColumn));
  if (any && numeric) {
    page += ",\"scale\":[";
    appendShortest(page, low);
    page += ',';
    appendShortest(page, high);
    page += "],\"colourValue\":\"";
    appendTypedArray<double>(sink, order.size(), [valueOf, &order](std::size_t i) {
      double value = 0;
      return numberIn(valueOf(order[i]), value) ? value : std::nan("");
    });
    page += '"';
    return;
  }
  std::unordered_map<std::string, std::int32_t>& rank = categories.rank;
  std::vector<const std::string*>& names = categories.names;
  for (const std::string& text : values) {
    if (!text.empty() && rank.emplace(text, static_cast<std::int32_t>(names.size())).second) {
      names.push_back(&text);
    }
  }
  page += ",\"categories\":[";
  sink.items(names.size(), blockOf(16), [&names] {
    return [&names, name = std::string()](writers::TextBuffer& text, std::uint32_t c) mutable {
      name.clear();
      if (c > 0) name += ',';
      appendScriptString(name, toDisplayText(*names[c]));
      text.append(name);
    };
  });
  page += "],\"colourRank\":\"";
  appendTypedArray<std::int32_t>(sink, order.size(), [valueOf, &order, &rank](std::size_t i) {
    const std::string& text = valueOf(order[i]);
    auto found = text.empty() ? rank.end() : rank.find(text);
    return found == rank.end() ? std::int32_t{-1} : found->second;
  });
  page += '"';
}

// What a comparison and the counted items add, by node in the page's
// order: each node's old subtree weight ("oldWeight", NaN where it is not
// known: inside a "(N more)" group) and the input's leaves under it
// ("items", -1 where not known); and, when the sectors are coloured by
// their change, the pictures' scale of change and its legend's rows, so
// that the page repeats none of their numbers. O(nodes).
void appendComparison(PageSink& sink, const Drawing& drawing, const PictureOptions& options,
                      const NodeList& order) {
  std::string& page = sink.text;
  if (!drawing.oldWeight.empty()) {
    page += ",\"oldWeight\":\"";
    appendTypedArray<double>(sink, order.size(), [&](std::size_t i) {
      const std::uint32_t id = order[i];
      return id < drawing.oldWeight.size() ? drawing.oldWeight[id] : std::nan("");
    });
    page += '"';
  }
  if (!drawing.items.empty()) {
    page += ",\"items\":\"";
    appendTypedArray<std::int32_t>(sink, order.size(), [&](std::size_t i) {
      const std::uint32_t id = order[i];
      return id < drawing.items.size() ? static_cast<std::int32_t>(drawing.items[id])
                                       : std::int32_t{-1};
    });
    page += '"';
  }
  if (!colouredByChange(drawing, options.look.colours)) return;
  page += ",\"colorBy\":\"change\",\"changeScale\":{";
  const std::pair<const char*, const ChangeTone*> tones[] = {{"grew", &CHANGE_SCALE.grew},
                                                             {"shrank", &CHANGE_SCALE.shrank},
                                                             {"new", &CHANGE_SCALE.added},
                                                             {"gone", &CHANGE_SCALE.gone},
                                                             {"same", &CHANGE_SCALE.same}};
  for (const auto& [name, tone] : tones) {
    page += '"';
    page += name;
    page += "\":[";
    for (double v : {tone->hue, tone->saturation, tone->lightness, tone->deepen}) {
      appendShortest(page, v);
      page += ',';
    }
    page.back() = ']';
    page += ',';
  }
  page += "\"legend\":[";
  for (const ChangeRow& row : CHANGE_ROWS) {
    page += "[\"";
    page += row.text;
    page += "\",";
    appendShortest(page, row.now);
    page += ',';
    appendShortest(page, row.old);
    page += "],";
  }
  page.back() = ']';
  page += '}';
}

}  // namespace

bool writeHtml(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
               std::string& error) {
  if (!validPictureSize(options.size, error)) return false;
  const std::size_t count = drawing.parent.size();
  if (drawing.names.size() != count || drawing.weight.size() != count ||
      (count > 0 && drawing.root >= count)) {
    error = "the tree has not been laid out";
    return false;
  }
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    error = "the tree has more nodes than a page can carry";
    return false;
  }
  // The page is headed by the title asked for, else by the root's name.
  const std::string rootName = count > 0 ? toDisplayText(drawing.names[drawing.root]) : "";
  const std::string title = !options.look.title.empty() ? toDisplayText(options.look.title)
                            : !rootName.empty()         ? rootName
                            : options.title.empty()     ? std::string("halvane")
                                                        : toDisplayText(options.title);

  NodeList order;
  if (!layoutPreorder(drawing, order, error)) return false;
  const std::size_t total = order.size();
  // The page's lists are formatted ahead of the writer by threads of their
  // own, a few blocks each at a time, when the tree is large.
  const unsigned threads =
      total > 4 * writers::BLOCK_NODES
          ? std::min(threadsFor(total, writers::BLOCK_NODES), 1 + writers::writerThreads())
          : 1;
  PageSink sink(out, 2 * std::size_t(threads) + 2);
  std::string& page = sink.text;
  page += "<!DOCTYPE html>\n<html lang=\"en\"";
  // A theme asked for holds from the first paint; without one the page
  // follows the browser's preference.
  if (options.themeGiven) {
    page += options.look.theme == Theme::Dark ? " data-theme=\"dark\"" : " data-theme=\"light\"";
  }
  page += ">\n<head>\n<meta charset=\"utf-8\">\n";
  // The page asks for nothing from anywhere, and runs only its own script and
  // style, named by their digests.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
      "'sha256-";
  page += PAGE_SCRIPT_DIGEST;
  page += "'; style-src 'sha256-";
  page += PAGE_STYLE_DIGEST;
  page += "'; base-uri 'none'; form-action 'none'\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  appendXmlEscaped(page, title);
  page += "</title>\n<style>";
  page += PAGE_STYLE;
  page += "</style>\n</head>\n<body>\n";
  page += PAGE_BODY_START;
  appendXmlEscaped(page, title);
  page += PAGE_BODY_END;

  bool renumbered = false;
  for (std::size_t i = 0; i < total && !renumbered; ++i) renumbered = order[i] != i;
  // A node's place on the page: its graph number when the page follows the
  // graph alone, else looked up.
  const bool byGraph = !drawing.graphNodes.empty() && drawing.folded.size() == 0;
  // Where the page does not follow the graph alone, each node's place,
  // made a block of nodes at a time on several threads.
  const std::size_t BLOCK = 1 << 16;
  auto inBlocks = [&](std::size_t n, auto work) {
    std::atomic<std::size_t> next{0};
    onThreads(threadsFor(n, BLOCK), [&](unsigned) {
      for (std::size_t from; (from = next.fetch_add(BLOCK, std::memory_order_relaxed)) < n;)
        for (std::size_t i = from, to = std::min(n, from + BLOCK); i < to; ++i) work(i);
    });
  };
  PlaceList position;
  if (!byGraph) {
    position.resize(count + drawing.folded.size());
    inBlocks(position.size(), [&](std::size_t id) { position[id] = -1; });
    inBlocks(total, [&](std::size_t i) { position[order[i]] = static_cast<std::int32_t>(i); });
  }
  auto parentOf = [&](std::uint32_t id) {
    std::uint32_t p = id < count ? drawing.parent[id] : drawing.folded.parent[id - count];
    if (byGraph) return p < count ? static_cast<std::int32_t>(drawing.graphNodes[p].id) : -1;
    return p < position.size() ? position[p] : std::int32_t{-1};
  };
  // Each place's parent's place, made on the threads that walk the places
  // for the deepest node below, each place by one of them.
  PlaceList parentAt(total);

  // The tree for the script, each node before its children, siblings in the
  // layout's order: names as a JSON list, parents (-1 for the root) as 32-bit
  // integers and subtree weights as doubles, both in base64, and, when this
  // order is not the host's, each node's number in the host's. The page lays
  // out whatever subtree it shows from these alone.
  page += "<script type=\"application/json\" id=\"tree-data\">{\"size\":";
  appendNumber(page, options.size, "%.2f");
  page += ",\"root\":0,\"bytes\":";
  page += drawing.weightsAreBytes ? "true" : "false";
  page += ",\"si\":";
  page += options.si ? "true" : "false";
  page += ",\"depth\":";
  page += std::to_string(options.pageDepth);
  page += ",\"equalSurface\":";
  page += drawing.equalSurface ? "true" : "false";
  page += ",\"ringWidth\":";
  appendNumber(page, drawing.ringWidth, "%.17g");
  page += ",\"ringGap\":";
  appendNumber(page, drawing.ringGap, "%.17g");
  // How the picture is turned, as in the other pictures.
  page += ",\"startAngle\":";
  appendNumber(page, options.look.startAngle, "%.17g");
  page += ",\"counterclockwise\":";
  page += options.look.counterclockwise ? "true" : "false";
  // The rank that picks each branch's hue, as the pictures take it, so that
  // a branch has the same colour in every output however it was sorted.
  if (!drawing.branchHue.empty()) {
    page += ",\"hue\":[";
    for (std::size_t b = 0; b < drawing.branchHue.size(); ++b) {
      if (b > 0) page += ',';
      page += std::to_string(drawing.branchHue[b]);
    }
    page += ']';
  }
  // What the pictures' options ask of the page: the unit of other weights,
  // the theme when one is given (else the browser's preference holds), the
  // legend and the colours.
  if (!options.look.unit.unit.empty()) {
    page += ",\"unit\":";
    appendScriptString(page, toDisplayText(options.look.unit.unit));
  }
  if (options.themeGiven) {
    page += options.look.theme == Theme::Dark ? ",\"theme\":\"dark\"" : ",\"theme\":\"light\"";
  }
  if (options.look.legend) page += ",\"legend\":true";
  // The "(N more)" groups and inner nodes' own parts, which take colours of
  // their own.
  const std::pair<const char*, std::uint8_t> kinds[] = {{"groups", GROUP_NODE},
                                                        {"own", OWN_VALUE_NODE}};
  for (const auto& [field, kind] : kinds) {
    // Most trees have none: looked for in the order of the ids first.
    if (std::find(drawing.kind.begin(), drawing.kind.end(), kind) == drawing.kind.end()) continue;
    bool any = false;
    for (std::size_t i = 0; i < total; ++i) {
      const std::uint32_t id = order[i];
      if (id >= count || id >= drawing.kind.size() || drawing.kind[id] != kind) continue;
      page += any ? "," : ",\"";
      if (!any) {
        page += field;
        page += "\":[";
      }
      page += std::to_string(i);
      any = true;
    }
    if (any) page += ']';
  }
  // The layout's rules and the rings down to the deepest node the page holds.
  page += ",\"rules\":";
  appendLayoutRules(page);
  appendRings(page, drawing,
              deepestOf(total, [&](std::size_t i) { return parentAt[i] = parentOf(order[i]); }));
  page += ",\"folded\":";
  page += std::to_string(count);
  page += ",\"names\":[";
  sink.items(total, namesInABlock(drawing, order), [&] {
    return [&, name = std::string()](writers::TextBuffer& text, std::uint32_t i) mutable {
      // The names lie where the ids say, far apart once sorted: ask for the
      // one a few nodes on while this one is written.
      constexpr std::uint32_t AHEAD = 16;
      if (i + AHEAD < total) {
        const std::uint32_t next = order[i + AHEAD];
        vlm::detail::prefetchLine(next < count ? &drawing.names[next]
                                               : &drawing.folded.names[next - count]);
      }
      const std::uint32_t id = order[i];
      const std::string& raw = id < count ? drawing.names[id] : drawing.folded.names[id - count];
      {
        char* o = text.room(raw.size() + 3);
        if (i > 0) *o++ = ',';
        if (char* end = putPlainName(o, raw)) {
          text.commit(end);
          return;
        }
      }
      if (printableAscii(raw)) {
        char* o = text.room(6 * raw.size() + 3);
        if (i > 0) *o++ = ',';
        text.commit(putScriptAscii(o, raw));
        return;
      }
      name.clear();
      if (i > 0) name += ',';
      appendScriptString(name, toDisplayText(raw));
      text.append(name);
    };
  });
  page += "],\"parent\":\"";
  appendTypedArray<std::int32_t>(sink, total, [&](std::size_t i) { return parentAt[i]; });
  page += "\",\"weight\":\"";
  appendTypedArray<double>(sink, total, [&](std::size_t i) {
    const std::uint32_t id = order[i];
    return id < count ? drawing.weight[id] : drawing.folded.weight[id - count];
  });
  page += '"';
  appendComparison(sink, drawing, options, order);
  if (options.look.colours == ColourScheme::Depth) page += ",\"colorBy\":\"depth\"";
  ColumnCategories categories;
  if (options.look.colours == ColourScheme::Column)
    appendColumnColours(sink, drawing, options, order, categories);
  if (renumbered) {
    page += ",\"id\":\"";
    appendTypedArray<std::int32_t>(
        sink, total, [&](std::size_t i) { return static_cast<std::int32_t>(order[i]); });
    page += '"';
  }
  page += "}</script>\n<script>";
  page += PAGE_SCRIPT;
  page += "</script>\n</body>\n</html>\n";
  // Written here while the other threads format the lists ahead.
  bool written = false;
  onThreads(threads, [&](unsigned t) {
    if (t == 0) {
      written = sink.write();
    } else {
      sink.formatAhead();
    }
  });
  if (!written) {
    error = "cannot write the HTML page";
    return false;
  }
  return true;
}

}  // namespace hv
