#include "command/Messages.h"

#include <algorithm>
#include <cstdint>

#include "text/TextEncoding.h"

namespace hv {

namespace {

/// The length of the well-formed UTF-8 sequence at `text[i]` that is no
/// control character, or 0 when the byte there is to be escaped.
std::size_t printableLength(std::string_view text, std::size_t i) {
  std::uint32_t cp = 0;
  const std::size_t length = utf8SequenceLength(text, i, &cp);
  if (length == 0 || cp < 0x20 || cp == 0x7F) return 0;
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
