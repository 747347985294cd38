// Path lists ("SIZE<TAB>PATH" as du and find print them, or a table with a
// path column) and Krona's text form ("COUNT<TAB>LEVEL1<TAB>LEVEL2...").

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "base/Pages.h"
#include "base/Threads.h"
#include "read/PathTree.h"
#include "read/ReaderSupport.h"

namespace hv {

double byteUnitFactor(std::string_view unit) {
  std::string word;
  for (char c : unit) word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (word == "b" || word == "byte" || word == "bytes") return 1;
  static const char* const PREFIXES = "kmgt";
  for (int power = 1; power <= 4; ++power) {
    const std::string p(1, PREFIXES[power - 1]);
    if (word == p || word == p + "ib") return std::pow(1024.0, power);
    if (word == p + "b") return std::pow(1000.0, power);
  }
  return 0;
}

namespace detail {
namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

/// One line at a time, without its line break.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* start = text_.data() + pos_;
    const void* found = std::memchr(start, '\n', text_.size() - pos_);
    const std::size_t end =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
              : text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++number_;
    return true;
  }
  std::uint32_t number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint32_t number_ = 0;
};

/// A size or count: a plain integer quickly, else any number parseWeight takes.
bool parseSize(std::string_view text, double& value, bool& integer, std::string& why,
               std::uint64_t& whole) {
  whole = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) {
    value = static_cast<double>(whole);
    integer = true;
    return true;
  }
  integer = false;
  if (!parseWeight(text, value, why)) return false;
  if (std::isnan(value)) {
    why = "is missing";
    return false;
  }
  return true;
}

bool startsWithSize(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i < line.size() && line[i] == '.') {
    ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  }
  return i > 0 && i < line.size() && line[i] == '\t';
}

