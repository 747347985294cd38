#include "DataWriters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>

#include <velmora/CoordVectorProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/IntegerProperty.h>
#include <velmora/LayoutProperty.h>
#include <velmora/SizeProperty.h>

#include "NumberFormat.h"
#include "ShortestFloat.h"
#include "TextEncoding.h"

namespace hv {

namespace {

constexpr std::size_t CHUNK = 1 << 20;

/// Output text built in place: a writer asks for room for the most a piece
/// can take, writes through the pointer it gets and commits where it ended.
/// The room is neither zeroed nor checked character by character.
class TextBuffer {
 public:
  /// Room for `more` characters after the text. Amortised O(1).
  char* room(std::size_t more) {
    if (capacity_ - size_ < more) grow(more);
    return data_.get() + size_;
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(const char* text, std::size_t length) {
    std::memcpy(room(length), text, length);
    size_ += length;
  }
  void append(const std::string& text) { append(text.data(), text.size()); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  void grow(std::size_t more) {
    std::size_t capacity = std::max(2 * capacity_, size_ + more);
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// Collects output text and hands it to the stream in large pieces.
class Sink {
 public:
  explicit Sink(std::ostream& out) : out_(out) { text.room(2 * CHUNK); }
  void maybeFlush() {
    if (text.size() >= CHUNK) flush();
  }
  bool flush() {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
    return static_cast<bool>(out_);
  }
  TextBuffer text;

 private:
  std::ostream& out_;
};

/// Copies a literal without its terminating zero.
template <std::size_t N>
char* put(char* o, const char (&text)[N]) {
  std::memcpy(o, text, N - 1);
  return o + N - 1;
}

char* put(char* o, const std::string& text) {
  std::memcpy(o, text.data(), text.size());
  return o + text.size();
}

/// The most characters of a number as the writers below set it.
constexpr std::size_t NUMBER_CHARS = 26;

char* putNumber(char* o, std::uint32_t v) {
  return std::to_chars(o, o + 12, v).ptr;
}

char* putNumber(char* o, int v) {
  return std::to_chars(o, o + 12, v).ptr;
}

/// The shortest text of a double, "null" when it is not finite (JSON).
char* putShortest(char* o, double v) {
  if (!std::isfinite(v)) return put(o, "null");
  return std::to_chars(o, o + NUMBER_CHARS, v).ptr;
}

/// The shortest text of a float, "null" when it is not finite, the common
/// zero on a fast path.
char* putFloat(char* o, float v) {
  if (v == 0 && !std::signbit(v)) {
    *o = '0';
    return o + 1;
  }
  if (!std::isfinite(v)) return put(o, "null");
  return writeShortest(o, v);
}

/// A point as JSON writes it: "[x,y,z]".
constexpr std::size_t JSON_POINT_CHARS = 3 * NUMBER_CHARS + 5;
char* putPoint(char* o, const vlm::Coord& p) {
  *o++ = '[';
  o = putFloat(o, p.x());
  *o++ = ',';
  o = putFloat(o, p.y());
  *o++ = ',';
  o = putFloat(o, p.z());
  *o++ = ']';
  return o;
}

bool complete(const Drawing& d, std::string& error) {
  if (d.graph == nullptr || d.polygons == nullptr || d.labelPaths == nullptr ||
      d.labelSizes == nullptr || d.layout == nullptr || d.size == nullptr || d.shape == nullptr) {
    error = "the drawing lacks the layout's view properties";
    return false;
  }
  std::size_t n = d.names.size();
  if (d.parent.size() != n || d.depth.size() != n || d.weight.size() != n || d.branch.size() != n) {
    error = "the drawing's node lists differ in length";
    return false;
  }
  return true;
}

bool finish(Sink& sink, std::ostream& out, std::string& error) {
  if (!sink.flush() || !out.flush()) {
    error = "write error";
    return false;
  }
  return true;
}

void appendNumber(std::string& s, std::uint32_t v) {
  char text[16];
  auto result = std::to_chars(text, text + sizeof text, v);
  s.append(text, result.ptr);
}

/// The shortest float text, with the common zero on a fast path.
void appendFloat(std::string& s, float v) {
  char text[SHORTEST_FLOAT_CHARS];
  s.append(text, putFloat(text, v));
}

const std::pair<const char*, unsigned> JSON_FIELDS[] = {
    {"id", JSON_ID},
    {"name", JSON_NAME},
    {"parent", JSON_PARENT},
    {"depth", JSON_DEPTH},
    {"weight", JSON_WEIGHT},
    {"viewLayout", JSON_VIEW_LAYOUT},
    {"viewSize", JSON_VIEW_SIZE},
    {"viewShape", JSON_VIEW_SHAPE},
    {"viewPolygonCoords", JSON_VIEW_POLYGON_COORDS},
    {"viewLabelPaths", JSON_VIEW_LABEL_PATHS},
    {"viewLabelPathsSize", JSON_VIEW_LABEL_PATHS_SIZE},
};

constexpr double PI = 3.141592653589793;

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
/// code points beyond U+10FFFF). O(bytes).
bool validUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0) || (c == 0xF0 && p[1] < 0x90) ||
        (c == 0xF4 && p[1] >= 0x90)) {
      return false;
    }
    p += length;
  }
  return true;
}

/// A name as CSV data: its bytes when they are valid UTF-8 (line breaks and
/// all, which quoting keeps), else the text with U+FFFD for what is not.
std::string csvText(const std::string& name) {
  return validUtf8(name) ? name : toDisplayText(name);
}

/// A CSV field: quoted when it holds a comma, a quote or a line break.
void appendCsvField(std::string& s, std::string_view text) {
  auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
  if (std::none_of(text.begin(), text.end(), special)) {
    s += text;
    return;
  }
  s += '"';
  for (char c : text) {
    if (c == '"') s += '"';
    s += c;
  }
  s += '"';
}

/// A name as a CSV field, copied only when it is not valid UTF-8.
void appendCsvName(std::string& s, const std::string& name) {
  if (validUtf8(name)) {
    appendCsvField(s, name);
  } else {
    appendCsvField(s, toDisplayText(name));
  }
}

/// The names from the root down to node k, joined by "/", as valid UTF-8.
void appendPath(std::string& s, const Drawing& d, std::uint32_t k,
                std::vector<std::uint32_t>& chain) {
  chain.clear();
  const bool cut = d.depth[k] >= PATH_LEVELS;
  std::uint32_t m = k;
  for (std::uint32_t level = 0; m < d.parent.size(); ++level) {
    if (cut && level == PATH_LEVELS - 1) break;
    chain.push_back(m);
    m = d.parent[m];
  }
  std::string path;
  if (cut) {
    path += csvText(d.names[d.root]);
    path += "/\xE2\x80\xA6";
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty() || it != chain.rbegin()) path += '/';
    path += csvText(d.names[*it]);
  }
  appendCsvField(s, path);
}

/// The path of the node written last, kept level by level: a node's path
/// shares its ancestors' part with it, found through their depths, and only
/// the rest is built. Nodes in the layout's depth-first order need nothing
/// but their own name.
struct PathStack {
  std::vector<std::uint32_t> nodes;  // nodes[i]: the ancestor at depth i
  std::vector<std::size_t> ends;     // where each one's name ends in `path`
  std::string path;
  std::vector<std::uint32_t> chain;

