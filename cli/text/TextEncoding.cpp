#include "text/TextEncoding.h"

#include <cstdint>

namespace hv {

std::size_t utf8SequenceLength(std::string_view text, std::size_t i, std::uint32_t* codePoint) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    if (codePoint != nullptr) *codePoint = c;
    return 1;
  }
  std::size_t length;
  std::uint32_t lowest;
  std::uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    length = 2, lowest = 0x80, cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, lowest = 0x800, cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, lowest = 0x10000, cp = c & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (codePoint != nullptr) *codePoint = cp;
  return length;
}

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

/// Walks `bytes`, handing every well-formed sequence and every replacement
/// to `emit` as a piece of valid UTF-8.
template <typename Emit>
void forEachCharacter(std::string_view bytes, Emit emit) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t length = utf8SequenceLength(bytes, i);
    if (length == 0) {
      emit(REPLACEMENT);
      ++i;
    } else {
      emit(bytes.substr(i, length));
      i += length;
    }
  }
}

bool isControl(std::string_view c) {
  return c.size() == 1 && (static_cast<unsigned char>(c[0]) < 0x20 || c[0] == 0x7F);
}

/// The code point of one well-formed UTF-8 sequence.
std::uint32_t codePoint(std::string_view c) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(c[k]) & 0x3Fu; };
  const auto first = static_cast<unsigned char>(c[0]);
  switch (c.size()) {
    case 1:
      return first;
    case 2:
      return (first & 0x1Fu) << 6 | byte(1);
    case 3:
      return (first & 0x0Fu) << 12 | byte(1) << 6 | byte(2);
    default:
      return (first & 0x07u) << 18 | byte(1) << 12 | byte(2) << 6 | byte(3);
  }
}

/// Whether a character is no text to show: a noncharacter (U+FDD0-U+FDEF and
/// the last two code points of every plane, U+FFFE and U+FFFF among them,
/// which XML forbids) or a C1 control (U+0080-U+009F).
bool isNoText(std::uint32_t cp) {
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFEu) == 0xFFFEu || (cp >= 0x80 && cp <= 0x9F);
}

}  // namespace

std::string toDisplayText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  forEachCharacter(bytes, [&](std::string_view c) {
    if (isControl(c)) return;
    if (c.size() > 1 && isNoText(codePoint(c))) {
      out += REPLACEMENT;
    } else {
      out += c;
    }
  });
  return out;
}

void appendXmlEscaped(std::string& out, std::string_view text) {
  // Whatever the text holds, what is appended is well-formed XML: bytes that
  // are not UTF-8, controls other than tab, line feed and carriage return,
  // and noncharacters become U+FFFD.
  forEachCharacter(text, [&](std::string_view piece) {
    if (piece.size() > 1) {
      if (isNoText(codePoint(piece))) {
        out += REPLACEMENT;
      } else {
        out += piece;
      }
      return;
    }
    const char c = piece[0];
    if (isControl(piece) && c != '\t' && c != '\n' && c != '\r') {
      out += REPLACEMENT;
      return;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  });
}

void appendJsonString(std::string& out, std::string_view bytes) {
  static const char HEX[] = "0123456789abcdef";
  out += '"';
  forEachCharacter(bytes, [&](std::string_view c) {
    if (c.size() > 1) {
      out += c;
      return;
    }
    unsigned char b = static_cast<unsigned char>(c[0]);
    switch (b) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += HEX[b >> 4];
          out += HEX[b & 0xF];
        } else {
          out += static_cast<char>(b);
        }
    }
  });
  out += '"';
}

void appendTsvField(std::string& out, std::string_view bytes) {
  forEachCharacter(bytes, [&](std::string_view c) {
    if (c.size() > 1) {
      out += c;
      return;
    }
    switch (c[0]) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  });
}

}  // namespace hv