/// The usual size, up to 19 digits and a tab: the tab's offset (never 0)
/// and the number, else 0. Eight bytes at a time tell where the digits end
/// and give their value, without a branch per digit.
std::size_t plainSize(std::string_view line, std::uint64_t& whole) {
  const char* const p = line.data();
  const std::size_t n = line.size();
  std::uint64_t number = 0;
  std::size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (n >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // A digit's high half is 3 and its low half below 10; a byte that is
    // not a digit leaves a mark, and the first mark ends the number. (A
    // carry out of a byte past the first mark changes nothing that counts.)
    const std::uint64_t high = x & 0xF0F0F0F0F0F0F0F0ull;
    const std::uint64_t low = ((x + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4;
    const std::uint64_t other = (high | low) ^ 0x3333333333333333ull;
    const std::uint64_t marks =
        (((other & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | other) & 0x8080808080808080ull;
    i = marks == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(marks) >> 3);
    if (i == 0) return 0;
    // The digits' values, moved up so that zeros lead them, combined in pairs,
    // fours and eights.
    std::uint64_t v = x & 0x0F0F0F0F0F0F0F0Full;
    if (i < 8) v <<= 8 * (8 - i);
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
         (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
        32;
    number = v;
  }
#endif
  if (i == 0 || i == 8) {
    const std::size_t limit = std::min<std::size_t>(n, 20);
    for (; i < limit; ++i) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(p[i]) - '0');
      if (digit > 9) break;
      number = number * 10 + digit;
    }
  }
  if (i == 0 || i == 20 || i == n || p[i] != '\t') return 0;
  whole = number;
  return i;
}

/// Any other size before the tab, as parseSize reads it, and the tab's
/// offset; false with the reason when there is no tab or no size.
bool anySize(std::string_view line, std::size_t& tab, double& size, bool& integer,
             std::uint64_t& whole, std::string& error) {
  tab = line.find('\t');
  if (tab == std::string_view::npos) {
    error = "expected SIZE, a tab and a path, not " + inQuotes(line);
    return false;
  }
  std::string why;
  if (!parseSize(line.substr(0, tab), size, integer, why, whole)) {
    error = "size " + inQuotes(line.substr(0, tab)) + " " + why;
    return false;
  }
  return true;
}

/// Sizes as blocks or bytes, said in a note: the unit given, else du's rule.
/// du counts 1024-byte blocks of space that file systems hand out 4 KiB at
/// a time, so its sizes are multiples of 4; byte counts (du -b, find's %s)
/// mostly are not.
void settleUnit(const ReadOptions& options, std::uint64_t sizes, std::uint64_t notFourBlocks,
                bool allIntegers, bool foldersFirst, TreeData& out) {
  double factor = 0;
  if (!options.unit.empty()) {
    factor = byteUnitFactor(options.unit);
    if (factor == 0) return;  // a unit that is no byte unit only names the numbers
  } else if (!allIntegers) {
    return;
  } else if (foldersFirst) {
    // du names a folder after all it holds; a listing that names one before
    // is not du's, whatever its numbers look like.
    factor = 1;
    out.notes.push_back(
        "sizes read as bytes (folders are listed before their contents, as find lists them, "
        "not after as du does); --unit K reads them as 1024-byte blocks");
  } else if (notFourBlocks * 4 > sizes) {
    factor = 1;
    out.notes.push_back("sizes read as bytes (" + std::to_string(notFourBlocks) + " of " +
                        std::to_string(sizes) +
                        " are not multiples of 4, as du's block counts are); --unit K reads them "
                        "as 1024-byte blocks");
  } else {
    factor = 1024;
    out.notes.push_back(
        "sizes read as 1024-byte blocks, as du counts them; --unit B reads them as bytes");
  }
  out.weightsAreBytes = true;
  if (factor != 1)
    for (double& w : out.weights) w *= factor;
}

/// What the size of a path list's line says, read apart from its path so
/// that many lines can be sized at once on several threads.
struct SizedLine {
  enum Kind : std::uint8_t { BLANK, INTEGER, NUMBER };
  double size = 0;
  std::size_t tab = 0;  // where the tab before the path is
  Kind kind = BLANK;
  bool notFour = false;  // an integer that is no multiple of 4
};

/// Sizes one line (its break taken off, a carriage return still on); false
/// with the reason, without the line's place, when it has no size and tab.
bool sizeLine(std::string_view& line, SizedLine& sized, std::string& error) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  sized = SizedLine();
  if (line.empty()) return true;
  std::uint64_t whole = 0;
  std::size_t tab = plainSize(line, whole);
  bool integer = true;
  double size = static_cast<double>(whole);
  if (tab == 0 && !anySize(line, tab, size, integer, whole, error)) return false;
  sized.size = size;
  sized.tab = tab;
  sized.kind = integer ? SizedLine::INTEGER : SizedLine::NUMBER;
  sized.notFour = integer && whole % 4 != 0;
  return true;
}

/// The lines of a headerless path list, one at a time.
class PathLines {
 public:
  PathLines(const ReadOptions& options, TreeData& out)
      : options_(options), out_(out), paths_(out, options.maxDepth) {}

  void reserve(std::size_t nodes) { paths_.reserve(nodes); }

  bool line(std::string_view line, std::uint32_t number, std::string& error) {
    SizedLine sized;
    if (!sizeLine(line, sized, error)) {
      error = place(number) + ": " + error;
      return false;
    }
    return add(sized, line, number, error);
  }

  /// Adds `line` (its line break and carriage return taken off), sized already.
  bool add(const SizedLine& sized, std::string_view line, std::uint32_t number,
           std::string& error) {
    if (grow(sized, line, number, why_)) return true;
    error = place(number) + ": " + why_;
    return false;
  }

  /// add() with the reason alone, without the line's place.
  bool grow(const SizedLine& sized, std::string_view line, std::uint32_t number, std::string& why) {
    if (sized.kind == SizedLine::BLANK) return true;
    const double size = sized.size;
    const bool integer = sized.kind == SizedLine::INTEGER;
    allIntegers_ = allIntegers_ && integer;
    if (size > 0) {
      ++sizes_;
      notFourBlocks_ += sized.notFour;
    }
    const std::size_t tab = sized.tab;
    const std::string_view path = line.substr(tab + 1);
    const double value = options_.noWeight ? NONE : size;
    if (oneByte_) {
      const char separator = options_.pathSeparator[0];
      const bool rooted = !path.empty() && path[0] == separator;
      if (out_.size() == 0 && !paths_.hasRoot()) absolute_ = rooted;
      if (rooted && path.find_first_not_of(separator) == std::string_view::npos) {
        paths_.addRoot(value, number);  // "/": the root of every path
        return true;
      }
      return paths_.addPath(path, separator, value, number, why);
    }
    components_.clear();
    const bool rooted = splitPath(path, options_.pathSeparator, components_);
    if (out_.size() == 0 && !paths_.hasRoot()) absolute_ = rooted;
    if (components_.empty() && rooted) {
      paths_.addRoot(value, number);  // "/": the root of every path
      return true;
    }
    if (components_.empty()) {
      why = "an empty path";
      return false;
    }
    return paths_.add(components_, value, number, why);
  }

  /// Whether lines sized in `stretches` stretches on `threads` threads are
  /// grown a tree a stretch and joined: when there are several stretches,
  /// threads enough to gain (`given`: stretches asked for, any number) and
  /// every level is kept; and always once the tree is joined.
  bool joins(std::size_t stretches, unsigned threads, bool given) const {
    // Measured on a listing of 10^6 paths: on two cores joining costs more
    // than it gains, on three it gains a tenth of the reading.
    constexpr unsigned JOIN_THREADS = 3;
    return paths_.joined() || (stretches > 1 && (given || threads >= JOIN_THREADS) &&
                               options_.maxDepth == std::numeric_limits<std::uint32_t>::max());
  }
  /// Reads anew from the first line, keeping the room the tree has.
  void restart() {
    paths_.restart();
    sizes_ = notFourBlocks_ = 0;
    allIntegers_ = true;
    absolute_ = false;
  }
  /// Makes the tree's names ahead of a join of about `nodes` more nodes.
  void namesAhead(std::size_t nodes) { paths_.namesAhead(out_.size() + nodes); }
  /// Makes this the reader of one stretch, its tree to be joined.
  void keepForJoining() { paths_.keepForJoining(); }

  /// Joins the trees of `count` readers of the stretches that follow the
  /// lines read so far, numbered on from `number`, each up to and with its
  /// first bad line, if any: the first bad line of all is reported as add()
  /// would report it.
  template <typename Stretch>
  bool join(const std::vector<std::unique_ptr<Stretch>>& stretches, std::size_t count,
            unsigned threads, std::uint32_t& number, std::string& error) {
    std::vector<PathTree*> parts;
    std::vector<std::uint32_t> offsets;
    bool empty = out_.size() == 0 && !paths_.hasRoot();
    const Stretch* failed = nullptr;
    for (std::size_t i = 0; i < count && failed == nullptr; ++i) {
      Stretch& stretch = *stretches[i];
      PathLines& lines = stretch.lines;
      parts.push_back(&lines.paths_);
      offsets.push_back(number);
      if (empty && (stretch.tree.size() > 0 || lines.paths_.hasRoot())) {
        absolute_ = lines.absolute_;
        empty = false;
      }
      allIntegers_ = allIntegers_ && lines.allIntegers_;
      sizes_ += lines.sizes_;
      notFourBlocks_ += lines.notFourBlocks_;
      if (stretch.failed) failed = &stretch;
      if (failed == nullptr) number += stretch.count;
    }
    std::uint32_t line = 0;
    if (!paths_.join(parts.data(), offsets.data(), parts.size(), threads, line, why_)) {
      error = place(line) + ": " + why_;
      return false;
    }
    if (failed != nullptr) {
      error = place(offsets.back() + failed->count) + ": " + failed->error;
      return false;
    }
    return true;
  }

  std::string place(std::uint32_t number) const {
    return out_.source + ":" + std::to_string(number);
  }

  bool finish(std::string& error) {
    if (out_.size() == 0 && !paths_.hasRoot()) {
      error = out_.source + ": no paths";
      return false;
    }
    if (absolute_) paths_.setAbsolute();
    // du lists a folder after what it holds, its size the total of it all.
    const bool totals = paths_.listedAfterContents > 0 && paths_.listedBeforeContents == 0;
    paths_.finish(!totals, &options_.pathSeparator);
    if (totals) {
      out_.innerValues = TreeData::InnerValues::Totals;
      out_.notes.push_back("read as du output: a folder's size is the total of all it holds");
    } else {
      out_.innerValues = TreeData::InnerValues::Own;
    }
    if (!options_.noWeight)
      settleUnit(options_, sizes_, notFourBlocks_, allIntegers_, paths_.listedBeforeContents > 0,
                 out_);
    return true;
  }

 private:
  const ReadOptions& options_;
  TreeData& out_;
  PathTree paths_;
  std::vector<std::string_view> components_;
  std::uint64_t sizes_ = 0, notFourBlocks_ = 0;
  bool allIntegers_ = true, absolute_ = false;
  const bool oneByte_ = options_.pathSeparator.size() == 1;
  std::string why_;
};

/// The lines of one stretch grown into a tree of their own, numbered from
/// 1, up to the first line that fails, whose reason is kept.
struct GrownStretch {
  explicit GrownStretch(const ReadOptions& options) : lines(options, tree) {
    lines.keepForJoining();
  }
  /// Ready for another stretch, with the room the last one took.
  void restart() {
    lines.restart();
    count = 0;
    failed = false;
  }
  TreeData tree;
  PathLines lines;
  std::uint32_t count = 0;  // the lines read
  bool failed = false;      // the last one failed
  std::string error;
};

/// Calls `take(line)` for each line of text[begin, end), which begins a line
/// and ends after a line break or at the end of the text, without its line
/// break (and, with `twoReturns`, its carriage return), until it returns false.
template <typename Take>
void forEachLine(std::string_view text, std::size_t begin, std::size_t end, bool twoReturns,
                 const Take& take) {
  const char* const base = text.data();
  for (std::size_t at = begin; at < end;) {
    const void* found = std::memchr(base + at, '\n', end - at);
    const std::size_t stop =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - base) : end;
    std::string_view line(base + at, stop - at);
    if (twoReturns && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!take(line)) return;
    at = stop + 1;
  }
}

