#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <velmora/CoordVectorProperty.h>
#include <velmora/Graph.h>

#include "base/Threads.h"
#include "text/ShortestFloat.h"
#include "text/TextEncoding.h"
#include "write/DataWriters.h"
#include "write/NodeViews.h"
#include "write/OutputBuffer.h"

namespace hv {

using namespace writers;

namespace {

/// Each node's parent and depth, from one array of both where the writer
/// made one (a path's climb then reads one place for the two), else from
/// the drawing's own two.
class NodeLinks {
 public:
  NodeLinks(const Drawing& d, const std::uint64_t* packed) : d_(&d), packed_(packed) {}
  std::uint32_t parent(std::uint32_t m) const {
    return packed_ != nullptr ? static_cast<std::uint32_t>(packed_[m]) : d_->parent[m];
  }
  std::uint32_t depth(std::uint32_t m) const {
    return packed_ != nullptr ? static_cast<std::uint32_t>(packed_[m] >> 32) : d_->depth[m];
  }
  /// Asks for what parent(m) and depth(m) read.
  void prefetch(std::uint32_t m) const {
    if (packed_ != nullptr) {
      vlm::detail::prefetchLine(&packed_[m]);
    } else {
      vlm::detail::prefetchLine(&d_->parent[m]);
      vlm::detail::prefetchLine(&d_->depth[m]);
    }
  }

  /// The array of both for `d`, made on several threads when it is large
  /// (here, when no thread can be started).
  static std::vector<std::uint64_t> packedOf(const Drawing& d) {
    const std::size_t n = d.parent.size();
    std::vector<std::uint64_t> packed(n);
    auto part = [&](std::size_t from, std::size_t to) {
      for (std::size_t m = from; m < to; ++m) {
        packed[m] = std::uint64_t(d.depth[m]) << 32 | d.parent[m];
      }
    };
    const unsigned threads = threadsFor(n, std::size_t(1) << 16);
    try {
      onThreads(threads, [&](unsigned t) { part(n * t / threads, n * (t + 1) / threads); });
    } catch (const std::system_error&) {
      part(0, n);
    }
    return packed;
  }

 private:
  const Drawing* d_;
  const std::uint64_t* packed_;
};

/// The path of the node seen last, level by level, as CSV text: a node's
/// path shares its ancestors' levels with it, found through their depths,
/// and only the rest is added. Nodes seen depth first need nothing but their
/// own name; any other order walks up to the nearest ancestor kept.
class PathLevels {
 public:
  PathLevels(const Drawing& d, NodeLinks links) : d_(d), links_(links) {}

