#ifndef HALVANE_CLI_MESSAGES_H
#define HALVANE_CLI_MESSAGES_H

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace hv {

/// The longest message the command prints, in bytes, before "...".
constexpr std::size_t MESSAGE_LIMIT = 400;

/// `text` as one printable line of at most `limit` bytes: every byte that is
/// not part of well-formed UTF-8, and every control character (line breaks and
/// tabs among them), is written as \xNN; a longer text is cut at a character
/// boundary and ends in "...". O(bytes).
std::string messageLine(std::string_view text, std::size_t limit = MESSAGE_LIMIT);

/// Writes "halvane: " and messageLine(text) as one line on `err`.
void printMessage(std::ostream& err, std::string_view text);

}  // namespace hv

#endif  // HALVANE_CLI_MESSAGES_H
