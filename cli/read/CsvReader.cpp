// Tables of id/parent records: comma-separated (quoting as in RFC 4180) or
// tab-separated with the same quoting.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>

#include "base/Threads.h"
#include "read/PathTree.h"
#include "read/ReaderSupport.h"

namespace hv {
namespace detail {
namespace {

constexpr std::size_t NO_COLUMN = static_cast<std::size_t>(-1);

/// Splits a table into records, one at a time, counting lines.
class RecordScanner {
 public:
  /// Reads `text` from `start`, where a record or an empty line begins; the
  /// lines are counted from 1 there.
  RecordScanner(std::string_view text, char separator, std::size_t start = 0)
      : text_(text),
        separator_(separator),
        pos_(start),
        byLines_(separator != '\n' && separator != '\r') {}

  /// Reads the next record that is not an empty line into `fields`: views
  /// into the text, or into the scanner for a quoted field with doubled
  /// quotes, valid until the next call.
  /// Returns false at the end of the text, when the record would start at or
  /// after `limit`, or on an error (then `error` is set, and errorLine() and
  /// errorWhat() hold its line and the rest of its text).
  bool next(std::vector<std::string_view>& fields, std::uint32_t& line, std::string& error,
            std::size_t limit = std::string_view::npos) {
    skipEmptyLines();
    if (pos_ >= text_.size() || pos_ >= limit) return false;
    fields.clear();
    line = line_;
    for (std::size_t escaped = 0;;) {
      if (pos_ < text_.size() && text_[pos_] == '"') {
        if (escaped == unescaped_.size()) unescaped_.emplace_back();
        fields.emplace_back();
        bool used = false;
        if (!readQuoted(&fields.back(), &unescaped_[escaped], used, error)) return false;
        escaped += used;
      } else {
        const std::size_t start = pos_;
        pos_ = unquotedEnd();
        fields.emplace_back(text_.data() + start, pos_ - start);
      }
      if (passFieldEnd()) continue;
      return true;
    }
  }

  /// The same into strings of their own.
  bool next(std::vector<std::string>& fields, std::uint32_t& line, std::string& error,
            std::size_t limit = std::string_view::npos) {
    std::vector<std::string_view> views;
    if (!next(views, line, error, limit)) return false;
    fields.assign(views.begin(), views.end());
    return true;
  }

  /// After a field: passes over the separator and returns true when another
  /// field follows, else over the record's line end (if any) and returns false.
  bool passFieldEnd() {
    if (pos_ < text_.size() && text_[pos_] == separator_) {
      ++pos_;
      return true;
    }
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') {
      ++pos_;
      ++line_;
    }
    return false;
  }

  /// Passes over the next record as next() reads it, keeping nothing of it.
  bool skip(std::string& error, std::size_t limit) {
    skipEmptyLines();
    if (pos_ >= text_.size() || pos_ >= limit) return false;
    if (byLines_) {
      // Without a quote up to its line break, a record ends there.
      const std::size_t lineEnd = lineEndFrom(pos_);
      if (quoteFree(pos_, lineEnd)) {
        pos_ = lineEnd;
        passFieldEnd();
        return true;
      }
    }
    for (;;) {
      if (pos_ < text_.size() && text_[pos_] == '"') {
        bool used = false;
        if (!readQuoted(nullptr, nullptr, used, error)) return false;
      } else {
        pos_ = unquotedEnd();
      }
      if (passFieldEnd()) continue;
      return true;
    }
  }

  /// Where the scan stands: the next record or empty line begins there.
  std::size_t pos() const { return pos_; }
  /// The line the scan stands on.
  std::uint32_t line() const { return line_; }
  std::uint32_t errorLine() const { return errorLine_; }
  const std::string& errorWhat() const { return errorWhat_; }

 private:
  bool fail(std::uint32_t line, std::string what, std::string& error) {
    errorLine_ = line;
    errorWhat_ = std::move(what);
    error = ":" + std::to_string(line) + errorWhat_;
    return false;
  }

  bool atLineEnd() const {
    char c = text_[pos_];
    return c == '\n' || (c == '\r' && (pos_ + 1 == text_.size() || text_[pos_ + 1] == '\n'));
  }

  /// Where the line that holds `from` ends: at its '\n', or "\r\n", or at
  /// the end of the text (before a last '\r').
  std::size_t lineEndFrom(std::size_t from) const {
    std::size_t end = firstOf(text_.data(), from, text_.size(), '\n', '\n');
    if (end > from && text_[end - 1] == '\r') --end;
    return end;
  }

