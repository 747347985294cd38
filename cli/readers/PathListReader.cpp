// Path lists ("SIZE<TAB>PATH" as du and find print them, or a table with a
// path column) and Krona's text form ("COUNT<TAB>LEVEL1<TAB>LEVEL2...").

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "PathTree.h"
#include "ReaderSupport.h"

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

/// Sizes as blocks or bytes, said in a note: the unit given, else du's rule.
/// du counts 1024-byte blocks of space that file systems hand out 4 KiB at
/// a time, so its sizes are multiples of 4; byte counts (du -b, find's %s)
/// mostly are not.
void settleUnit(const ReadOptions& options, std::uint64_t sizes, std::uint64_t notFourBlocks,
                bool allIntegers, TreeData& out) {
  double factor = 0;
  if (!options.unit.empty()) {
    factor = byteUnitFactor(options.unit);
    if (factor == 0) return;  // a unit that is no byte unit only names the numbers
  } else if (!allIntegers) {
    return;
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

}  // namespace

bool readPathList(std::string_view text, const ReadOptions& options, TreeData& out,
                  std::string& error) {
  text = withoutBom(text);
  Lines lines(text);
  std::string_view line;
  while (lines.next(line) && line.empty()) {
  }
  if (!startsWithSize(line)) {
    // A table with a header: the path column names the nodes.
    ReadOptions table = options;
    if (table.pathColumn.empty() && table.levels.empty()) table.pathColumn = "path";
    const char separator = line.find('\t') != std::string_view::npos ? '\t' : ',';
    return readTable(text, separator, table, out, error);
  }
  lines = Lines(text);
  PathTree paths(out, options.maxDepth);
  std::vector<std::string_view> components;
  std::uint64_t sizes = 0, notFourBlocks = 0;
  if (options.maxDepth == std::numeric_limits<std::uint32_t>::max()) {
    // Every line is kept: one node a line, room made at once.
    std::size_t count = 0;
    for (const char* at = text.data();
         (at = static_cast<const char*>(std::memchr(at, '\n', text.size() - (at - text.data()))));
         ++at)
      ++count;
    paths.reserve(std::min<std::size_t>(count + 1, TreeData::NO_PARENT - 1));
  }
  bool allIntegers = true, absolute = false;
  const bool oneByte = options.pathSeparator.size() == 1;
  while (lines.next(line)) {
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    auto place = [&] { return out.source + ":" + std::to_string(lines.number()); };
    if (tab == std::string_view::npos) {
      error = place() + ": expected SIZE, a tab and a path, not " + inQuotes(line);
      return false;
    }
    double size = 0;
    bool integer = false;
    std::string why;
    std::uint64_t whole = 0;
    if (!parseSize(line.substr(0, tab), size, integer, why, whole)) {
      error = place() + ": size " + inQuotes(line.substr(0, tab)) + " " + why;
      return false;
    }
    allIntegers = allIntegers && integer;
    if (size > 0) {
      ++sizes;
      notFourBlocks += integer && whole % 4 != 0;
    }
    components.clear();
    bool longer = false;
    // Split only as deep as can be kept, when the separator is one byte.
    const bool rooted =
        oneByte ? splitPath(line.substr(tab + 1), options.pathSeparator[0],
                            static_cast<std::size_t>(std::min<std::uint64_t>(
                                paths.keptLevels(), std::numeric_limits<std::size_t>::max())),
                            components, longer)
                : splitPath(line.substr(tab + 1), options.pathSeparator, components);
    if (components.empty()) {
      error = place() + ": an empty path";
      return false;
    }
    if (out.size() == 0) absolute = rooted;
    if (!paths.add(components, longer, options.noWeight ? NONE : size, lines.number(), error)) {
      error = place() + ": " + error;
      return false;
    }
  }
  if (out.size() == 0) {
    error = out.source + ": no paths";
    return false;
  }
  if (absolute) paths.setAbsolute();
  // du lists a folder after what it holds, its size the total of it all.
  const bool totals = paths.listedAfterContents > 0 && paths.listedBeforeContents == 0;
  paths.finish(!totals, &options.pathSeparator);
  if (totals) {
    out.innerValues = TreeData::InnerValues::Totals;
    out.notes.push_back("read as du output: a folder's size is the total of all it holds");
  } else {
    out.innerValues = TreeData::InnerValues::Own;
  }
  if (!options.noWeight) settleUnit(options, sizes, notFourBlocks, allIntegers, out);
  return true;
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
