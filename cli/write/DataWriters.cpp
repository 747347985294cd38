#include "write/DataWriters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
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

#include "base/Cores.h"
#include "text/NumberFormat.h"
#include "text/ShortestFloat.h"
#include "text/TextEncoding.h"
#include "velmora/Prefetch.h"
#include "write/WorkerThreads.h"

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

/// Whether a name is ASCII without a character that makes a CSV field
/// quoted (a comma, a quote or a line break): most names, taken as they are.
bool plainCsvText(const std::string& name) {
  bool plain = true;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    plain = plain && u < 0x80 && c != ',' && c != '"' && c != '\r' && c != '\n';
  }
  return plain;
}

/// A name as CSV data: its bytes when they are valid UTF-8 (line breaks and
/// all, which quoting keeps), else the text with U+FFFD for what is not.
/// Appended with its quotes doubled; true when it holds a character that
/// makes its field quoted.
bool appendCsvText(std::string& s, const std::string& name) {
  if (plainCsvText(name)) {
    s += name;
    return false;
  }
  const bool valid = validUtf8(name);
  const std::string shown = valid ? std::string() : toDisplayText(name);
  const std::string& text = valid ? name : shown;
  bool special = false;
  for (char c : text) {
    if (c == '"') s += '"';
    s += c;
    special = special || c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  return special;
}

/// A node's name as a CSV field: the name itself when it needs neither
/// quotes nor mending, else built in `scratch`.
std::string_view csvNameField(const std::string& name, std::string& scratch) {
  if (plainCsvText(name)) return name;
  scratch.assign(1, '"');
  if (!appendCsvText(scratch, name)) return std::string_view(scratch).substr(1);
  scratch += '"';
  return scratch;
}

/// The path of the node seen last, level by level, as CSV text: a node's
/// path shares its ancestors' levels with it, found through their depths,
/// and only the rest is added. Nodes seen depth first need nothing but their
/// own name; any other order walks up to the nearest ancestor kept.
class PathLevels {
 public:
  explicit PathLevels(const Drawing& d) : d_(d) {}

  /// Node k's path as its CSV field (quoted as needed), valid until the
  /// next call. Beyond PATH_LEVELS levels: the root, "…" and the deepest
  /// PATH_LEVELS - 1 names. O(levels added).
  std::string_view field(std::uint32_t k) {
    climbTo(k);
    const std::size_t levels = nodes_.size();
    if (d_.depth[k] < PATH_LEVELS) {
      if (!quoted_.back()) return text_;
      field_.assign(1, '"');
      field_ += text_;
      field_ += '"';
      return field_;
    }
    // The root, "…" and the names of the deepest levels.
    field_.assign(1, '"');
    appendCsvText(field_, d_.names[d_.root]);
    field_ += "/\xE2\x80\xA6/";
    const std::size_t first = levels > PATH_LEVELS - 1 ? levels - (PATH_LEVELS - 1) : 0;
    field_.append(text_, first == 0 ? 0 : ends_[first - 1] + 1, std::string::npos);
    const bool special = std::any_of(field_.begin() + 1, field_.end(), [](char c) {
      return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    if (!special) return std::string_view(field_).substr(1);
    field_ += '"';
    return field_;
  }

 private:
  /// Makes the levels those of the root down to node k.
  void climbTo(std::uint32_t k) {
    const std::size_t count = d_.parent.size();
    auto kept = [&](std::uint32_t m) {
      return d_.depth[m] < nodes_.size() && nodes_[d_.depth[m]] == m;
    };
    std::uint32_t m = d_.parent[k];
    // Usually the parent is the deepest level kept.
    const std::uint32_t depth = d_.depth[k];
    if (m < count && depth > 0 && depth <= nodes_.size() && nodes_[depth - 1] == m) {
      truncate(depth);
      push(k);
      return;
    }
    chain_.clear();
    chain_.push_back(k);
    // A walk longer than the tree has nodes could only go round a cycle.
    while (m < count && !kept(m) && chain_.size() <= count) {
      chain_.push_back(m);
      m = d_.parent[m];
    }
    truncate(m < count && kept(m) ? d_.depth[m] + 1 : 0);
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) push(*it);
  }

  void truncate(std::size_t levels) {
    nodes_.resize(levels);
    ends_.resize(levels);
    quoted_.resize(levels);
    text_.resize(levels > 0 ? ends_.back() : 0);
  }

  void push(std::uint32_t m) {
    const bool above = quoted_.empty() ? false : quoted_.back();
    if (!nodes_.empty()) text_ += '/';
    const bool special = appendCsvText(text_, d_.names[m]);
    nodes_.push_back(m);
    ends_.push_back(text_.size());
    quoted_.push_back(above || special);
  }

  const Drawing& d_;
  std::vector<std::uint32_t> nodes_;  // nodes_[i]: the ancestor at level i
  std::vector<std::size_t> ends_;     // where each level's name ends in text_
  std::vector<std::uint8_t> quoted_;  // whether the path down to a level needs quotes
  std::string text_;                  // the names joined by "/", quotes doubled
  std::string field_;
  std::vector<std::uint32_t> chain_;
};

/// The most text that CsvRows holds; a tree with more rows than that has
/// them made one after another instead.
constexpr std::size_t ALL_ROWS_LIMIT = std::size_t(512) << 20;

/// Nodes to a thread at a time.
constexpr std::uint32_t BLOCK_NODES = 4096;

/// Half the cores, at most 8: measured on 15 cores, 8 threads write CSV,
/// JSON and TSV about half as fast again as 4.
unsigned writerThreads() {
  return std::clamp((usableCores() + 1) / 2, 1u, 8u);
}

/// Calls f(c) for every c below `count`, on several threads when there are
/// many; f must not depend on which thread runs it or when.
template <typename F>
void forEachChunk(std::size_t count, unsigned threads, F f) {
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  if (threads <= 1) {
    for (std::size_t c = 0; c < count; ++c) f(c);
    return;
  }
  std::atomic<std::size_t> next{0};
  WorkerThreads workers;
  // After a failure the chunks left are not started.
  auto work = [&] {
    for (std::size_t c;
         !workers.failed() && (c = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      f(c);
  };
  workers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) workers.start(work);
  workers.run(work);
  workers.join();
}

/// Asks for the cache lines of [begin, end).
template <typename T>
void prefetchBytes(const T* begin, const T* end) {
  const char* first = reinterpret_cast<const char*>(begin);
  const char* last = reinterpret_cast<const char*>(end);
  if (first == last) return;
  for (const char* p = first; p < last; p += 64) vlm::detail::prefetchLine(p);
  vlm::detail::prefetchLine(last - 1);
}

/// The most characters of a CSV row but its name and path.
constexpr std::size_t CSV_ROW_CHARS = 3 * 12 + NUMBER_CHARS + 4 * (SHORTEST_FLOAT_CHARS + 1) + 16;

/// Writes node k's row at `o` (room for CSV_ROW_CHARS and the two fields),
/// its name and path given as CSV fields. Returns the end of the row.
char* putCsvRow(char* o, const Drawing& d, std::uint32_t k, std::string_view name,
                const std::vector<vlm::Coord>& polygon, std::size_t labelPoints,
                std::string_view path) {
  o = putNumber(o, k);
  *o++ = ',';
  if (d.parent[k] != Drawing::NO_PARENT) o = putNumber(o, d.parent[k]);
  *o++ = ',';
  std::memcpy(o, name.data(), name.size());
  o += name.size();
  *o++ = ',';
  o = putNumber(o, d.depth[k]);
  *o++ = ',';
  o = putShortest(o, d.weight[k]);
  SectorSpan span;
  sectorSpanOf(polygon, span);
  for (double value : {span.x0, span.x1, span.y0, span.y1}) {
    *o++ = ',';
    o = putFloat(o, static_cast<float>(value));
  }
  o = labelPoints == 0 ? put(o, ",none,") : labelPoints <= 4 ? put(o, ",radial,") : put(o, ",arc,");
  std::memcpy(o, path.data(), path.size());
  o += path.size();
  *o++ = '\n';
  return o;
}

/// Makes CSV rows, one node at a time, in any order.
class CsvRowMaker {
 public:
  explicit CsvRowMaker(const Drawing& d) : d_(d), paths_(d) {}

  /// Node k's row, `v` its node in the graph.
  void put(TextBuffer& text, std::uint32_t k, vlm::node v) {
    const std::string_view name = csvNameField(d_.names[k], name_);
    const std::string_view path = paths_.field(k);
    char* o = text.room(CSV_ROW_CHARS + name.size() + path.size());
    text.commit(putCsvRow(o, d_, k, name, d_.polygons->getNodeValue(v),
                          d_.labelPaths->getNodeValue(v).size(), path));
  }

 private:
  const Drawing& d_;
  PathLevels paths_;
  std::string name_;
};

/// Every CSV row, made beforehand in the graph's order: the layout stored
/// the outlines in that order, one after another, and visits the tree depth
/// first in it, so that the outlines are read in the order they lie and
/// each path is its parent's, a "/" and a name. The rows are then copied in
/// node order. Made a chunk of the graph's nodes at a time on several
/// threads. O(nodes + output).
struct CsvRows {
  static constexpr std::uint32_t CHUNK = 1 << 14;

  struct Place {
    std::uint32_t begin = 0;  // in the text of the chunk of the node's place in the graph
    std::uint32_t length = 0;
  };
  std::vector<std::uint32_t> graphPlace;  // by node; empty when it is the node itself
  std::vector<Place> place;               // by node
  std::vector<TextBuffer> text;           // by chunk

  std::string_view row(std::uint32_t k) const {
    const std::uint32_t chunk = (graphPlace.empty() ? k : graphPlace[k]) / CHUNK;
    return std::string_view(text[chunk].data() + place[k].begin, place[k].length);
  }

  /// False, with nothing kept, when the rows would exceed ALL_ROWS_LIMIT.
  /// `progress`, when given, learns how many rows are made.
  bool build(const Drawing& d, unsigned threads, std::atomic<std::uint64_t>* progress) {
    const std::uint32_t n = static_cast<std::uint32_t>(d.parent.size());
    // The nodes in the graph's order, where the graph's nodes are numbered
    // 0 to n - 1; node order otherwise.
    std::vector<std::uint32_t> node;
    if (!d.graphNodes.empty()) {
      graphPlace.assign(n, Drawing::NO_PARENT);
      node.assign(n, Drawing::NO_PARENT);
      bool numbered = d.graphNodes.size() == n;
      for (std::uint32_t k = 0; numbered && k < n; ++k) {
        const std::uint32_t g = d.graphNodes[k].id;
        numbered = g < n && node[g] == Drawing::NO_PARENT;
        if (numbered) node[g] = k, graphPlace[k] = g;
      }
      if (!numbered) {
        graphPlace = std::vector<std::uint32_t>();
        node = std::vector<std::uint32_t>();
      }
    }
    auto nodeAt = [&node](std::uint32_t g) { return node.empty() ? g : node[g]; };
    auto graphNodeAt = [&](std::uint32_t g) { return node.empty() ? d.nodeOf(g) : vlm::node(g); };
    place.resize(n);
    const std::size_t chunks = (std::size_t(n) + CHUNK - 1) / CHUNK;
    text.resize(chunks);
    std::mutex counting;     // guards the two counts
    std::size_t total = 0;   // the length of the rows made
    std::uint64_t made = 0;  // the rows made
    std::atomic<bool> tooLong{false};
    forEachChunk(chunks, threads, [&](std::size_t c) {
      CsvRowMaker maker(d);
      TextBuffer& rows = text[c];
      const std::uint32_t from = static_cast<std::uint32_t>(c * CHUNK);
      const std::uint32_t to = std::min(n, from + CHUNK);
      // Room for rows as long as those made so far and some more, so that the
      // text is seldom moved as it grows.
      std::size_t average = 256;
      {
        std::lock_guard<std::mutex> lock(counting);
        if (made > 0) average = total / made;
      }
      rows.room((average + average / 4) * (to - from));
      // What a row reads is asked for ahead: the outline's lists, then the
      // points read of them, and the node's own values, which lie in node
      // order, away from the graph's.
      constexpr std::uint32_t AHEAD = 8;
      for (std::uint32_t g = from; g < to && !tooLong.load(std::memory_order_relaxed); ++g) {
        if (g + 2 * AHEAD < to) {
          const vlm::node v = graphNodeAt(g + 2 * AHEAD);
          vlm::detail::prefetchLine(&d.polygons->getNodeValue(v));
          vlm::detail::prefetchLine(&d.labelPaths->getNodeValue(v));
        }
        if (g + AHEAD < to) {
          const std::vector<vlm::Coord>& polygon = d.polygons->getNodeValue(graphNodeAt(g + AHEAD));
          if (polygon.size() >= 4) {
            const vlm::Coord* points = polygon.data();
            prefetchBytes(points, points + 2);
            prefetchBytes(points + polygon.size() / 2 - 1, points + polygon.size() / 2);
            prefetchBytes(points + polygon.size() - 1, points + polygon.size());
          }
          const std::uint32_t ahead = nodeAt(g + AHEAD);
          vlm::detail::prefetchLine(&d.names[ahead]);
          vlm::detail::prefetchLine(&d.depth[ahead]);
          vlm::detail::prefetchLine(&d.parent[ahead]);
          vlm::detail::prefetchLine(&d.weight[ahead]);
          vlm::detail::prefetchLine(&place[ahead]);
        }
        const std::uint32_t k = nodeAt(g);
        const std::size_t begin = rows.size();
        maker.put(rows, k, graphNodeAt(g));
        place[k] = Place{static_cast<std::uint32_t>(begin),
                         static_cast<std::uint32_t>(rows.size() - begin)};
        if (rows.size() > ALL_ROWS_LIMIT) tooLong.store(true, std::memory_order_relaxed);
      }
      // Rows that would not fit are given up as soon as it shows.
      std::lock_guard<std::mutex> lock(counting);
      total += rows.size();
      made += to - from;
      if (total > ALL_ROWS_LIMIT || total / made * n > 2 * ALL_ROWS_LIMIT) tooLong.store(true);
      if (progress != nullptr) progress->store(made, std::memory_order_relaxed);
    });
    if (!tooLong.load()) return true;
    *this = CsvRows();
    if (progress != nullptr) progress->store(0, std::memory_order_relaxed);
    return false;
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
  // Declared after the buffers and writers that its threads use, so that
  // it waits for them before those go.
  WorkerThreads running;
  running.reserve(threads);
  auto format = [&](std::uint32_t begin) {
    for (unsigned t = 0; t < threads; ++t) {
      running.start([&, t, begin] {
        TextBuffer& piece = next[t];
        piece.clear();
        std::uint32_t from = std::min(n, begin + t * BLOCK_NODES);
        std::uint32_t to = std::min(n, from + BLOCK_NODES);
        for (std::uint32_t k = from; k < to; ++k) writers[t](piece, k);
      });
    }
  };
  format(0);
  for (std::uint32_t begin = 0; begin < n; begin += round) {
    running.join();
    std::swap(done, next);
    if (begin + round < n) format(begin + round);
    for (const TextBuffer& piece : done) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    if (progress != nullptr) {
      progress->store(std::min<std::uint64_t>(n, begin + round), std::memory_order_relaxed);
    }
    if (!out) {
      running.join();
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
  const unsigned threads = n > 4 * BLOCK_NODES ? writerThreads() : 1;
  // The rows made in the graph's order, then copied in node order; rows too
  // many to keep are made in node order.
  CsvRows rows;
  const bool built = rows.build(d, threads, progress);
  auto makeWriter = [&d, &rows, built, n] {
    return
        [&d, &rows, built, n, maker = CsvRowMaker(d)](TextBuffer& text, std::uint32_t k) mutable {
          if (!built) {
            maker.put(text, k, d.nodeOf(k));
            return;
          }
          constexpr std::uint32_t AHEAD = 8;
          if (k + AHEAD < n) {
            const std::string_view ahead = rows.row(k + AHEAD);
            prefetchBytes(ahead.data(), ahead.data() + ahead.size());
          }
          const std::string_view row = rows.row(k);
          text.append(row.data(), row.size());
        };
  };
  // Progress counts the rows made; copying them is the short part.
  writeNodes(sink, out, n, makeWriter, built ? nullptr : progress);
  return finish(sink, out, error);
}
}  // namespace hv