  void push(const Drawing& d, std::uint32_t m) {
    if (!nodes.empty()) path += '/';
    const std::string& name = d.names[m];
    if (validUtf8(name)) {
      path += name;
    } else {
      path += toDisplayText(name);
    }
    nodes.push_back(m);
    ends.push_back(path.size());
  }

  void append(std::string& s, const Drawing& d, std::uint32_t k) {
    if (d.depth[k] >= PATH_LEVELS) {
      appendPath(s, d, k, chain);
      return;
    }
    const std::size_t count = d.parent.size();
    chain.clear();
    std::uint32_t m = d.parent[k];
    while (m < count && !(d.depth[m] < nodes.size() && nodes[d.depth[m]] == m) &&
           chain.size() < PATH_LEVELS) {
      chain.push_back(m);
      m = d.parent[m];
    }
    const std::size_t kept = m < count && d.depth[m] < nodes.size() ? d.depth[m] + 1 : 0;
    nodes.resize(kept);
    ends.resize(kept);
    path.resize(kept > 0 ? ends.back() : 0);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) push(d, *it);
    push(d, k);
    appendCsvField(s, path);
  }
};

/// The most text that AllPaths holds; a tree with longer paths in all has
/// them built node by node (PathStack) instead.
constexpr std::size_t ALL_PATHS_LIMIT = std::size_t(512) << 20;