  /// Whether no '"' lies in [from, end); `from` never falls from one call
  /// to the next. Looks a block at a time, never far past `end`.
  bool quoteFree(std::size_t from, std::size_t end) {
    constexpr std::size_t BLOCK = 4096;
    quoteFreeTo_ = std::max(quoteFreeTo_, from);
    while (quoteFreeTo_ < end) {
      const std::size_t to = std::min(text_.size(), std::max(end, quoteFreeTo_ + BLOCK));
      const void* quote = std::memchr(text_.data() + quoteFreeTo_, '"', to - quoteFreeTo_);
      if (quote != nullptr) {
        quoteFreeTo_ = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
        return quoteFreeTo_ >= end;
      }
      quoteFreeTo_ = to;
    }
    return true;
  }

  /// Where the unquoted field that begins at pos_ ends: at a separator or
  /// at the end of its line.
  std::size_t unquotedEnd() const {
    std::size_t at = pos_;
    if (!byLines_) {
      while (at < text_.size() && text_[at] != separator_ && !atLineEnd(at)) ++at;
      return at;
    }
    // A '\r' ends a line only before a '\n' or at the end of the text: the
    // first separator or '\n' ends the field, less a '\r' before the '\n'.
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    at = firstOf(data, at, size, separator_, '\n');
    if (at > pos_ && (at == size || data[at] == '\n') && data[at - 1] == '\r') --at;
    return at;
  }

  /// The first `a` or `b` in data[at, size), or size: eight bytes at a
  /// time while eight remain (records and fields are short, too short for
  /// memchr to pay).
  static std::size_t firstOf(const char* data, std::size_t at, std::size_t size, char a, char b) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    const std::uint64_t as = ONES * static_cast<unsigned char>(a);
    const std::uint64_t bs = ONES * static_cast<unsigned char>(b);
    // The high bit of each byte of `word` that equals the byte in `pattern`;
    // bytes above the first such may be marked wrongly, never one below it.
    auto matches = [](std::uint64_t word, std::uint64_t pattern) {
      const std::uint64_t x = word ^ pattern;
      return (x - ONES) & ~x & HIGHS;
    };
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__  // the first byte in memory is the lowest
    for (; at + 8 <= size; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, 8);
      const std::uint64_t found = matches(word, as) | matches(word, bs);
      if (found != 0) return at + static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
    }
#else
    (void)matches, (void)as, (void)bs;
#endif
    while (at < size && data[at] != a && data[at] != b) ++at;
    return at;
  }

  bool atLineEnd(std::size_t at) const {
    const char c = text_[at];
    return c == '\n' || (c == '\r' && (at + 1 == text_.size() || text_[at + 1] == '\n'));
  }

 public:
  /// Passes over empty lines to where the next record begins.
  void skipEmptyLines() {
    while (pos_ < text_.size() && atLineEnd()) {
      if (text_[pos_] == '\r') ++pos_;
      ++pos_;
      ++line_;
    }
  }

 private:
  /// Reads the quoted field at pos_ into `field` (when given): a view into
  /// the text, or into `unescaped` (`used` then) when it doubles a quote.
  bool readQuoted(std::string_view* field, std::string* unescaped, bool& used, std::string& error) {
    const std::uint32_t opened = line_;
    ++pos_;
    const std::size_t begin = pos_;
    used = false;
    for (;;) {
      std::size_t close = text_.find('"', pos_);
      if (close == std::string_view::npos) {
        return fail(opened, ": a quoted field is never closed", error);
      }
      line_ +=
          static_cast<std::uint32_t>(std::count(text_.data() + pos_, text_.data() + close, '\n'));
      if (used) unescaped->append(text_.substr(pos_, close - pos_));
      pos_ = close + 1;
      if (pos_ < text_.size() && text_[pos_] == '"') {
        if (field != nullptr) {
          if (!used) unescaped->assign(text_.substr(begin, close - begin));
          used = true;
          *unescaped += '"';
        }
        ++pos_;
        continue;
      }
      if (field != nullptr)
        *field = used ? std::string_view(*unescaped) : text_.substr(begin, close - begin);
      break;
    }
    if (pos_ < text_.size() && text_[pos_] != separator_ && !atLineEnd()) {
      return fail(line_,
                  ": unexpected " + inQuotes(text_.substr(pos_, 1)) + " after a closing quote",
                  error);
    }
    return true;
  }

  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t errorLine_ = 0;
  std::string errorWhat_;
  // Line ends are found by looking for '\n', unless it or '\r' separates fields.
  bool byLines_;
  // No '"' lies between where skip() began to look for one and this.
  std::size_t quoteFreeTo_ = 0;
  // Quoted fields with doubled quotes, as they read, by their order in a record.
  std::deque<std::string> unescaped_;
};

std::size_t findColumn(const std::vector<std::string>& header, std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  return NO_COLUMN;
}

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// The column named exactly `given`, else the first of `usual` that some
/// column matches case-insensitively.
std::size_t findColumn(const std::vector<std::string>& header, const std::string& given,
                       std::initializer_list<std::string_view> usual) {
  if (!given.empty()) {
    const std::size_t exact = findColumn(header, given);
    if (exact != NO_COLUMN) return exact;
    for (std::size_t i = 0; i < header.size(); ++i)
      if (sameWord(header[i], given)) return i;
    return NO_COLUMN;
  }
  for (std::string_view name : usual)
    for (std::size_t i = 0; i < header.size(); ++i)
      if (sameWord(header[i], name)) return i;
  return NO_COLUMN;
}