/// The bytes of a line of a listing, or somewhat less: a text of n bytes
/// has at most about n / LINE_BYTES lines.
constexpr std::size_t LINE_BYTES = 24;

/// Grows the lines of text[begin, end), which begins a line and ends after
/// a line break or at the end of the text, into `stretch`.
void growStretch(std::string_view text, std::size_t begin, std::size_t end, bool twoReturns,
                 GrownStretch& stretch) {
  stretch.lines.reserve((end - begin) / LINE_BYTES + 16);
  forEachLine(text, begin, end, twoReturns, [&](std::string_view line) {
    ++stretch.count;
    SizedLine sized;
    if (sizeLine(line, sized, stretch.error) &&
        stretch.lines.grow(sized, line, stretch.count, stretch.error))
      return true;
    stretch.failed = true;
    return false;
  });
}

/// About how many lines `text` has, from the length of those in its first
/// megabyte, and an eighth more: counting them all would cost a pass over
/// the whole text. Where later lines are shorter, the tree grows as usual.
std::size_t estimatedLines(std::string_view text, std::size_t totalBytes) {
  const std::size_t sample = std::min<std::size_t>(text.size(), 1 << 20);
  std::size_t count = 1;
  for (const char *at = text.data(), *end = at + sample;
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
       ++at)
    ++count;
  const double lines =
      double(count) * (double(totalBytes) / double(std::max<std::size_t>(sample, 1)));
  return static_cast<std::size_t>(std::min(lines * 1.125 + 16, double(TreeData::NO_PARENT - 1)));
}