/// Nodes to a thread at a time.
constexpr std::uint32_t BLOCK_NODES = 4096;

unsigned writerThreads() {
  return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
}

/// Calls f(i) for i from `from` to `to` - 1, on several threads when there
/// are many; f must not depend on the order.
template <typename F>
void parallelFor(std::size_t from, std::size_t to, F f) {
  const unsigned threads = to - from > 2 * BLOCK_NODES ? writerThreads() : 1;
  if (threads == 1) {
    for (std::size_t i = from; i < to; ++i) f(i);
    return;
  }
  std::vector<std::thread> workers;
  const std::size_t share = (to - from + threads - 1) / threads;
  for (unsigned t = 0; t < threads; ++t) {
    const std::size_t begin = std::min(to, from + t * share), end = std::min(to, begin + share);
    workers.emplace_back([begin, end, &f] {
      for (std::size_t i = begin; i < end; ++i) f(i);
    });
  }
  for (std::thread& w : workers) w.join();
}

/// Every node's path (for nodes above PATH_LEVELS), built once into one text
/// in node order: a node's path is its parent's, a "/" and its name, so each
/// node costs one copy however deep it lies, and the rows read the paths in
/// order. Built ring by ring from the root, the nodes of a ring on several
/// threads. O(total path length).
struct AllPaths {
  std::unique_ptr<char[]> text;
  std::vector<std::size_t> begin;  // node k's path: text[begin[k], begin[k + 1])

  /// False, with nothing kept, when some node is not reached from the root,
  /// the depths are not those of the tree, or the paths would exceed
  /// ALL_PATHS_LIMIT.
  bool build(const Drawing& d) {
    const std::size_t n = d.parent.size();
    const std::vector<std::uint32_t> order = topDownOrder(d);
    if (order.size() != n || n == 0) return false;
    // The rings: runs of equal depth in the top-down order.
    std::vector<std::size_t> rings{0};
    for (std::size_t i = 1; i < n; ++i) {
      const std::uint32_t k = order[i], p = d.parent[k];
      if (d.depth[k] != d.depth[p] + 1) return false;
      if (d.depth[k] != d.depth[order[i - 1]]) rings.push_back(i);
    }
    rings.push_back(n);
    std::vector<std::size_t> length(n, 0);
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
      parallelFor(rings[r], rings[r + 1], [&](std::size_t i) {
        const std::uint32_t k = order[i];
        if (d.depth[k] >= PATH_LEVELS) return;
        const std::uint32_t p = d.parent[k];
        const std::string& name = d.names[k];
        const std::size_t own = validUtf8(name) ? name.size() : toDisplayText(name).size();
        length[k] = (p == Drawing::NO_PARENT ? 0 : length[p] + 1) + own;
      });
    }
    begin.assign(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
      begin[k + 1] = begin[k] + length[k];
      if (begin[k + 1] > ALL_PATHS_LIMIT) {
        begin = std::vector<std::size_t>();
        return false;
      }
    }
    text.reset(new char[begin[n] + 1]);
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
      parallelFor(rings[r], rings[r + 1], [&](std::size_t i) {
        const std::uint32_t k = order[i];
        if (d.depth[k] >= PATH_LEVELS) return;
        char* o = text.get() + begin[k];
        const std::uint32_t p = d.parent[k];
        if (p != Drawing::NO_PARENT) {
          std::memcpy(o, text.get() + begin[p], begin[p + 1] - begin[p]);
          o += begin[p + 1] - begin[p];
          *o++ = '/';
        }
        const std::string& name = d.names[k];
        if (validUtf8(name)) {
          std::memcpy(o, name.data(), name.size());
        } else {
          const std::string shown = toDisplayText(name);
          std::memcpy(o, shown.data(), shown.size());
        }
      });
    }
    return true;
  }

  std::string_view of(std::uint32_t k) const {
    return std::string_view(text.get() + begin[k], begin[k + 1] - begin[k]);
  }
};

