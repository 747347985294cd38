#ifndef HALVANE_CLI_TEXTENCODING_H
#define HALVANE_CLI_TEXTENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

/// The length of the well-formed UTF-8 sequence at `text[i]` (\pre i <
/// text.size()), or 0 when the byte there does not start one: stray
/// continuation bytes, truncated or overlong sequences, surrogates and code
/// points beyond U+10FFFF. Its code point goes to `codePoint` when given.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i,
                               std::uint32_t* codePoint = nullptr);

/// `bytes` as valid UTF-8: every byte that does not start a well-formed
/// sequence (stray continuation bytes, truncated or overlong sequences,
/// surrogates, code points beyond U+10FFFF) becomes U+FFFD, so do the
/// noncharacters (U+FDD0-U+FDEF, U+nFFFE, U+nFFFF) and the C1 controls
/// (U+0080-U+009F), and the control characters U+0000-U+001F and U+007F are
/// dropped: the result is valid text for XML, HTML, PDF and any font. O(bytes).
std::string toDisplayText(std::string_view bytes);

/// Appends `text` to `out` as XML character data or attribute text: & < > "
/// and ' become entities, and whatever XML 1.0 forbids (invalid UTF-8,
/// controls other than tab, line feed and carriage return, noncharacters)
/// becomes U+FFFD, so that the result is well-formed whatever it was given.
/// O(bytes).
void appendXmlEscaped(std::string& out, std::string_view text);

/// Appends `bytes` to `out` as a JSON string with its quotes. Invalid UTF-8
/// becomes U+FFFD; quotes, backslashes and control characters are escaped.
/// O(bytes).
void appendJsonString(std::string& out, std::string_view bytes);

/// Appends `bytes` to `out` as one field of a tab-separated line: tab, line
/// feed, carriage return and backslash become \t, \n, \r and \\, and invalid
/// UTF-8 becomes U+FFFD. O(bytes).
void appendTsvField(std::string& out, std::string_view bytes);

}  // namespace hv

#endif  // HALVANE_CLI_TEXTENCODING_H