/// One stretch of lines, sized: each line's place in the text and its size,
/// up to the first line that has none, whose reason is kept.
struct SizedStretch {
  struct Line {
    SizedLine sized;
    std::size_t begin = 0, length = 0;  // without its line break and carriage return
  };
  std::vector<Line> lines;
  bool failed = false;  // the last line has no size
  std::string error;
};

/// Sizes the lines of text[begin, end), which begins a line and ends after
/// a line break or at the end of the text.
void sizeStretch(std::string_view text, std::size_t begin, std::size_t end, bool twoReturns,
                 SizedStretch& stretch) {
  stretch.lines.clear();
  stretch.failed = false;
  forEachLine(text, begin, end, twoReturns, [&](std::string_view line) {
    SizedStretch::Line sized;
    if (!sizeLine(line, sized.sized, stretch.error)) {
      stretch.failed = true;
      stretch.lines.push_back(sized);
      return false;
    }
    sized.begin = static_cast<std::size_t>(line.data() - text.data());
    sized.length = line.size();
    stretch.lines.push_back(sized);
    return true;
  });
}

/// The lines of `text`, every one whole (the last one may lack its line
/// break), numbered on from `number`: sized on several threads a stretch
/// each, then added in order. Reports the first line in order that fails,
/// as reading them one by one would.
class SizedLines {
 public:
  /// `twoReturns`: a line loses up to two carriage returns at its end, not
  /// one, as a text held whole has always been read.
  SizedLines(const ReadOptions& options, TableParts parts, bool twoReturns)
      : options_(options), parts_(parts), twoReturns_(twoReturns) {}

