// Lays out a small tree whose names are the fuzzed bytes and writes it as SVG,
// HTML, JSON, TSV and CSV. The SVG must parse as XML, the HTML must hold only
// characters that markup may carry, the JSON must parse with one node per
// node, the TSV must have one line per node, and the CSV must read back as
// one record of thirteen fields per node, with each name and path whole.
//
// Input: the first byte picks the shape (bit 0: a chain instead of a star)
// and the picture size; the rest, split at line feeds, gives the names (the
// first is the root's).

#include <libxml/parser.h>
#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "draw/PictureWriters.h"
#include "layout/LayoutRun.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"
#include "text/TextEncoding.h"
#include "write/DataWriters.h"

namespace {

constexpr std::size_t MAX_NODES = 48;

void require(bool condition) {
  if (!condition) std::abort();
}

/// The code point of the `length` bytes at text[i], whose lead byte says
/// that length (0: it is no lead byte); false when they run past the end or
/// a continuation byte is not one.
bool decodeAt(std::string_view text, std::size_t i, std::size_t length, std::uint32_t& cp) {
  if (length == 0 || i + length > text.size()) return false;
  const auto c = static_cast<unsigned char>(text[i]);
  cp = length == 1 ? c : c & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = cp << 6 | (b & 0x3Fu);
  }
  return true;
}

/// Whether `text` is UTF-8 holding only characters XML 1.0 allows, and no
/// noncharacter.
bool onlyXmlCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80             ? 1
                               : (c & 0xE0) == 0xC0 ? 2
                               : (c & 0xF0) == 0xE0 ? 3
                               : (c & 0xF8) == 0xF0 ? 4
                                                    : 0;
    std::uint32_t cp = 0;
    if (!decodeAt(text, i, length, cp)) return false;
    if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0xD800 && cp <= 0xDFFF) ||
        (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE || cp > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

/// The length of the well-formed UTF-8 character at text[i] (no overlong
/// form, surrogate or code point beyond U+10FFFF), or 0 when there is none.
std::size_t wellFormedLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  const std::size_t length = c < 0x80   ? 1
                             : c < 0xC2 ? 0
                             : c < 0xE0 ? 2
                             : c < 0xF0 ? 3
                             : c < 0xF5 ? 4
                                        : 0;
  std::uint32_t cp = 0;
  if (!decodeAt(text, i, length, cp)) return 0;
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return length;
}

/// Whether a byte is a control that the CSV and TSV outputs never carry:
/// any but tab, line feed and carriage return.
bool replacedControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

/// A name as the CSV output shows it (unquoted): U+FFFD for each byte that
/// is no well-formed character and for each control replaced.
std::string csvShown(std::string_view name) {
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = wellFormedLength(name, i);
    if (length == 0 || (length == 1 && replacedControl(static_cast<unsigned char>(name[i])))) {
      shown += "\xEF\xBF\xBD";
      ++i;
    } else {
      shown.append(name.substr(i, length));
      i += length;
    }
  }
  return shown;
}

bool holdsReplacedControl(std::string_view text) {
  for (char c : text) {
    if (replacedControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

/// The records of a CSV text as RFC 4180 reads them; false when it is not
/// CSV (a quote inside an unquoted field, an unclosed quote, no final line
/// break).
bool csvRecords(const std::string& text, std::vector<std::vector<std::string>>& records) {
  std::vector<std::string> record(1);
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        record.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        record.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      if (wasQuoted || !record.back().empty()) return false;
      quoted = wasQuoted = true;
    } else if (c == ',') {
      record.emplace_back();
      wasQuoted = false;
    } else if (c == '\n') {
      records.push_back(record);
      record.assign(1, std::string());
      wasQuoted = false;
    } else {
      if (wasQuoted) return false;
      record.back() += c;
    }
  }
  return !quoted && record.size() == 1 && record[0].empty() && !wasQuoted;
}

const std::string& pluginPath() {
  static const std::string path = [] {
    std::string error;
    std::string p = hv::loadLayoutPlugin({VELMORA_PLUGIN_DIR}, error);
    require(!p.empty());
    return p;
  }();
  return path;
}

void silence(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  hv::TreeData tree;
  while (tree.size() < MAX_NODES) {
    const std::size_t end = rest.find('\n');
    const std::uint32_t k = static_cast<std::uint32_t>(tree.size());
    tree.parent.push_back(k == 0 ? hv::TreeData::NO_PARENT : (choice & 1) ? k - 1 : 0);
    tree.names.emplace_back(rest.substr(0, end));
    tree.weights.push_back(1.0 + k % 3);
    tree.lines.push_back(k + 1);
    tree.ids.emplace_back(std::to_string(k));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const std::size_t n = tree.size();

  hv::LaidOutTree out;
  std::string refusal, error;
  require(hv::runLayout(hv::unshapedTree(tree, false), hv::LayoutSettings{}, pluginPath(), out,
                        refusal, error));
  hv::Drawing& drawing = out.drawing;
  const double size_px = (choice & 2) ? 200 : 1200;

  {
    hv::SvgOptions options;
    options.size = size_px;
    options.title = tree.names[0];
    hv::SvgSummary summary;
    std::ostringstream svg;
    require(hv::writeSvg(drawing, options, svg, summary, error));
    const std::string text = svg.str();
    require(onlyXmlCharacters(text));
    xmlSetGenericErrorFunc(nullptr, silence);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "fuzz.svg", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    require(doc != nullptr);
    xmlFreeDoc(doc);
  }
  {
    std::ostringstream json;
    require(hv::writeJson(drawing, json, error));
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    const std::string text = json.str();
    require(parser.parse(text).get(doc) == simdjson::SUCCESS);
    simdjson::dom::array nodes;
    require(doc["nodes"].get(nodes) == simdjson::SUCCESS && nodes.size() == n);
  }
  {
    std::ostringstream tsv;
    require(hv::writeTsv(drawing, tsv, error));
    const std::string text = tsv.str();
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    require(lines == n + 1);
    require(!holdsReplacedControl(text));
  }
  {
    std::ostringstream csv;
    require(hv::writeCsv(drawing, csv, error));
    std::vector<std::vector<std::string>> records;
    require(csvRecords(csv.str(), records) && records.size() == n + 1);
    require(!holdsReplacedControl(csv.str()));
    auto shown = [](const std::string& name) { return csvShown(name); };
    std::string path;
    for (std::size_t k = 0; k < n; ++k) {
      const std::vector<std::string>& record = records[k + 1];
      require(record.size() == 13 && record[0] == std::to_string(k));
      require(record[2] == shown(drawing.names[k]));
      // A chain's path grows by a name a level; a star's is the root's and one.
      const std::string above = k == 0         ? ""
                                : (choice & 1) ? path + "/"
                                               : shown(drawing.names[0]) + "/";
      path = above + record[2];
      require(record[10] == path);
    }
  }
  {
    hv::PictureOptions options;
    options.size = size_px;
    options.title = tree.names[0];
    std::ostringstream html;
    require(hv::writeHtml(drawing, options, html, error));
    require(onlyXmlCharacters(html.str()));
  }
  return 0;
}