/// Writes nodes 0 to n - 1, each through a writer that `make()` returns
/// (a callable appending node k to a TextBuffer, with any scratch state of
/// its own). A large tree is formatted by several threads at once, a block of
/// nodes each, while the blocks done so far go to the stream in order.
template <typename MakeWriter>
bool writeNodes(Sink& sink, std::ostream& out, std::uint32_t n, MakeWriter make,
                std::atomic<std::uint64_t>* progress) {
  const unsigned threads = n > 4 * BLOCK_NODES ? writerThreads() : 1;
  if (threads == 1) {
    auto write = make();
    for (std::uint32_t k = 0; k < n; ++k) {
      write(sink.text, k);
      sink.maybeFlush();
      if (progress != nullptr && (k & 4095) == 0) progress->store(k, std::memory_order_relaxed);
    }
    return true;
  }
  if (!sink.flush()) return false;
  using Writer = decltype(make());
  std::vector<Writer> writers;
  for (unsigned t = 0; t < threads; ++t) writers.push_back(make());
  std::vector<TextBuffer> done(threads), next(threads);
  const std::uint32_t round = threads * BLOCK_NODES;
  auto format = [&](std::uint32_t begin) {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&, t, begin] {
        TextBuffer& piece = next[t];
        piece.clear();
        std::uint32_t from = std::min(n, begin + t * BLOCK_NODES);
        std::uint32_t to = std::min(n, from + BLOCK_NODES);
        for (std::uint32_t k = from; k < to; ++k) writers[t](piece, k);
      });
    }
    return workers;
  };
  std::vector<std::thread> running = format(0);
  for (std::uint32_t begin = 0; begin < n; begin += round) {
    for (std::thread& w : running) w.join();
    std::swap(done, next);
    running.clear();
    if (begin + round < n) running = format(begin + round);
    for (const TextBuffer& piece : done) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    if (progress != nullptr) {
      progress->store(std::min<std::uint64_t>(n, begin + round), std::memory_order_relaxed);
    }
    if (!out) {
      for (std::thread& w : running) w.join();
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::uint32_t> topDownOrder(const Drawing& d) {
  const std::size_t n = d.parent.size();
  std::vector<std::uint32_t> begin(n + 1, 0), child;
  for (std::uint32_t p : d.parent) {
    if (p < n) ++begin[p + 1];
  }
  for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  child.resize(begin[n]);
  std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (d.parent[i] < n) child[next[d.parent[i]]++] = i;
  }
  std::vector<std::uint32_t> order;
  if (d.root >= n) return order;
  order.reserve(n);
  order.push_back(d.root);
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::uint32_t p = order[k];
    order.insert(order.end(), child.begin() + begin[p], child.begin() + begin[p + 1]);
  }
  return order;
}