  /// How many bytes of text to hand over at a time: about two stretches a
  /// thread.
  std::size_t chunkBytes() const {
    const unsigned threads = parts_.threads > 0 ? parts_.threads : usableCores();
    const std::size_t part = parts_.partBytes > 0 ? parts_.partBytes : STRETCH_BYTES;
    return part * 2 * threads;
  }

  /// Whether the lines will be grown a tree a stretch and joined, so that
  /// a larger piece of text at a time means fewer joins.
  bool grownAndJoined(const PathLines& reader) const {
    const unsigned threads = parts_.threads > 0 ? parts_.threads : usableCores();
    return reader.joins(2, threads, parts_.threads > 0);
  }

  bool read(std::string_view text, PathLines& reader, std::uint32_t& number, std::string& error) {
    const unsigned threads =
        parts_.threads > 0 ? parts_.threads : threadsFor(text.size(), STRETCH_BYTES);
    const std::size_t part =
        parts_.partBytes > 0 ? parts_.partBytes
                             : (threads <= 1 ? text.size() + 1 : text.size() / (2 * threads) + 1);
    const std::vector<std::size_t> cuts = stretchCuts(text, 0, part);
    const std::size_t count = cuts.size();
    if (reader.joins(count, threads, parts_.threads > 0))
      return join(text, cuts, threads, reader, number, error);
    if (stretches_.size() < count) stretches_.resize(count);
    std::atomic<std::size_t> next{0};
    onThreads(static_cast<unsigned>(std::min<std::size_t>(threads, count)), [&](unsigned) {
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
        sizeStretch(text, cuts[i], i + 1 < count ? cuts[i + 1] : text.size(), twoReturns_,
                    stretches_[i]);
    });
    for (std::size_t i = 0; i < count; ++i) {
      const SizedStretch& stretch = stretches_[i];
      for (std::size_t j = 0; j < stretch.lines.size(); ++j) {
        ++number;
        if (stretch.failed && j + 1 == stretch.lines.size()) {
          error = reader.place(number) + ": " + stretch.error;
          return false;
        }
        const SizedStretch::Line& line = stretch.lines[j];
        if (!reader.add(line.sized, text.substr(line.begin, line.length), number, error))
          return false;
      }
    }
    return true;
  }

 private:
  /// read() for a tree grown a stretch at a time on the threads and joined.
  bool join(std::string_view text, const std::vector<std::size_t>& cuts, unsigned threads,
            PathLines& reader, std::uint32_t& number, std::string& error) {
    const std::size_t count = cuts.size();
    // The stretches of the last piece of text serve again, their memory
    // already in hand; those left over go.
    std::vector<std::unique_ptr<GrownStretch>>& grown = grown_;
    grown.resize(count);
    // Meanwhile the tree's names are made for about as many nodes as lines,
    // on one of the threads: the longest of its lists to make.
    std::atomic<std::size_t> next{0};
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, count + 1));
    onThreads(workers, [&](unsigned) {
      for (std::size_t t; (t = next.fetch_add(1, std::memory_order_relaxed)) < count + 1;) {
        if (t == 0) {
          reader.namesAhead(text.size() / LINE_BYTES + 16);
          continue;
        }
        const std::size_t i = t - 1;
        if (grown[i])
          grown[i]->restart();
        else
          grown[i] = std::make_unique<GrownStretch>(options_);
        growStretch(text, cuts[i], i + 1 < count ? cuts[i + 1] : text.size(), twoReturns_,
                    *grown[i]);
      }
    });
    return reader.join(grown, count, threads, number, error);
  }

  static constexpr std::size_t STRETCH_BYTES = 1 << 20;
  const ReadOptions& options_;
  TableParts parts_;
  bool twoReturns_;
  std::vector<SizedStretch> stretches_;
  std::vector<std::unique_ptr<GrownStretch>> grown_;
};

/// The bytes of a file that a thread reads at least, when several read it.
constexpr std::size_t READ_BYTES_PER_THREAD = 4 << 20;