  /// Node k's path as its CSV field (quoted as needed), valid until the
  /// next call. Beyond PATH_LEVELS levels: the root, "…" and the deepest
  /// PATH_LEVELS - 1 names. O(levels added).
  std::string_view field(std::uint32_t k) {
    climbTo(k);
    const std::size_t levels = nodes_.size();
    if (links_.depth(k) < PATH_LEVELS) {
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
    const bool special = std::any_of(field_.begin() + 1, field_.end(), needsCsvQuotes);
    if (!special) return std::string_view(field_).substr(1);
    field_ += '"';
    return field_;
  }

 private:
  /// Makes the levels those of the root down to node k.
  void climbTo(std::uint32_t k) {
    const std::size_t count = d_.parent.size();
    auto kept = [&](std::uint32_t m) {
      const std::uint32_t depth = links_.depth(m);
      return depth < nodes_.size() && nodes_[depth] == m;
    };
    std::uint32_t m = links_.parent(k);
    // Usually the parent is the deepest level kept.
    const std::uint32_t depth = links_.depth(k);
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
      m = links_.parent(m);
    }
    truncate(m < count && kept(m) ? links_.depth(m) + 1 : 0);
    // The names lie all over memory: ask for every one of the chain at once
    // rather than wait for each in turn.
    for (const std::uint32_t c : chain_) vlm::detail::prefetchLine(&d_.names[c]);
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
  NodeLinks links_;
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

/// The most characters of a CSV row but its text fields.
constexpr std::size_t CSV_ROW_CHARS =
    3 * 12 + 3 * (NUMBER_CHARS + 1) + 4 * (SHORTEST_FLOAT_CHARS + 1) + 18;

/// The text fields of a row, each as its CSV field.
struct CsvTexts {
  std::string_view name, path, inputId, inputParent;
  std::size_t size() const {
    return name.size() + path.size() + inputId.size() + inputParent.size();
  }
};

/// The text of the floats written last, a few at a time by their bits: the
/// radii of a ring's edges come back in every row of the ring, and a float's
/// shortest text takes longer to make than to look up.
class FloatTexts {
 public:
  /// Writes `v` at `o` as putFloat does.
  char* put(char* o, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Entry& e = entries_[(bits * 0x9E3779B1u) >> (32 - SLOT_BITS)];
    if (e.length == 0 || e.bits != bits) {
      e.bits = bits;
      e.length = static_cast<std::uint8_t>(putFloat(e.text, v) - e.text);
    }
    std::memcpy(o, e.text, sizeof e.text);
    return o + e.length;
  }

 private:
  static constexpr unsigned SLOT_BITS = 7;
  struct Entry {
    std::uint32_t bits = 0;
    std::uint8_t length = 0;  // 0: empty
    char text[SHORTEST_FLOAT_CHARS];
  };
  Entry entries_[1u << SLOT_BITS];
};

/// Writes node k's row at `o` (room for CSV_ROW_CHARS and its text fields).
/// Returns the end of the row.
char* putCsvRow(char* o, const Drawing& d, std::uint32_t k, const CsvTexts& texts,
                const halvane::NodeSector& sector, std::size_t labelPoints, FloatTexts& radii) {
  auto copy = [&o](std::string_view field) {
    if (field.empty()) return;  // which may have no data at all
    std::memcpy(o, field.data(), field.size());
    o += field.size();
  };
  o = putNumber(o, k);
  *o++ = ',';
  if (d.parent[k] != Drawing::NO_PARENT) o = putNumber(o, d.parent[k]);
  *o++ = ',';
  copy(texts.name);
  *o++ = ',';
  o = putNumber(o, d.depth[k]);
  *o++ = ',';
  o = putShortest(o, d.weight[k]);
  if (!d.oldWeight.empty()) {
    *o++ = ',';
    o = putShortest(o, d.oldWeight[k]);
    *o++ = ',';
    o = putShortest(o, d.weight[k] - d.oldWeight[k]);
  }
  if (!d.items.empty()) {
    *o++ = ',';
    o = putNumber(o, d.items[k]);
  }
  SectorSpan span;
  sectorSpanOf(sector, span);
  for (double value : {span.x0, span.x1}) {
    *o++ = ',';
    o = putFloat(o, static_cast<float>(value));
  }
  for (double value : {span.y0, span.y1}) {
    *o++ = ',';
    o = radii.put(o, static_cast<float>(value));
  }
  o = labelPoints == 0 ? put(o, ",none,") : labelPoints <= 4 ? put(o, ",radial,") : put(o, ",arc,");
  copy(texts.path);
  *o++ = ',';
  copy(texts.inputId);
  *o++ = ',';
  copy(texts.inputParent);
  *o++ = '\n';
  return o;
}

/// Makes CSV rows, one node at a time, in any order.
class CsvRowMaker {
 public:
  /// `links` as NodeLinks takes them (null: the drawing's own).
  explicit CsvRowMaker(const Drawing& d, const std::uint64_t* links = nullptr)
      : d_(d), paths_(d, NodeLinks(d, links)), fromSectors_(viewsFromSectors(d)) {}

  /// Node k's row, `v` its node in the graph.
  void put(TextBuffer& text, std::uint32_t k, vlm::node v) { put(text, k, v, paths_.field(k)); }

  /// Node k's row with `path` as its path field (what path(k) gives).
  void put(TextBuffer& text, std::uint32_t k, vlm::node v, std::string_view path) {
    CsvTexts texts;
    texts.name = csvField(d_.names[k], name_);
    texts.path = path;
    if (!d_.inputIds.empty()) {
      texts.inputId = csvField(d_.inputIdOf(k), inputId_);
      texts.inputParent = csvField(d_.inputIdOf(d_.parent[k]), inputParent_);
    }
    char* o = text.room(CSV_ROW_CHARS + texts.size());
    const halvane::NodeSector sector = d_.sectorOf(k);
    // The label's points, which the layout sets from the sector alone.
    const std::size_t labelPoints =
        fromSectors_ ? labelPointsOf(sector) : d_.labelPaths->getNodeValue(v).size();
    text.commit(putCsvRow(o, d_, k, texts, sector, labelPoints, radii_));
  }

  /// Node k's path field, valid until the next path or row is made.
  std::string_view path(std::uint32_t k) { return paths_.field(k); }

 private:
  const Drawing& d_;
  PathLevels paths_;
  bool fromSectors_;
  std::string name_, inputId_, inputParent_;
  FloatTexts radii_;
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
          if (ahead < d.inputIds.size()) vlm::detail::prefetchLine(&d.inputIds[ahead]);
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

/// The path fields of a block of nodes, made in the graph's order: a path
/// climbs from its node's parent to an ancestor of the path made before, and
/// nodes that follow each other in the graph share more of their paths than
/// nodes that follow each other by number, so fewer ancestors all over
/// memory are read. The rows themselves are then made in node order around
/// them, reading the nodes' own values one after another. For a drawing
/// without outlines to read (its rows are not made beforehand), a block of
/// BLOCK_NODES at a time.
class BlockPaths {
 public:
  /// `links` gives the parents and depths that the paths climb.
  explicit BlockPaths(NodeLinks links) : links_(links) {}

  /// Node k's path field, made with its block's when k is not in the block
  /// at hand; valid until a path of another block is asked for.
  std::string_view path(const Drawing& d, CsvRowMaker& maker, std::uint32_t k) {
    if (k < from_ || k >= to_) make(d, maker, k);
    const Place& p = place_[k - from_];
    return std::string_view(text_.data() + p.begin, p.length);
  }

 private:
  struct Place {
    std::size_t begin = 0, length = 0;
  };

  void make(const Drawing& d, CsvRowMaker& maker, std::uint32_t k) {
    const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
    from_ = k;
    to_ = std::min<std::uint64_t>(n, (std::uint64_t(k) / BLOCK_NODES + 1) * BLOCK_NODES);
    nodes_.resize(to_ - from_);
    for (std::uint32_t i = 0; i < nodes_.size(); ++i) nodes_[i] = from_ + i;
    if (d.graphNodes.size() == n) sortByGraphPlace(d);
    place_.resize(nodes_.size());
    text_.clear();
    // What a path reads of its node and of its ancestors, asked for ahead: a
    // path climbs through the parents' depths, parents and names, which lie
    // all over memory. The nearest ancestors first, then each one's parent
    // once the one below has come, a few paths later.
    constexpr std::size_t AHEAD = 8, LEVELS = 5;
    auto prefetchNode = [&](std::uint32_t m) {
      links_.prefetch(m);
      vlm::detail::prefetchLine(&d.names[m]);
    };
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (i + AHEAD < nodes_.size()) vlm::detail::prefetchLine(&d.names[nodes_[i + AHEAD]]);
      if (i + AHEAD * (LEVELS + 1) < nodes_.size()) {
        links_.prefetch(nodes_[i + AHEAD * (LEVELS + 1)]);
      }
      for (std::size_t level = 1; level <= LEVELS; ++level) {
        const std::size_t j = i + AHEAD * (LEVELS + 1 - level);
        if (j >= nodes_.size()) continue;
        std::uint32_t up = links_.parent(nodes_[j]);
        for (std::size_t l = 1; l < level && up < n; ++l) up = links_.parent(up);
        if (up < n) prefetchNode(up);
      }
      const std::uint32_t m = nodes_[i];
      const std::string_view field = maker.path(m);
      place_[m - from_] = Place{text_.size(), field.size()};
      text_.append(field.data(), field.size());
    }
  }

  /// Orders nodes_ (the block's, by number) by their places in the graph,
  /// nodes at one place by number: a radix sort, a few bits of the places at
  /// a time from the lowest, which keeps the order of equal digits.
  void sortByGraphPlace(const Drawing& d) {
    constexpr unsigned DIGIT_BITS = 11;
    constexpr std::uint32_t DIGITS = 1u << DIGIT_BITS;
    keys_.resize(nodes_.size());
    std::uint32_t highest = 0;
    for (std::uint32_t i = 0; i < keys_.size(); ++i) {
      const std::uint32_t place = d.graphNodes[from_ + i].id;
      keys_[i] = std::uint64_t(place) << 32 | (from_ + i);
      highest |= place;
    }
    sorted_.resize(keys_.size());
    count_.resize(DIGITS);
    for (unsigned shift = 32; shift < 64 && (highest >> (shift - 32)) != 0; shift += DIGIT_BITS) {
      std::fill(count_.begin(), count_.end(), 0);
      for (const std::uint64_t key : keys_) ++count_[(key >> shift) & (DIGITS - 1)];
      std::uint32_t at = 0;
      for (std::uint32_t& c : count_) at += std::exchange(c, at);
      for (const std::uint64_t key : keys_) sorted_[count_[(key >> shift) & (DIGITS - 1)]++] = key;
      keys_.swap(sorted_);
    }
    for (std::uint32_t i = 0; i < keys_.size(); ++i) {
      nodes_[i] = static_cast<std::uint32_t>(keys_[i]);
    }
  }

  NodeLinks links_;
  std::uint32_t from_ = 0, to_ = 0;
  std::vector<std::uint32_t> nodes_;
  std::vector<std::uint64_t> keys_, sorted_;
  std::vector<std::uint32_t> count_;
  std::vector<Place> place_;
  TextBuffer text_;
};

}  // namespace

bool writeCsv(const Drawing& d, std::ostream& out, std::string& error,
              std::atomic<std::uint64_t>* progress) {
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  OutputBuffer sink(out);
  sink.text.append(std::string("id,parent,name,depth,value"));
  if (!d.oldWeight.empty()) sink.text.append(std::string(",old_value,change"));
  if (!d.items.empty()) sink.text.append(std::string(",items"));
  sink.text.append(std::string(",x0,x1,y0,y1,label_mode,path,input_id,input_parent\n"));
  const unsigned threads = n > 4 * BLOCK_NODES ? writerThreads() : 1;
  // The rows made in the graph's order, then copied in node order; rows too
  // many to keep are made in node order, and so are those of a drawing whose
  // sectors give the rows all they need, without an outline to read.
  CsvRows rows;
  const bool built = !viewsFromSectors(d) && rows.build(d, threads, progress);
  // Rows made one block after another climb the tree for their paths: each
  // node's parent and depth side by side, for a large tree.
  const std::vector<std::uint64_t> links =
      !built && n > 4 * BLOCK_NODES ? NodeLinks::packedOf(d) : std::vector<std::uint64_t>();
  const std::uint64_t* linksOf = links.empty() ? nullptr : links.data();
  auto makeWriter = [&d, &rows, built, n, linksOf] {
    return [&d, &rows, built, n, maker = CsvRowMaker(d, linksOf),
            paths = BlockPaths(NodeLinks(d, linksOf))](TextBuffer& text, std::uint32_t k) mutable {
      constexpr std::uint32_t AHEAD = 8;
      if (!built) {
        // The parent's input id, away from the node's own values.
        if (k + AHEAD < n) {
          const std::uint32_t up = d.parent[k + AHEAD];
          if (up < d.inputIds.size()) vlm::detail::prefetchLine(&d.inputIds[up]);
        }
        maker.put(text, k, d.nodeOf(k), paths.path(d, maker, k));
        return;
      }
      if (k + AHEAD < n) {
        const std::string_view ahead = rows.row(k + AHEAD);
        prefetchBytes(ahead.data(), ahead.data() + ahead.size());
      }
      const std::string_view row = rows.row(k);
      text.append(row.data(), row.size());
    };
  };
  // Progress counts the rows made; copying them is the short part.
  sink.writeNodes(n, makeWriter, built ? nullptr : progress);
  return sink.finish(error);
}

}  // namespace hv
