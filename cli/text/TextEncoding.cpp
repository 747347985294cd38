#include "text/TextEncoding.h"

#include <cstdint>
#include <cstring>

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

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

/// Walks `bytes`, handing every well-formed sequence and every replacement
/// to `emit` as a piece of valid UTF-8 with its code point.
template <typename Emit>
void forEachCharacter(std::string_view bytes, Emit emit) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint32_t cp = 0;
    std::size_t length = utf8SequenceLength(bytes, i, &cp);
    if (length == 0) {
      emit(REPLACEMENT, 0xFFFDu);
      ++i;
    } else {
      emit(bytes.substr(i, length), cp);
      i += length;
    }
  }
}

bool isControl(std::uint32_t cp) {
  return cp < 0x20 || cp == 0x7F;
}

/// Whether a character is no text to show: a noncharacter (U+FDD0-U+FDEF and
/// the last two code points of every plane, U+FFFE and U+FFFF among them,
/// which XML forbids) or a C1 control (U+0080-U+009F).
bool isNoText(std::uint32_t cp) {
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFEu) == 0xFFFEu || (cp >= 0x80 && cp <= 0x9F);
}

/// plainCsvText of `length` bytes at `text`, a byte at a time.
bool plainCsvBytes(const char* text, std::size_t length) {
  bool plain = true;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    plain = plain && ((u >= 0x20 && u < 0x7F) || c == '\t') && !needsCsvQuotes(c);
  }
  return plain;
}

/// Flags among eight bytes whether any is at or above 0x7F, below 0x20, a
/// comma or a quote (which takes in line breaks and tabs too): 0 when none
/// is. Each test tells only whether some byte meets it, which is all that
/// is asked.
inline __attribute__((always_inline)) std::uint64_t csvWordFlags(std::uint64_t x) {
  constexpr std::uint64_t ONES = 0x0101010101010101u, HIGH = 0x8080808080808080u;
  auto zeroByte = [](std::uint64_t v) { return (v - ONES) & ~v & HIGH; };
  const std::uint64_t below = (x - ONES * 0x20) & ~x & HIGH;
  return (x & HIGH) | below | zeroByte(x ^ (ONES * 0x7F)) | zeroByte(x ^ (ONES * ',')) |
         zeroByte(x ^ (ONES * '"'));
}

/// Whether a name is ASCII without a control character (but tab) or a
/// character that makes a CSV field quoted: most names, taken as they are.
/// Eight bytes at a time, the last word read where it ends (over bytes seen
/// already) and a short name read in pieces that overlap; when a word may
/// hold another byte (a tab among them) the name is judged a byte at a time.
bool plainCsvText(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t size = bytes.size();
  auto load = [p](std::size_t at, auto& word) { std::memcpy(&word, p + at, sizeof word); };
  std::uint64_t word, flags = 0;
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) {
      load(at, word);
      flags |= csvWordFlags(word);
    }
    load(size - 8, word);
  } else if (size >= 4) {
    std::uint32_t first, last;
    load(0, first);
    load(size - 4, last);
    word = std::uint64_t(last) << 32 | first;
  } else if (size > 0) {
    // The rest of the word a plain letter.
    word = 0x6161616161000000u | std::uint64_t(static_cast<unsigned char>(p[size - 1])) << 16 |
           std::uint64_t(static_cast<unsigned char>(p[size / 2])) << 8 |
           static_cast<unsigned char>(p[0]);
  } else {
    return true;
  }
  flags |= csvWordFlags(word);
  return flags == 0 || plainCsvBytes(p, size);
}

/// Whether a control character is one that the CSV and TSV outputs write
/// as U+FFFD: any but tab, line feed and carriage return, which each format
/// carries in its own way.
bool isReplacedControl(std::uint32_t cp) {
  return isControl(cp) && cp != '\t' && cp != '\n' && cp != '\r';
}

}  // namespace

std::string toDisplayText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  forEachCharacter(bytes, [&](std::string_view c, std::uint32_t cp) {
    if (isControl(cp)) return;
    if (isNoText(cp)) {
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
  forEachCharacter(text, [&](std::string_view piece, std::uint32_t cp) {
    if (piece.size() > 1) {
      if (isNoText(cp)) {
        out += REPLACEMENT;
      } else {
        out += piece;
      }
      return;
    }
    const char c = piece[0];
    if (isControl(cp) && c != '\t' && c != '\n' && c != '\r') {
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
  forEachCharacter(bytes, [&](std::string_view c, std::uint32_t) {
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
  forEachCharacter(bytes, [&](std::string_view c, std::uint32_t cp) {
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
        if (isControl(cp)) {
          out += REPLACEMENT;
        } else {
          out += c;
        }
    }
  });
}

bool appendCsvText(std::string& out, std::string_view bytes) {
  if (plainCsvText(bytes)) {
    out += bytes;
    return false;
  }
  bool special = false;
  forEachCharacter(bytes, [&](std::string_view c, std::uint32_t cp) {
    if (isReplacedControl(cp)) {
      out += REPLACEMENT;
      return;
    }
    if (cp == '"') out += '"';
    out += c;
    special = special || (c.size() == 1 && needsCsvQuotes(c[0]));
  });
  return special;
}

std::string_view csvField(std::string_view bytes, std::string& scratch) {
  if (plainCsvText(bytes)) return bytes;
  scratch.assign(1, '"');
  if (!appendCsvText(scratch, bytes)) return std::string_view(scratch).substr(1);
  scratch += '"';
  return scratch;
}

}  // namespace hv