/// The largest regular file read in one piece when its tree is grown in
/// stretches and joined: a listing of some tens of megabytes is joined
/// once. A longer one is read in pieces of the usual size, as the memory
/// that a piece's stretches take stays in the process once freed.
constexpr std::size_t JOINED_WHOLE_BYTES = 64 << 20;

/// Reads the rest of the regular file `fd` of about `size` bytes, from
/// `offset` on, after `first`: whole lines of about `pieceBytes` at a time,
/// each piece read on several threads into memory that no one zero-fills,
/// and sized and grown by `sized`. What the file holds when it is read
/// counts, whatever its size was.
bool readFilePieces(std::string_view first, int fd, std::uint64_t offset, std::uint64_t size,
                    std::size_t pieceBytes, SizedLines& sized, PathLines& reader,
                    std::uint32_t& number, const std::string& source, std::string& error) {
  // Room for a piece and a little more, so that a file read whole is known
  // to end without another read.
  const std::size_t beyond = std::min<std::size_t>(pieceBytes, 1 << 16);
  const std::uint64_t rest = size > offset ? size - offset : 0;
  std::size_t room =
      static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes, first.size() + rest)) + beyond;
  room = std::max(room, first.size() + beyond);
  std::unique_ptr<char[]> text(new char[room]);  // left uninitialised: the reads fill it
  askForHugePages(text.get(), room);
  std::memcpy(text.get(), first.data(), first.size());
  std::size_t held = first.size();
  std::uint64_t at = offset;
  bool more = true;
  int failure = 0;
  for (;;) {
    const std::size_t wanted = room - held;
    const std::size_t got =
        readAt(fd, text.get() + held, wanted, at, READ_BYTES_PER_THREAD, failure);
    held += got;
    at += got;
    more = got == wanted;  // else the file ended, or a read failed
    if (failure != 0) break;
    std::size_t end = held;
    if (more) {
      const std::size_t newline = std::string_view(text.get(), held).rfind('\n');
      if (newline == std::string_view::npos) {
        // A line longer than the room: more room.
        room *= 2;
        std::unique_ptr<char[]> larger(new char[room]);
        std::memcpy(larger.get(), text.get(), held);
        text = std::move(larger);
        continue;
      }
      end = newline + 1;
    }
    if (end > 0 && !sized.read(std::string_view(text.get(), end), reader, number, error))
      return false;
    if (!more) break;
    std::memmove(text.get(), text.get() + end, held - end);
    held -= end;
  }
  if (failure != 0) {
    error = source + ": cannot read: " + std::strerror(failure);
    return false;
  }
  return true;
}

}  // namespace

bool isHeaderlessPathList(std::string_view text) {
  text = withoutBom(text);
  Lines lines(text);
  std::string_view line;
  while (lines.next(line) && line.empty()) {
  }
  return startsWithSize(line);
}

bool readPathList(std::string_view text, const ReadOptions& options, TreeData& out,
                  std::string& error, TableParts parts) {
  text = withoutBom(text);
  if (!isHeaderlessPathList(text)) {
    // A table with a header: the path column names the nodes.
    Lines lines(text);
    std::string_view line;
    while (lines.next(line) && line.empty()) {
    }
    ReadOptions table = options;
    if (table.pathColumn.empty() && table.levels.empty()) table.pathColumn = "path";
    const char separator = line.find('\t') != std::string_view::npos ? '\t' : ',';
    return readTable(text, separator, table, out, error);
  }
  PathLines reader(options, out);
  if (options.maxDepth == std::numeric_limits<std::uint32_t>::max())
    reader.reserve(estimatedLines(text, text.size()));  // every line is kept: about one node a line
  // A piece of whole lines at a time, so that the sizes read ahead take
  // little room whatever the length of the text.
  SizedLines sized(options, parts, true);
  std::uint32_t number = 0;
  const std::size_t chunk = sized.chunkBytes();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.size();
    if (text.size() - at > chunk) {
      const std::size_t newline = text.find('\n', at + chunk - 1);
      if (newline != std::string_view::npos) end = newline + 1;
    }
    if (!sized.read(text.substr(at, end - at), reader, number, error)) return false;
    at = end;
  }
  return reader.finish(error);
}

