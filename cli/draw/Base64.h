#ifndef HALVANE_CLI_DRAW_BASE64_H
#define HALVANE_CLI_DRAW_BASE64_H

#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

/// `bytes` in standard base64 with padding. O(bytes).
std::string base64(std::string_view bytes);

/// Appends `bytes` in standard base64 to `out`; `count` a multiple of 3 except
/// for the last piece of a longer text, so that pieces encoded one after the
/// other read as one text. O(count).
void appendBase64(std::string& out, const unsigned char* bytes, std::size_t count);

}  // namespace hv

#endif  // HALVANE_CLI_DRAW_BASE64_H