bool parseJsonFields(const std::string& list, unsigned& fields, std::string& error) {
  fields = list.empty() ? static_cast<unsigned>(JSON_ALL_FIELDS) : 0u;
  std::size_t from = 0;
  while (!list.empty() && from <= list.size()) {
    std::size_t comma = std::min(list.find(',', from), list.size());
    std::string word = list.substr(from, comma - from);
    bool known = false;
    for (const auto& [name, bit] : JSON_FIELDS) {
      if (word == name) {
        fields |= bit;
        known = true;
      }
    }
    if (!known) {
      error = "--fields: no field \"" + word +
              "\"; the fields are id, name, parent, depth, weight, viewLayout, viewSize, "
              "viewShape, viewPolygonCoords, viewLabelPaths, viewLabelPathsSize";
      return false;
    }
    from = comma + 1;
  }
  return true;
}

namespace {

/// The most characters writeSixDigits writes ("-1.23457e-308").
constexpr int STREAM_NUMBER_CHARS = 16;

/// The six significant digits of x > 0 rounded to nearest, straight from
/// one product in double arithmetic, whose error (a part in 10^16) cannot
/// change a rounding unless x lies within a part in 10^12 of a tie: those,
/// and values far from 1, are left to the exact path (false).
bool sixDigits(double x, char* digits, int& count, int& exponent) {
  static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (!(x >= 1e-12 && x < 1e12)) return false;
  int binary;
  std::frexp(x, &binary);
  int e10 = static_cast<int>(std::floor((binary - 1) * 0.30102999566398120));
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = 5 - e10;
    const double scaled = k >= 0 ? x * POWERS[k] : x / POWERS[-k];
    const double whole = std::floor(scaled);
    if (std::fabs(scaled - whole - 0.5) < 1e-6) return false;
    if (scaled >= 999999.5) {
      ++e10;
      continue;
    }
    if (scaled < 99999.5) {
      --e10;
      continue;
    }
    auto n = static_cast<std::uint32_t>(scaled - whole >= 0.5 ? whole + 1 : whole);
    if (n >= 1000000) return false;
    for (int i = 5; i >= 0; --i, n /= 10) digits[i] = static_cast<char>('0' + n % 10);
    count = 6;
    exponent = e10;
    return true;
  }
  return false;
}