bool readPathListStream(std::string_view first, std::FILE* file, const ReadOptions& options,
                        TreeData& out, std::string& error, TableParts parts) {
  PathLines reader(options, out);
  std::string pending(withoutBom(first));
  // A file of known length: the nodes' lists made about as long as its
  // lines at once, rather than grown, copied and cleared again and again.
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) info.st_mode = 0;
  if (options.maxDepth == std::numeric_limits<std::uint32_t>::max() && !pending.empty() &&
      S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > first.size())
    reader.reserve(estimatedLines(pending, static_cast<std::size_t>(info.st_size)));
  SizedLines sized(options, parts, false);
  std::uint32_t number = 0;
  const std::size_t chunk = sized.chunkBytes();
  // A regular file whose tree is joined from stretches: fewer, larger
  // pieces, read on the threads.
  const long offset = std::ftell(file);
  if (S_ISREG(info.st_mode) && offset >= 0 && sized.grownAndJoined(reader)) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::size_t piece = parts.partBytes == 0 && size <= JOINED_WHOLE_BYTES
                                  ? std::max(chunk, static_cast<std::size_t>(size))
                                  : chunk;
    if (!readFilePieces(pending, fileno(file), static_cast<std::uint64_t>(offset), size, piece,
                        sized, reader, number, out.source, error))
      return false;
    return reader.finish(error);
  }
  constexpr std::size_t BLOCK = 1 << 20;
  // Whole lines of about a chunk at a time; the rest waits for the next.
  // The next piece is read while this one is sized and grown.
  bool more = true;
  std::string failure;  // why the file could not be read
  auto fill = [&](std::string& text) {
    while (more && (text.size() < chunk || text.find('\n') == std::string::npos)) {
      const std::size_t held = text.size();
      text.resize(held + BLOCK);
      const std::size_t got = std::fread(&text[held], 1, BLOCK, file);
      text.resize(held + got);
      if (got == 0) {
        if (std::ferror(file)) {
          failure = out.source + ": cannot read: " + std::strerror(errno);
          return;
        }
        more = false;
      }
    }
  };
  // Room for a chunk and the block read past it, made once for each of the two.
  std::string next;
  pending.reserve(chunk + 2 * BLOCK);
  next.reserve(chunk + 2 * BLOCK);
  fill(pending);
  while (failure.empty()) {
    const bool last = !more;
    std::size_t end = pending.size();
    if (!last) {
      const std::size_t newline = pending.rfind('\n');
      end = newline == std::string::npos ? 0 : newline + 1;
    }
    next.assign(pending, end, std::string::npos);
    bool read = true;
    onThreads(last ? 1 : 2, [&](unsigned t) {
      if (t == 1) {
        fill(next);
      } else if (end > 0) {
        read = sized.read(std::string_view(pending).substr(0, end), reader, number, error);
      }
    });
    if (!read) return false;
    if (last) break;
    pending.swap(next);
  }
  if (!failure.empty()) {
    error = failure;
    return false;
  }
  return reader.finish(error);
}

bool readKrona(std::string_view text, const ReadOptions& options, TreeData& out,
               std::string& error) {
  Lines lines(withoutBom(text));
  std::string_view line;
  PathTree paths(out, options.maxDepth);
  std::vector<std::string_view> components;
  while (lines.next(line)) {
    if (line.empty() || line.front() == '#') continue;
    auto place = [&] { return out.source + ":" + std::to_string(lines.number()); };
    components.clear();
    splitPath(line, "\t", components);
    // An empty level ends the lineage; the split above skipped empty fields,
    // so look again at where the first one is.
    const std::size_t empty = line.find("\t\t");
    if (empty != std::string_view::npos) {
      components.clear();
      splitPath(line.substr(0, empty), "\t", components);
    }
    if (components.size() < 2) {
      error = place() + ": expected COUNT, a tab and at least one level, not " + inQuotes(line);
      return false;
    }
    double count = 0;
    bool integer = false;
    std::string why;
    std::uint64_t whole = 0;
    if (!parseSize(components.front(), count, integer, why, whole)) {
      error = place() + ": count " + inQuotes(components.front()) + " " + why;
      return false;
    }
    components.erase(components.begin());
    if (!paths.add(components, options.noWeight ? NONE : count, lines.number(), error)) {
      error = place() + ": " + error;
      return false;
    }
  }
  if (out.size() == 0) {
    error = out.source + ": no lines with a count and levels";
    return false;
  }
  paths.finish(true, nullptr);
  out.innerValues = TreeData::InnerValues::Own;
  return true;
}

}  // namespace detail
}  // namespace hv