/// The separator a header line uses most often outside quotes, among ',',
/// ';', tab and '|'; ',' when it holds none.
char separatorOf(std::string_view text) {
  std::size_t counts[4] = {0, 0, 0, 0};
  constexpr char CANDIDATES[4] = {',', ';', '\t', '|'};
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    for (int k = 0; k < 4; ++k) counts[k] += c == CANDIDATES[k];
  }
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (counts[k] > counts[best]) best = k;
  return CANDIDATES[best];
}

std::string separatorName(char separator) {
  switch (separator) {
    case '\t':
      return "tab";
    case ',':
      return "','";
    default:
      return std::string("'") + separator + "'";
  }
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

std::string columnList(const std::vector<std::string>& header) {
  constexpr std::size_t SHOWN = 12;
  std::string list;
  for (std::size_t i = 0; i < header.size() && i < SHOWN; ++i)
    list += (list.empty() ? "" : ", ") + inQuotes(header[i]);
  if (header.size() > SHOWN) list += " and " + std::to_string(header.size() - SHOWN) + " more";
  return list;
}

/// Whether `text` is digits in groups of three split by dots, a sign and a
/// first group of one to three digits before them and a decimal comma with
/// digits after them allowed: "1.250,50", "-12.000".
bool groupedByDots(std::string_view text) {
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  const std::size_t comma = std::min(text.find(','), text.size());
  std::size_t digits = 0, groups = 0;
  for (; i < comma; ++i) {
    if (text[i] == '.') {
      if (digits == 0 || (groups == 0 ? digits > 3 : digits != 3)) return false;
      ++groups, digits = 0;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  if (groups == 0 || digits != 3) return false;
  for (i = comma + 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

/// A number written with a decimal comma, as spreadsheets with ';' between
/// fields write it, with a point instead: "2,5" is 2.5. A dot between groups of three digits
/// separates thousands there ("1.250,50" is 1250.5); `grouped` keeps the first such text, for the
/// note. Any other text is left as it is.
std::string withDecimalPoint(std::string text, std::string& grouped) {
  const bool dots = groupedByDots(text);
  const std::string before = dots && grouped.empty() ? text : std::string();
  if (dots) text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
  const std::size_t comma = text.find(',');
  if (comma != std::string::npos && text.find_first_of(",.", comma + 1) == std::string::npos &&
      text.find('.') == std::string::npos)
    text[comma] = '.';
  if (!before.empty()) grouped = inQuotes(before) + " as " + text;
  return text;
}

/// The weight a table's field gives (NaN for none), read with decimal commas
/// where the table has them (the field is left as it was read then). False,
/// with the reason in `why`, for a field that is no weight.
bool tableWeight(std::string& field, bool decimalComma, std::string& grouped, double& weight,
                 std::string& why) {
  if (decimalComma) field = withDecimalPoint(std::move(field), grouped);
  return parseWeight(field, weight, why);
}

/// The note on thousands separators read, where there were any.
void noteGroupedNumbers(const std::string& grouped, TreeData& out) {
  if (grouped.empty()) return;
  out.notes.push_back("read " + grouped +
                      " with decimal commas: in a table separated by ';' a comma is the decimal "
                      "mark and a dot between groups of three digits separates thousands");
}

/// What a table's columns were taken for, when a role found no column: one
/// note naming the columns used and what was assumed. `taken` lists the roles
/// filled ("ids from \"Id\""); a missing value column (or one that held no
/// value) means every leaf counts 1, as with --weight none; a missing name
/// column is noted only when a column went unused, as it may hold the names.
void noteColumnsTaken(const std::vector<std::string>& header, const std::vector<std::string>& taken,
                      std::size_t used, bool noNames, bool noValues, std::size_t weightColumn,
                      TreeData& out) {
  if (noNames && used >= header.size()) noNames = false;
  if (!noNames && !noValues) return;
  if (noValues && weightColumn != NO_COLUMN) {
    out.notes.push_back("the column " + inQuotes(header[weightColumn]) +
                        " holds no values: every leaf counts 1");
    return;
  }
  std::string line;
  for (const std::string& role : taken) line += (line.empty() ? "" : ", ") + role;
  const std::string among = " among " + columnList(header) + ": ";
  if (noNames && noValues)
    line += "; no name or value column" + among +
            "sectors are named by their ids and every leaf counts 1; name the columns with "
            "--name and --weight";
  else if (noNames)
    line += "; no name column" + among + "sectors are named by their ids; name one with --name";
  else
    line += "; no value column" + among + "every leaf counts 1; name one with --weight";
  out.notes.push_back(line);
}

bool anyWeight(const TreeData& out) {
  for (double w : out.weights)
    if (!std::isnan(w)) return true;
  return false;
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Whether `name` can stand in a command as it is: not empty, valid UTF-8,
/// no control byte.
bool plainName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t length = c < 0x80 ? (c >= 0x20 && c != 0x7f) : utf8Length(name, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

/// What a table without id and parent columns may be instead, as a hint
/// for the message that refuses it, or "": Krona's text form (a count, then
/// the levels, split at tabs, after any '#' lines), or rows that are paths
/// through their columns (two or more whose first row holds text, not numbers).
std::string otherTableHint(std::string_view text, char separator,
                           const std::vector<std::string>& header, std::size_t idColumn,
                           std::size_t parentColumn, std::size_t weightColumn) {
  if (idColumn != NO_COLUMN || parentColumn != NO_COLUMN) return std::string();
  std::size_t start = 0;
  while (start < text.size() && text[start] == '#') {
    const std::size_t end = text.find('\n', start);
    start = end == std::string_view::npos ? text.size() : end + 1;
  }
  const std::string_view first = text.substr(start, text.find('\n', start) - start);
  const std::size_t tab = first.find('\t');
  if (tab != std::string_view::npos && allDigits(first.substr(0, tab)))
    return "; the rows look like Krona's text form (a count, then the levels): read it with "
           "-I krona";
  // The first row tells levels (text) from values (numbers).
  RecordScanner rows(text, separator);
  std::vector<std::string> fields;
  std::uint32_t line = 0;
  std::string ignored;
  if (!rows.next(fields, line, ignored) || !rows.next(fields, line, ignored) ||
      fields.size() != header.size())
    return std::string();
  std::string levels, values;
  std::size_t levelCount = 0, valueCount = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (!plainName(header[i]) ||
        header[i].find_first_of(std::string(",\" ") + separator) != std::string::npos)
      return std::string();
    double weight = 0;
    std::string why;
    const bool number = parseWeight(fields[i], weight, why) && !std::isnan(weight);
    if (number || i == weightColumn) {
      values = header[i];
      ++valueCount;
    } else {
      levels += (levels.empty() ? "" : ",") + header[i];
      ++levelCount;
    }
  }
  if (levelCount < 2) return std::string();
  return "; if each row is a path through its columns, read it with --levels " + levels +
         (weightColumn == NO_COLUMN && valueCount == 1 ? " --weight " + values : std::string());
}

/// Rows that each give a path: through the level columns, or in one column
/// split at the path separator. Equal paths add up their weights.
bool readPathTable(RecordScanner& scanner, const std::vector<std::string>& header,
                   std::uint32_t headerLine, std::size_t weightColumn, bool decimalComma,
                   const std::string& split, const ReadOptions& options, TreeData& out,
                   std::string& error) {
  std::vector<std::size_t> levelColumns;
  std::size_t pathColumn = NO_COLUMN;
  auto missing = [&](const std::string& name) {
    error = out.source + ":" + std::to_string(headerLine) + ": the header has no column " +
            inQuotes(name) + " (columns: " + columnList(header) + split + ")";
    return false;
  };
  if (!options.levels.empty()) {
    for (const std::string& level : options.levels) {
      levelColumns.push_back(findColumn(header, level, {}));
      if (levelColumns.back() == NO_COLUMN) return missing(level);
    }
  } else {
    pathColumn = findColumn(header, options.pathColumn, {"path"});
    if (pathColumn == NO_COLUMN)
      return missing(options.pathColumn.empty() ? std::string("path") : options.pathColumn);
  }
  PathTree paths(out, options.maxDepth);
  std::string grouped;  // the first number read with thousands separators
  bool absolute = false;
  std::vector<std::string> fields;
  std::vector<std::string_view> components;
  std::uint32_t line = 0;
  while (scanner.next(fields, line, error)) {
    const std::string place = out.source + ":" + std::to_string(line);
    if (fields.size() != header.size()) {
      error = place + ": " + std::to_string(fields.size()) + " fields where the header has " +
              std::to_string(header.size());
      return false;
    }
    components.clear();
    bool root = false;  // the separator alone: the root of every path
    if (pathColumn != NO_COLUMN) {
      const bool rooted = splitPath(fields[pathColumn], options.pathSeparator, components);
      if (out.size() == 0 && !paths.hasRoot()) absolute = rooted;
      root = rooted && components.empty();
    } else {
      for (std::size_t column : levelColumns) {
        if (fields[column].empty()) break;  // an empty level ends the path
        components.push_back(fields[column]);
      }
    }
    if (components.empty() && !root) {
      error = place + ": an empty path";
      return false;
    }
    double weight = std::numeric_limits<double>::quiet_NaN();
    std::string why;
    if (weightColumn != NO_COLUMN &&
        !tableWeight(fields[weightColumn], decimalComma, grouped, weight, why)) {
      error = place + ": path " +
              inQuotes(pathColumn != NO_COLUMN ? fields[pathColumn] : fields[levelColumns[0]]) +
              ": weight " + inQuotes(fields[weightColumn]) + " " + why;
      return false;
    }
    if (root) {
      paths.addRoot(weight, line);
    } else if (!paths.add(components, weight, line, error)) {
      error = place + ": " + error;
      return false;
    }
  }
  if (!error.empty()) {
    error = out.source + error;
    return false;
  }
  if (out.size() == 0 && !paths.hasRoot()) {
    error = out.source + ": no records after the header";
    return false;
  }
  if (absolute) paths.setAbsolute();
  paths.finish(true, pathColumn != NO_COLUMN ? &options.pathSeparator : nullptr);
  if (!options.noWeight) {
    std::string taken;
    if (pathColumn != NO_COLUMN) {
      taken = "paths from " + inQuotes(header[pathColumn]);
    } else {
      taken = "levels from";
      for (std::size_t column : levelColumns)
        taken += (column == levelColumns[0] ? " " : ", ") + inQuotes(header[column]);
    }
    noteColumnsTaken(header, {taken}, header.size(), false,
                     weightColumn == NO_COLUMN || !anyWeight(out), weightColumn, out);
  }
  noteGroupedNumbers(grouped, out);
  // Sizes in a byte unit (--unit) become bytes.
  const double factor = byteUnitFactor(options.unit);
  if (factor > 0 && weightColumn != NO_COLUMN) {
    out.weightsAreBytes = true;
    for (double& w : out.weights) w *= factor;
  }
  return true;
}

/// The columns of an id/parent table that its records are read from.
struct RecordColumns {
  std::size_t fields;
  std::size_t id, parent, name, weight, extra;
  bool decimalComma;
};

/// One stretch of a table's records, as a first pass over it finds it:
/// where its first record begins and where the next stretch's does, with
/// lines counted from 1 where the pass began.
struct TablePart {
  std::size_t start = 0;        // where the pass began
  std::size_t first = 0;        // where its first record begins
  std::uint32_t firstLine = 0;  // the line there
  std::size_t end = 0;          // where the next stretch's first record begins
  std::uint32_t endLine = 0;    // the line there
  std::size_t records = 0;      // the records it holds, up to an error of the scan
  bool broken = false;          // the scan stopped at an error
  // The second pass: the first node of the stretch, the line offset, and
  // the first error in its records (at errorLine, the rest in errorWhat).
  std::size_t base = 0;
  std::uint32_t offset = 0;
  bool failed = false;
  std::size_t errorRecord = 0;
  std::uint32_t errorLine = 0;
  std::string errorWhat;
  std::string grouped;  // the first number read with thousands separators
  // The parent ids: as numbers while every id read is a decimal one (in
  // the nodes' places in TreeData::parent while they fit), the parent ids
  // that are not beside them; else as text.
  bool numbered = true;
  std::uint64_t largestId = 0;
  std::uint32_t duplicate = NumberedIds::NONE;  // the least that NumberedIds::add returned
  NumberedRun parents;
  std::vector<std::pair<std::uint32_t, std::string>> otherParents;  // by node
  std::vector<std::string> parentIds;

  /// The parent id of the stretch's i-th record as written.
  std::string parentText(const TreeData& out, std::size_t i) const {
    const std::uint64_t number = parents.at(out, base + i, i);
    if (number == NumberedParent::ROOT) return std::string();
    if (number != NumberedParent::OTHER) return std::to_string(number);
    const auto node = static_cast<std::uint32_t>(base + i);
    return std::lower_bound(otherParents.begin(), otherParents.end(), node,
                            [](const auto& other, std::uint32_t k) { return other.first < k; })
        ->second;
  }

  /// Keeps the parent number of the next record, node k.
  void addParent(TreeData& out, std::size_t k, std::uint64_t number) {
    if (!parents.isWide && !NumberedRun::narrow(number)) {
      parents.wide.reserve(std::max(records, parents.records + 1));
      for (std::size_t i = 0; i < parents.records; ++i)
        parents.wide.push_back(parents.at(out, base + i, i));
      parents.isWide = true;
    }
    if (parents.isWide)
      parents.wide.push_back(number);
    else
      out.parent[k] = NumberedRun::toNarrow(number);
    ++parents.records;
  }

  /// Keeps the parent ids as text from now on.
  void parentsAsText(const TreeData& out) {
    if (!numbered) return;
    parentIds.reserve(std::max(records, parents.records));
    for (std::size_t i = 0; i < parents.records; ++i) parentIds.push_back(parentText(out, i));
    numbered = false;
    parents = {};
    otherParents = {};
  }
};

/// The first pass over the stretch that begins at `start` (where a record or
/// an empty line begins): its records that begin before `limit`; the last
/// may reach beyond it.
void scanPart(std::string_view text, char separator, std::size_t start, std::size_t limit,
              TablePart& part) {
  RecordScanner scanner(text, separator, start);
  scanner.skipEmptyLines();
  part.start = start;
  part.first = scanner.pos();
  part.firstLine = scanner.line();
  std::string error;
  while (scanner.skip(error, limit)) ++part.records;
  part.broken = !error.empty();
  part.end = scanner.pos();
  part.endLine = scanner.line();
}

/// The second pass: reads the records of a stretch into `out` from node
/// `part.base` on. The parent ids stay numbers until a record's id is not
/// a decimal one, in this stretch or another (`textIds`).
void readPart(std::string_view text, char separator, std::size_t limit,
              const RecordColumns& columns, std::atomic<bool>& textIds, NumberedIds* numbers,
              TablePart& part, TreeData& out) {
  RecordScanner scanner(text, separator, part.start);
  std::vector<std::string_view> fields;
  std::string withPoint;  // a value field with its decimal comma made a point
  std::uint32_t line = 0;
  std::string error;
  std::size_t k = part.base;
  if (textIds.load(std::memory_order_relaxed)) part.parentsAsText(out);
  auto fail = [&](std::uint32_t at, std::string what) {
    part.failed = true;
    part.errorRecord = k;
    part.errorLine = at + part.offset;
    part.errorWhat = std::move(what);
  };
  while (scanner.next(fields, line, error, limit)) {
    if (fields.size() != columns.fields) {
      return fail(line, ": " + std::to_string(fields.size()) + " fields where the header has " +
                            std::to_string(columns.fields));
    }
    if (fields[columns.id].empty()) return fail(line, ": empty id");
    double weight = std::numeric_limits<double>::quiet_NaN();
    if (columns.weight != NO_COLUMN) {
      // The field as the value reads it, for every role the column has.
      if (columns.decimalComma) {
        withPoint = withDecimalPoint(std::string(fields[columns.weight]), part.grouped);
        fields[columns.weight] = withPoint;
      }
      std::string why;
      if (!parseWeight(fields[columns.weight], weight, why)) {
        return fail(line, ": node " + inQuotes(fields[columns.id]) + ": weight " +
                              inQuotes(fields[columns.weight]) + " " + why);
      }
    }
    const std::string_view id = fields[columns.id];
    if (columns.extra != NO_COLUMN) out.column[k].assign(fields[columns.extra]);
    out.names[k].assign(
        columns.name != NO_COLUMN && !fields[columns.name].empty() ? fields[columns.name] : id);
    out.weights[k] = weight;
    out.lines[k] = line + part.offset;
    out.ids[k].assign(id);
    const std::string_view parentId = fields[columns.parent];
    if (part.numbered) {
      std::uint64_t number = 0;
      if (!decimalId(id, number)) {
        textIds.store(true, std::memory_order_relaxed);
        part.parentsAsText(out);
      } else if (textIds.load(std::memory_order_relaxed)) {
        part.parentsAsText(out);
      } else {
        part.largestId = std::max(part.largestId, number);
        if (numbers != nullptr && number < numbers->bound()) {
          part.duplicate =
              std::min(part.duplicate, numbers->add(number, static_cast<std::uint32_t>(k)));
        }
      }
    }
    if (part.numbered) {
      std::uint64_t number = NumberedParent::ROOT;
      if (!parentId.empty() && !decimalId(parentId, number)) {
        number = NumberedParent::OTHER;
        part.otherParents.emplace_back(static_cast<std::uint32_t>(k), parentId);
      }
      part.addParent(out, k, number);
    } else {
      part.parentIds.emplace_back(parentId);
    }
    ++k;
  }
  if (!error.empty()) fail(scanner.errorLine(), scanner.errorWhat());
}

/// Reads the records of an id/parent table from `start` (on the line
/// `startLine`, just after the header) into `out`, in stretches on several
/// threads: a first pass finds each stretch's records, checks that each
/// begins where the one before it ends (a cut inside a quoted field is
/// scanned again from the right place) and counts them; the second reads
/// them into their places. The parent ids stay in `parts`, a list per
/// stretch; `numbers` holds the ids when every one is a decimal id, else
/// it is empty. On an error, the one a reading from the start meets first.
bool readRecords(std::string_view text, char separator, std::size_t start, std::uint32_t startLine,
                 const RecordColumns& columns, TableParts sharing, TreeData& out,
                 std::vector<TablePart>& parts, std::unique_ptr<NumberedIds>& numbers,
                 std::string& error) {
  const std::size_t body = text.size() - std::min(start, text.size());
  const unsigned threads = sharing.threads > 0 ? sharing.threads : threadsFor(body, 4u << 20);
  std::size_t partBytes = sharing.partBytes;
  if (partBytes == 0) partBytes = threads <= 1 ? body + 1 : body / (threads * 4u) + 1;
  const std::vector<std::size_t> cuts =
      stretchCuts(text, start, std::max<std::size_t>(partBytes, 1));
  std::size_t count = cuts.size();
  auto limitOf = [&](std::size_t p) {
    return p + 1 < cuts.size() ? cuts[p + 1] : std::string_view::npos;
  };
  auto eachPart = [&](const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    onThreads(static_cast<unsigned>(std::min<std::size_t>(threads, count)), [&](unsigned) {
      for (std::size_t p; (p = next.fetch_add(1)) < count;) work(p);
    });
  };
  parts.assign(count, TablePart());
  eachPart([&](std::size_t p) { scanPart(text, separator, cuts[p], limitOf(p), parts[p]); });

  // Each stretch checked to begin where the one before it ended; the
  // stretches after a scan's error are not read.
  std::size_t total = 0;
  std::uint32_t offset = startLine - 1;  // a stretch's lines plus this are the table's
  for (std::size_t p = 0; p < count; ++p) {
    TablePart& part = parts[p];
    if (p > 0) {
      const TablePart& before = parts[p - 1];
      if (part.first != before.end) {
        part = TablePart();
        scanPart(text, separator, before.end, limitOf(p), part);
      }
      offset += before.endLine - part.firstLine;
    }
    part.base = total;
    part.offset = offset;
    total += part.records;
    if (part.broken) count = p + 1;  // its second pass meets the error
  }
  // The node vectors filled with empty nodes, each on a thread of its own.
  // Their memory comes from this thread: the allocator is quicker at large
  // blocks for the thread that asks most.
  out.names.reserve(total);
  out.ids.reserve(total);
  if (columns.extra != NO_COLUMN) out.column.reserve(total);
  out.weights.reserve(total);
  out.lines.reserve(total);
  out.parent.reserve(total);
  auto makeNodes = [&](unsigned which) {
    switch (which) {
      case 0:
        out.names.resize(total);
        break;
      case 1:
        out.ids.resize(total);
        break;
      case 2:
        if (columns.extra != NO_COLUMN) out.column.resize(total);
        break;
      default:
        out.weights.resize(total);
        out.lines.resize(total);
        out.parent.resize(total);
        break;
    }
  };
  constexpr unsigned KINDS = 4;
  const unsigned makers = threads > 1 ? KINDS : 1;
  onThreads(makers, [&](unsigned t) {
    for (unsigned i = t; i < KINDS; i += makers) makeNodes(i);
  });
  // Decimal ids go to their slots as they are read.
  std::atomic<bool> textIds{false};
  constexpr std::size_t MOST = TreeData::NO_PARENT - 1;
  if (total <= MOST) numbers = std::make_unique<NumberedIds>(total);
  eachPart([&](std::size_t p) {
    readPart(text, separator, limitOf(p), columns, textIds, numbers.get(), parts[p], out);
  });
  parts.resize(count);
  if (textIds.load()) numbers.reset();

  std::size_t read = total;
  for (const TablePart& part : parts) {
    if (part.failed) {
      read = part.errorRecord;
      if (read <= MOST) {
        error = out.source + ":" + std::to_string(part.errorLine) + part.errorWhat;
        return false;
      }
      break;
    }
  }
  if (read > MOST) {
    error = out.source + ":" + std::to_string(out.lines[MOST]) + ": too many records";
    return false;
  }
  return true;
}

/// Turns the parent ids of the records read in `parts` into indices, and
/// lets go of them.
bool resolveTableParents(std::vector<TablePart>& parts, const NumberedIds* numbers,
                         unsigned threads, TreeData& out, std::string& error) {
  if (numbers == nullptr) {
    std::vector<std::vector<std::string>> parentIds(parts.size());
    onThreads(threads, [&](unsigned t) {
      for (std::size_t p = t; p < parts.size(); p += threads) {
        parts[p].parentsAsText(out);
        parentIds[p] = std::move(parts[p].parentIds);
      }
    });
    parts = {};
    return resolveParents(out, parentIds.data(), parentIds.size(), RecordPlace::Line, error,
                          threads);
  }
  std::vector<NumberedRun> runs(parts.size());
  std::uint64_t largest = 0;
  std::uint32_t duplicate = NumberedIds::NONE;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    runs[p] = std::move(parts[p].parents);
    largest = std::max(largest, parts[p].largestId);
    duplicate = std::min(duplicate, parts[p].duplicate);
  }
  auto otherText = [&](std::uint32_t k) {
    for (const TablePart& part : parts) {
      for (const auto& [node, text] : part.otherParents)
        if (node == k) return text;
    }
    return std::string();
  };
  return resolveNumberedParents(out, runs.data(), runs.size(), largest, numbers, duplicate,
                                otherText, RecordPlace::Line, error, threads);
}

}  // namespace

bool readTable(std::string_view text, char separator, const ReadOptions& options, TreeData& out,
               std::string& error, InputText* owner, TableParts parts) {
  text = withoutBom(text);
  if (options.delimiter != 0)
    separator = options.delimiter;
  else if (separator == ',')
    separator = separatorOf(text);
  RecordScanner scanner(text, separator);
  std::vector<std::string> header;
  std::uint32_t line = 0;
  if (!scanner.next(header, line, error)) {
    error = out.source + (error.empty() ? ": empty input" : error);
    return false;
  }
  for (auto& name : header) name = trimmed(name);
  const std::string split = ", split at " + separatorName(separator);
  std::size_t weightColumn = NO_COLUMN;
  if (!options.noWeight) {
    weightColumn = findColumn(header, options.weightKey);
    if (weightColumn == NO_COLUMN && !options.weightKeyGiven)
      weightColumn = findColumn(header, "", {options.weightKey, "size", "count", "weight"});
    if (weightColumn == NO_COLUMN && options.weightKeyGiven)
      weightColumn = findColumn(header, options.weightKey, {});
    if (weightColumn == NO_COLUMN && options.weightKeyGiven) {
      error = out.source + ":" + std::to_string(line) + ": no column " +
              inQuotes(options.weightKey) + " for the weights (columns: " + columnList(header) +
              split + ")";
      return false;
    }
  }
  const bool decimalComma = separator == ';';
  // A table of paths without id and parent columns says what it is.
  const bool onlyPaths = options.idColumn.empty() && options.parentColumn.empty() &&
                         findColumn(header, "", {"id"}) == NO_COLUMN &&
                         findColumn(header, "", {"parent", "parent_id", "parentid"}) == NO_COLUMN &&
                         findColumn(header, "", {"path"}) != NO_COLUMN;
  if (!options.levels.empty() || !options.pathColumn.empty() || onlyPaths)
    return readPathTable(scanner, header, line, weightColumn, decimalComma, split, options, out,
                         error);
  const std::size_t idColumn = findColumn(header, options.idColumn, {"id"});
  const std::size_t parentColumn =
      findColumn(header, options.parentColumn, {"parent", "parent_id", "parentid"});
  const std::size_t nameColumn = findColumn(header, options.nameColumn, {"name", "label", "title"});
  for (auto [column, name] :
       {std::pair{idColumn, options.idColumn.empty() ? std::string("id") : options.idColumn},
        std::pair{parentColumn,
                  options.parentColumn.empty() ? std::string("parent") : options.parentColumn},
        std::pair{nameColumn, options.nameColumn}}) {
    if (column == NO_COLUMN && !(name.empty() && column == nameColumn)) {
      const bool onePath = findColumn(header, "", {"path"}) != NO_COLUMN;
      error =
          out.source + ":" + std::to_string(line) + ": the header has no column " + inQuotes(name) +
          " (columns: " + columnList(header) + split + ")" +
          (onePath ? "; a column of paths is read with -I paths"
                   : otherTableHint(text, separator, header, idColumn, parentColumn, weightColumn));
      return false;
    }
  }

  std::size_t extraColumn = NO_COLUMN;
  if (!options.extraColumn.empty()) {
    extraColumn = findColumn(header, options.extraColumn);
    if (extraColumn == NO_COLUMN) {
      error = out.source + ":" + std::to_string(line) + ": the header has no column " +
              inQuotes(options.extraColumn) + " (columns: " + columnList(header) + ")";
      return false;
    }
  }

  const RecordColumns columns{header.size(), idColumn,    parentColumn, nameColumn,
                              weightColumn,  extraColumn, decimalComma};
  std::vector<TablePart> records;
  std::unique_ptr<NumberedIds> numbers;
  if (!readRecords(text, separator, scanner.pos(), scanner.line(), columns, parts, out, records,
                   numbers, error)) {
    return false;
  }
  std::string grouped;  // the first number read with thousands separators
  for (const TablePart& part : records) {
    if (grouped.empty()) grouped = part.grouped;
  }
  if (out.ids.empty()) {
    error = out.source + ": no records after the header";
    return false;
  }
  // The records hold all that is needed of the text.
  if (owner != nullptr) owner->release();
  std::vector<std::string> taken = {"ids from " + inQuotes(header[idColumn]),
                                    "parents from " + inQuotes(header[parentColumn])};
  if (nameColumn != NO_COLUMN) taken.push_back("names from " + inQuotes(header[nameColumn]));
  if (weightColumn != NO_COLUMN) taken.push_back("values from " + inQuotes(header[weightColumn]));
  std::vector<std::size_t> used = {idColumn, parentColumn, nameColumn, weightColumn, extraColumn};
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  used.erase(std::remove(used.begin(), used.end(), NO_COLUMN), used.end());
  noteColumnsTaken(header, taken, used.size(), nameColumn == NO_COLUMN,
                   !options.noWeight && (weightColumn == NO_COLUMN || !anyWeight(out)),
                   weightColumn, out);
  noteGroupedNumbers(grouped, out);
  return resolveTableParents(
      records, numbers.get(),
      parts.threads > 0 ? parts.threads : threadsFor(out.ids.size(), 1 << 16), out, error);
}

}  // namespace detail
}  // namespace hv
