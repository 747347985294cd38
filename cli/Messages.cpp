#include "Messages.h"

#include <algorithm>
#include <cstdint>

namespace hv {

namespace {

/// The length of the well-formed UTF-8 sequence at `text[i]` that is no
/// control character, or 0 when the byte there is to be escaped.
std::size_t printableLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : 0;
  std::size_t length;
  std::uint32_t lowest, cp;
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
  if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 controls move terminals about too
  return length;
}

}  // namespace

std::string messageLine(std::string_view text, std::size_t limit) {
  static const char HEX[] = "0123456789ABCDEF";
  constexpr std::string_view CUT = "...";
  std::string out;
  out.reserve(std::min(text.size(), limit) + 8);
  // The end of the last whole piece after which "..." still fits.
  std::size_t cutAt = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (out.size() + CUT.size() <= limit) cutAt = out.size();
    const std::size_t length = printableLength(text, i);
    if (length == 0) {
      const auto c = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
    if (out.size() > limit) {
      out.resize(cutAt);
      out += CUT;
      return out;
    }
  }
  return out;
}

void printMessage(std::ostream& err, std::string_view text) {
  err << "halvane: " << messageLine(text) << '\n';
}

}  // namespace hv