/// `v` as printf's %.6g writes it, at `o` (room for STREAM_NUMBER_CHARS).
/// A float of the usual range is rounded exactly in integers
/// (sixSignificantDigits). Otherwise the shortest digits that read back to
/// `v` (fast) are rounded to six: rounding those gives what rounding the
/// exact value gives, except when they end in a tie at the seventh digit:
/// the shortest digits are the closest of their length, so no rounding
/// boundary lies between them and the exact value. Ties, and subnormal
/// values, take the exact, slower path. Returns the end of the text.
template <typename T>
char* writeSixDigits(char* o, T v) {
  if (v == 0) {
    if (std::signbit(v)) *o++ = '-';
    *o++ = '0';
    return o;
  }
  auto slow = [&] {
    return std::to_chars(o, o + STREAM_NUMBER_CHARS, static_cast<double>(v),
                         std::chars_format::general, 6)
        .ptr;
  };
  char digits[24];
  int count = 0;
  int exponent = 0;
  const bool negative = std::signbit(v);
  unsigned six = 0;
  if (std::is_same<T, float>::value && sixSignificantDigits(static_cast<float>(v), six, exponent)) {
    for (int i = 5; i >= 0; --i, six /= 10) digits[i] = static_cast<char>('0' + six % 10);
    count = 6;
    exponent += 5;
  } else {
    // Subnormal values have fewer digits of their own than six.
    if (!std::isfinite(v) || std::fabs(v) < std::numeric_limits<T>::min()) return slow();
    if (!sixDigits(std::fabs(static_cast<double>(v)), digits, count, exponent)) {
      char text[48];
      char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr;
      const char* p = text + (negative ? 1 : 0);
      for (; p < end && *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
      }
      std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    }
    if (count > 6) {
      if (count == 7 && digits[6] == '5') return slow();
      bool up = digits[6] >= '5';
      count = 6;
      for (int i = 5; up && i >= 0; --i) {
        up = digits[i] == '9';
        digits[i] = up ? '0' : static_cast<char>(digits[i] + 1);
      }
      if (up) {  // 999999 became 1000000
        digits[0] = '1';
        count = 1;
        ++exponent;
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  if (negative) *o++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      for (int i = 1; i < count; ++i) *o++ = digits[i];
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) *o++ = '0';
    o = std::to_chars(o, o + 4, magnitude).ptr;
  } else if (exponent >= 0) {
    int whole = exponent + 1;
    for (int i = 0; i < whole; ++i) *o++ = i < count ? digits[i] : '0';
    if (count > whole) {
      *o++ = '.';
      for (int i = whole; i < count; ++i) *o++ = digits[i];
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
    for (int i = 0; i < count; ++i) *o++ = digits[i];
  }
  return o;
}

template <typename T>
void appendSixDigits(std::string& s, T v) {
  char text[STREAM_NUMBER_CHARS];
  s.append(text, writeSixDigits(text, v));
}

}  // namespace

void appendStreamNumber(std::string& s, double v) {
  appendSixDigits(s, v);
}

void appendStreamNumber(std::string& s, float v) {
  appendSixDigits(s, v);
}

bool sectorSpanOf(const std::vector<vlm::Coord>& polygon, SectorSpan& span) {
  span = SectorSpan{};
  const std::size_t count = polygon.size();
  if (count < 4) return false;
  const std::size_t half = count / 2;
  span.y0 = std::hypot(double(polygon.front().x()), double(polygon.front().y()));
  span.y1 = std::hypot(double(polygon.back().x()), double(polygon.back().y()));
  // The layout's angles run from -pi/2 to 3pi/2. The inner arc's points are
  // equally far apart: the first step gives the sweep roughly, the last
  // point exactly, without wrapping a whole turn to nothing.
  double first = std::atan2(double(polygon[0].y()), double(polygon[0].x()));
  if (first < -PI / 2 - 1e-6) first += 2 * PI;
  double step = std::atan2(double(polygon[1].y()), double(polygon[1].x())) - first;
  step -= 2 * PI * std::round(step / (2 * PI));
  double rough = step * static_cast<double>(half - 1);
  double sweep = std::atan2(double(polygon[half - 1].y()), double(polygon[half - 1].x())) - first;
  sweep += 2 * PI * std::round((rough - sweep) / (2 * PI));
  span.x0 = first;
  span.x1 = first + sweep;
  return true;
}

namespace {

/// A point as the framework writes it: "(x,y,z)".
constexpr std::size_t STREAM_POINT_CHARS = 3 * STREAM_NUMBER_CHARS + 4;
char* putStreamPoint(char* o, const vlm::Coord& p) {
  *o++ = '(';
  o = writeSixDigits(o, p.x());
  *o++ = ',';
  o = writeSixDigits(o, p.y());
  *o++ = ',';
  o = writeSixDigits(o, p.z());
  *o++ = ')';
  return o;
}

}  // namespace

bool writeJson(const Drawing& d, std::ostream& out, std::string& error, unsigned fields,
               std::atomic<std::uint64_t>* progress) {
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  Sink sink(out);
  sink.text.append("{\"nodes\": [", 11);
  auto makeWriter = [&d, fields] {
    return [&d, fields, name = std::string()](TextBuffer& text, std::uint32_t k) mutable {
      const vlm::node v = d.nodeOf(k);
      name.clear();
      if (fields & JSON_NAME) appendJsonString(name, d.names[k]);
      const std::vector<vlm::Coord>& polygon = d.polygons->getNodeValue(v);
      const std::vector<vlm::Coord>& labelPath = d.labelPaths->getNodeValue(v);
      const std::vector<double>& heights = d.labelSizes->getNodeValue(v);
      char* o = text.room(320 + name.size() +
                          (polygon.size() + labelPath.size() + 2) * (JSON_POINT_CHARS + 1) +
                          heights.size() * (NUMBER_CHARS + 1));
      o = k == 0 ? put(o, "\n{") : put(o, ",\n{");
      bool first = true;
      auto key = [&](const auto& literal) {
        if (!first) *o++ = ',';
        first = false;
        o = put(o, literal);
      };
      if (fields & JSON_ID) {
        key("\"id\":");
        o = putNumber(o, k);
      }
      if (fields & JSON_NAME) {
        key("\"name\":");
        o = put(o, name);
      }
      if (fields & JSON_PARENT) {
        key("\"parent\":");
        o = d.parent[k] == Drawing::NO_PARENT ? put(o, "null") : putNumber(o, d.parent[k]);
      }
      if (fields & JSON_DEPTH) {
        key("\"depth\":");
        o = putNumber(o, d.depth[k]);
      }
      if (fields & JSON_WEIGHT) {
        key("\"weight\":");
        o = putShortest(o, d.weight[k]);
      }
      if (fields & JSON_VIEW_LAYOUT) {
        key("\"viewLayout\":");
        o = putPoint(o, d.layout->getNodeValue(v));
      }
      if (fields & JSON_VIEW_SIZE) {
        key("\"viewSize\":");
        o = putPoint(o, d.size->getNodeValue(v));
      }
      if (fields & JSON_VIEW_SHAPE) {
        key("\"viewShape\":");
        o = putNumber(o, static_cast<int>(d.shape->getNodeValue(v)));
      }
      auto points = [&o](const std::vector<vlm::Coord>& list) {
        *o++ = '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
          if (i > 0) *o++ = ',';
          o = putPoint(o, list[i]);
        }
        *o++ = ']';
      };
      if (fields & JSON_VIEW_POLYGON_COORDS) {
        key("\"viewPolygonCoords\":");
        points(polygon);
      }
      if (fields & JSON_VIEW_LABEL_PATHS) {
        key("\"viewLabelPaths\":");
        points(labelPath);
      }
      if (fields & JSON_VIEW_LABEL_PATHS_SIZE) {
        key("\"viewLabelPathsSize\":");
        *o++ = '[';
        // Heights often repeat along a label: a repeated one is copied.
        const char* from = o;
        std::size_t length = 0;
        double previous = 0;
        for (std::size_t i = 0; i < heights.size(); ++i) {
          const double h = heights[i];
          if (i > 0) *o++ = ',';
          if (i > 0 && h == previous && !std::signbit(h) == !std::signbit(previous)) {
            std::memcpy(o, from, length);
            o += length;
          } else {
            from = o;
            o = putShortest(o, h);
            length = static_cast<std::size_t>(o - from);
            previous = h;
          }
        }
        *o++ = ']';
      }
      *o++ = '}';
      text.commit(o);
    };
  };
  if (!writeNodes(sink, out, n, makeWriter, progress)) return finish(sink, out, error);
  if (n == 0) {
    sink.text.append("]}\n", 3);
  } else {
    sink.text.append("\n]}\n", 4);
  }
  return finish(sink, out, error);
}

