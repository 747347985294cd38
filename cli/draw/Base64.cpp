/*
 * Encodes bytes as base64 text, three bytes to four characters, appending to a string so that a
 * long text can be built in pieces.
 */
#include "draw/Base64.h"

#include <cstdint>

namespace hv {

void appendBase64(std::string& out, const unsigned char* bytes, std::size_t count) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16 |
                      static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    // v holds 24 bits, so the top six need no mask.
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += ALPHABET[v & 63];
  }
  // One byte left gives two characters and "==", two give three and "=": "M" becomes "TQ==".
  if (i < count) {
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (i + 1 < count) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += i + 1 < count ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
}

std::string base64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes reserve 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  appendBase64(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

}  // namespace hv
