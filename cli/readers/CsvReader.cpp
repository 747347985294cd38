// Tables of id/parent records: comma-separated (quoting as in RFC 4180) or
// tab-separated with the same quoting.

#include <algorithm>
#include <cmath>
#include <limits>

#include "ReaderSupport.h"

namespace hv {
namespace detail {
namespace {

// Turns a table with a header into nodes, one per record, in a single pass. readTable pulls
// records from RecordScanner, which keeps its position and line count between calls; the header
// comes first and fixes the column indexes used for the later rows. Parents are kept as text while
// rows come in, because a row may name a parent further down, and are resolved after the last one.
// Scanner errors start at ":line", and readTable puts the source name in front.
constexpr std::size_t NO_COLUMN = static_cast<std::size_t>(-1);

/// Splits a table into records, one at a time, counting lines.
class RecordScanner {
 public:
  RecordScanner(std::string_view text, char separator) : text_(text), separator_(separator) {}

  /// Reads the next record that is not an empty line into `fields`.
  /// Returns false at the end of the text or on an error (then `error` is set).
  bool next(std::vector<std::string>& fields, std::uint32_t& line, std::string& error) {
    skipEmptyLines();
    if (pos_ >= text_.size()) return false;
    fields.clear();
    // Taken before the fields are read, so a record with line breaks inside quotes is reported by
    // its first line.
    line = line_;
    for (;;) {
      fields.emplace_back();
      std::string& field = fields.back();
      // A quote opens a quoted field only as its first character; in a"b, or after a leading
      // blank, it is plain text.
      if (pos_ < text_.size() && text_[pos_] == '"') {
        if (!readQuoted(field, error)) return false;
      } else {
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != separator_ && !atLineEnd()) ++pos_;
        field.assign(text_.substr(start, pos_ - start));
      }
      if (pos_ < text_.size() && text_[pos_] == separator_) {
        ++pos_;
        // Going round again after a separator yields the empty last field: a text ending in "a,"
        // gives "a" and "".
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
      if (pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
        ++line_;
      }
      return true;
    }
  }

 private:
  bool atLineEnd() const {
    char c = text_[pos_];
    // pos_ must be inside the text when this is called. A '\r' followed by neither '\n' nor the
    // end of the text is ordinary data.
    return c == '\n' || (c == '\r' && (pos_ + 1 == text_.size() || text_[pos_ + 1] == '\n'));
  }

  void skipEmptyLines() {
    while (pos_ < text_.size() && atLineEnd()) {
      if (text_[pos_] == '\r') ++pos_;
      ++pos_;
      ++line_;
    }
  }