bool writeTsv(const Drawing& d, std::ostream& out, std::string& error,
              std::atomic<std::uint64_t>* progress) {
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  Sink sink(out);
  sink.text.append(std::string(
      "id\tname\tparent\tviewLayout\tviewSize\tviewShape\tviewPolygonCoords\tviewLabelPaths\t"
      "viewLabelPathsSize\n"));
  // The framework's text forms, written here without a stream per value;
  // they hold no tab, line break or backslash, so they need no escapes.
  auto makeWriter = [&d] {
    return [&d, name = std::string()](TextBuffer& text, std::uint32_t k) mutable {
      const vlm::node v = d.nodeOf(k);
      name.clear();
      appendTsvField(name, d.names[k]);
      const std::vector<vlm::Coord>& polygon = d.polygons->getNodeValue(v);
      const std::vector<vlm::Coord>& labelPath = d.labelPaths->getNodeValue(v);
      const std::vector<double>& heights = d.labelSizes->getNodeValue(v);
      char* o = text.room(80 + name.size() +
                          (polygon.size() + labelPath.size() + 2) * (STREAM_POINT_CHARS + 2) +
                          heights.size() * (STREAM_NUMBER_CHARS + 2));
      o = putNumber(o, k);
      *o++ = '\t';
      o = put(o, name);
      *o++ = '\t';
      if (d.parent[k] != Drawing::NO_PARENT) o = putNumber(o, d.parent[k]);
      *o++ = '\t';
      o = putStreamPoint(o, d.layout->getNodeValue(v));
      *o++ = '\t';
      const vlm::Size& size = d.size->getNodeValue(v);
      o = putStreamPoint(o, vlm::Coord(size.width(), size.height(), size.depth()));
      *o++ = '\t';
      o = putNumber(o, static_cast<int>(d.shape->getNodeValue(v)));
      for (const std::vector<vlm::Coord>* list : {&polygon, &labelPath}) {
        o = put(o, "\t(");
        for (std::size_t i = 0; i < list->size(); ++i) {
          if (i > 0) o = put(o, ", ");
          o = putStreamPoint(o, (*list)[i]);
        }
        *o++ = ')';
      }
      o = put(o, "\t(");
      // Heights often repeat along a label: a repeated one is copied.
      const char* from = o;
      std::size_t length = 0;
      double previous = 0;
      for (std::size_t i = 0; i < heights.size(); ++i) {
        const double h = heights[i];
        if (i > 0) o = put(o, ", ");
        if (i > 0 && h == previous && !std::signbit(h) == !std::signbit(previous)) {
          std::memcpy(o, from, length);
          o += length;
        } else {
          from = o;
          o = writeSixDigits(o, h);
          length = static_cast<std::size_t>(o - from);
          previous = h;
        }
      }
      o = put(o, ")\n");
      text.commit(o);
    };
  };
  writeNodes(sink, out, n, makeWriter, progress);
  return finish(sink, out, error);
}

