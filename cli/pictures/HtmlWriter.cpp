#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "../TextEncoding.h"
#include "PageAssets.h"
#include "PictureWriters.h"
#include "SceneWriters.h"
#include "Sha256.h"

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

bool isLittleEndian() {
  const std::uint16_t probe = 1;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// The page is written as it is made, a piece at a time, so that a tree of
// millions of nodes never stands in memory twice.
class PageSink {
 public:
  explicit PageSink(std::ostream& out) : out_(out) { text.reserve(2 * FLUSH_AT); }
  std::string text;
  void maybeFlush() {
    if (text.size() >= FLUSH_AT) flush();
  }
  bool flush() {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
    return static_cast<bool>(out_);
  }

 private:
  static constexpr std::size_t FLUSH_AT = 1 << 20;
  std::ostream& out_;
};

// `count` values from `valueOf(i)`, each as its little-endian bytes, in
// base64: the page reads them into a typed array. Pieces of whole 3-byte
// groups keep the text one base64 text.
template <typename T, typename ValueOf>
void appendTypedArray(PageSink& sink, std::size_t count, ValueOf valueOf) {
  constexpr std::size_t PIECE = 3 * 4096;  // bytes, a multiple of 3 and of sizeof(T) * 3
  unsigned char piece[PIECE];
  std::size_t filled = 0;
  for (std::size_t i = 0; i < count; ++i) {
    T v = valueOf(i);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    for (std::size_t b = 0; b < sizeof(T); ++b) {
      // Little-endian whatever the machine: the page reads it so.
      piece[filled++] = bytes[isLittleEndian() ? b : sizeof(T) - 1 - b];
    }
    if (filled == PIECE) {
      appendBase64(sink.text, piece, filled);
      filled = 0;
      sink.maybeFlush();
    }
  }
  appendBase64(sink.text, piece, filled);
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
  const std::string title =
      options.title.empty() ? std::string("halvane") : toDisplayText(options.title);

  PageSink sink(out);
  std::string& page = sink.text;
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The page asks for nothing from anywhere, and runs only its own script and
  // style, named by their digests.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
      "'sha256-";
  page += sha256Base64(PAGE_SCRIPT);
  page += "'; style-src 'sha256-";
  page += sha256Base64(PAGE_STYLE);
  page += "'; base-uri 'none'; form-action 'none'\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  appendXmlEscaped(page, title);
  page += "</title>\n<style>";
  page += PAGE_STYLE;
  page += "</style>\n</head>\n<body>\n";
  page += PAGE_BODY_START;
  appendXmlEscaped(page, title);
  page += PAGE_BODY_END;

  // The tree for the script: names as a JSON list, parents (-1 for the root)
  // as 32-bit integers and subtree weights as doubles, both in base64. The
  // page lays out whatever subtree it shows from these alone.
  page += "<script type=\"application/json\" id=\"tree-data\">{\"size\":";
  appendNumber(page, options.size, "%.2f");
  page += ",\"root\":";
  page += std::to_string(count > 0 ? drawing.root : 0);
  page += ",\"bytes\":";
  page += drawing.weightsAreBytes ? "true" : "false";
  page += ",\"si\":";
  page += options.si ? "true" : "false";
  page += ",\"equalSurface\":";
  page += drawing.equalSurface ? "true" : "false";
  page += ",\"ringWidth\":";
  appendNumber(page, drawing.ringWidth, "%.17g");
  page += ",\"ringGap\":";
  appendNumber(page, drawing.ringGap, "%.17g");
  page += ",\"names\":[";
  for (std::size_t n = 0; n < count; ++n) {
    if (n > 0) page += ',';
    appendScriptString(page, toDisplayText(drawing.names[n]));
    sink.maybeFlush();
  }
  page += "],\"parent\":\"";
  appendTypedArray<std::int32_t>(sink, count, [&](std::size_t n) {
    std::uint32_t p = drawing.parent[n];
    return p == Drawing::NO_PARENT || p >= count ? std::int32_t{-1} : static_cast<std::int32_t>(p);
  });
  page += "\",\"weight\":\"";
  appendTypedArray<double>(sink, count, [&](std::size_t n) { return drawing.weight[n]; });
  page += '"';
  // Siblings lie in the layout's order: the graph's, which numbers its nodes
  // depth first. When those numbers are not the host's, the page gets the
  // host's nodes in the graph's order; otherwise it goes by id.
  if (!drawing.graphNodes.empty()) {
    std::vector<std::int32_t> sequence(count, -1);
    bool complete = drawing.graphNodes.size() == count;
    for (std::size_t k = 0; complete && k < count; ++k) {
      const unsigned id = drawing.graphNodes[k].id;
      complete = id < count && sequence[id] < 0;
      if (complete) sequence[id] = static_cast<std::int32_t>(k);
    }
    if (!complete) {
      error = "the graph's nodes do not match the tree's";
      return false;
    }
    page += ",\"order\":\"";
    appendTypedArray<std::int32_t>(sink, count, [&](std::size_t i) { return sequence[i]; });
    page += '"';
  }
  page += "}</script>\n<script>";
  page += PAGE_SCRIPT;
  page += "</script>\n</body>\n</html>\n";
  if (!sink.flush()) {
    error = "cannot write the HTML page";
    return false;
  }
  return true;
}

}  // namespace hv