  bool readQuoted(std::string& field, std::string& error) {
    const std::uint32_t opened = line_;
    ++pos_;
    for (;;) {
      std::size_t close = text_.find('"', pos_);
      if (close == std::string_view::npos) {
        error = ":" + std::to_string(opened) + ": a quoted field is never closed";
        return false;
      }
      for (std::size_t i = pos_; i < close; ++i)
        if (text_[i] == '\n') ++line_;
      field.append(text_.substr(pos_, close - pos_));
      pos_ = close + 1;
      // Two quotes in a row stand for one, so "a""b" gives a"b; a single quote closes the field.
      if (pos_ < text_.size() && text_[pos_] == '"') {
        field += '"';
        ++pos_;
        continue;
      }
      break;
    }
    if (pos_ < text_.size() && text_[pos_] != separator_ && !atLineEnd()) {
      error = ":" + std::to_string(line_) + ": unexpected " + inQuotes(text_.substr(pos_, 1)) +
              " after a closing quote";
      return false;
    }
    return true;
  }

  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
};

// Compares byte for byte; of several equal headings the first is taken.
std::size_t findColumn(const std::vector<std::string>& header, std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  return NO_COLUMN;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

std::string columnList(const std::vector<std::string>& header) {
  std::string list;
  for (const auto& name : header) list += (list.empty() ? "" : ", ") + inQuotes(name);
  return list;
}

}  // namespace

bool readTable(std::string_view text, char separator, const ReadOptions& options, TreeData& out,
               std::string& error, std::string* owner) {
  RecordScanner scanner(withoutBom(text), separator);
  std::vector<std::string> header;
  std::uint32_t line = 0;
  if (!scanner.next(header, line, error)) {
    // next returns false both at the end of the text and on a malformed record. Only `error` tells
    // them apart, so it must be empty when readTable is called.
    error = out.source + (error.empty() ? ": empty input" : error);
    return false;
  }
  for (auto& name : header) name = trimmed(name);
  const std::size_t idColumn = findColumn(header, "id");
  const std::size_t parentColumn = findColumn(header, "parent");
  const std::size_t nameColumn = findColumn(header, "name");
  std::size_t weightColumn = NO_COLUMN;
  if (!options.noWeight) {
    weightColumn = findColumn(header, options.weightKey);
    // Without an explicit key a table may lack both columns; weightColumn then stays NO_COLUMN and
    // the weights are NaN, with no error.
    if (weightColumn == NO_COLUMN && !options.weightKeyGiven)
      weightColumn = findColumn(header, "size");
    if (weightColumn == NO_COLUMN && options.weightKeyGiven) {
      error = out.source + ":" + std::to_string(line) + ": no column " +
              inQuotes(options.weightKey) + " for the weights (columns: " + columnList(header) +
              ")";
      return false;
    }
  }
  for (auto [column, name] : {std::pair{idColumn, "id"}, std::pair{parentColumn, "parent"}}) {
    if (column == NO_COLUMN) {
      error = out.source + ":" + std::to_string(line) + ": the header has no column " +
              inQuotes(name) + " (columns: " + columnList(header) + ")";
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

  std::vector<std::string> fields;
  std::vector<std::string> parentIds;
  // Room for a record per line at once: a big table would otherwise regrow
  // each list several times, and the copies of all of them at the same
  // moment would double the memory the reader needs.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  for (auto* list : {&out.names, &out.ids, &parentIds}) list->reserve(lines);
  out.parent.reserve(lines);
  out.weights.reserve(lines);
  out.lines.reserve(lines);
  while (scanner.next(fields, line, error)) {
    const std::string place = out.source + ":" + std::to_string(line);
    // Equal lengths also keep the column indexes, which were found in the header, within the row.
    if (fields.size() != header.size()) {
      error = place + ": " + std::to_string(fields.size()) + " fields where the header has " +
              std::to_string(header.size());
      return false;
    }
    if (fields[idColumn].empty()) {
      error = place + ": empty id";
      return false;
    }
    double weight = std::numeric_limits<double>::quiet_NaN();
    std::string why;
    if (weightColumn != NO_COLUMN && !parseWeight(fields[weightColumn], weight, why)) {
      error = place + ": node " + inQuotes(fields[idColumn]) + ": weight " +
              inQuotes(fields[weightColumn]) + " " + why;
      return false;
    }
    // Keeps every node index below NO_PARENT, which as a parent means "none".
    if (out.size() == TreeData::NO_PARENT - 1) {
      error = place + ": too many records";
      return false;
    }
    // Copied, and before the moves below: the extra column may be the id, name or parent column
    // itself, whose text is moved away there.
    if (extraColumn != NO_COLUMN) out.column.push_back(fields[extraColumn]);
    std::string name = nameColumn != NO_COLUMN && !fields[nameColumn].empty()
                           ? std::move(fields[nameColumn])
                           : fields[idColumn];
    // The real parent is not known yet, so NO_PARENT holds its place. Adding to ids and parentIds
    // in the same round keeps entry k of both lists with node k.
    addNode(out, TreeData::NO_PARENT, std::move(name), weight, line);
    out.ids.push_back(std::move(fields[idColumn]));
    parentIds.push_back(std::move(fields[parentColumn]));
  }
  if (!error.empty()) {
    error = out.source + error;
    return false;
  }
  if (out.size() == 0) {
    error = out.source + ": no records after the header";
    return false;
  }
  // The records hold all that is needed of the text.
  if (owner != nullptr) std::string().swap(*owner);
  // If `owner` held the text, the views into it are dangling by now, so from here on only `out`
  // and parentIds may be used.
  return resolveParents(out, parentIds, RecordPlace::Line, error);
}

}  // namespace detail
}  // namespace hv