bool writeCsv(const Drawing& d, std::ostream& out, std::string& error,
              std::atomic<std::uint64_t>* progress) {
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  Sink sink(out);
  sink.text.append(std::string("id,parent,name,depth,value,x0,x1,y0,y1,label_mode,path\n"));
  // A large tree has its paths built beforehand, a small one node by node.
  AllPaths allPaths;
  const bool built = n > 4 * BLOCK_NODES && allPaths.build(d);
  auto makeWriter = [&d, &allPaths, built] {
    return [&d, &allPaths, built, paths = PathStack(), s = std::string()](TextBuffer& text,
                                                                          std::uint32_t k) mutable {
      const vlm::node v = d.nodeOf(k);
      s.clear();
      appendNumber(s, k);
      s += ',';
      if (d.parent[k] != Drawing::NO_PARENT) appendNumber(s, d.parent[k]);
      s += ',';
      appendCsvName(s, d.names[k]);
      s += ',';
      appendNumber(s, d.depth[k]);
      s += ',';
      appendShortest(s, d.weight[k]);
      SectorSpan span;
      sectorSpanOf(d.polygons->getNodeValue(v), span);
      for (double value : {span.x0, span.x1, span.y0, span.y1}) {
        s += ',';
        appendFloat(s, static_cast<float>(value));
      }
      std::size_t labelPoints = d.labelPaths->getNodeValue(v).size();
      s += labelPoints == 0 ? ",none," : labelPoints <= 4 ? ",radial," : ",arc,";
      if (built && d.depth[k] < PATH_LEVELS) {
        appendCsvField(s, allPaths.of(k));
      } else {
        paths.append(s, d, k);
      }
      s += '\n';
      text.append(s);
    };
  };
  writeNodes(sink, out, n, makeWriter, progress);
  return finish(sink, out, error);
}
}  // namespace hv
