#ifndef HALVANE_CLI_TEXTENCODING_H
#define HALVANE_CLI_TEXTENCODING_H

// Text as the command reads and writes it: the one UTF-8 decoder that every
// reader and writer uses, and the escapes of every output format (XML, JSON,
// TSV and CSV), each of which carries any bytes it is given as valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

// Decoding.

/// The length of the well-formed UTF-8 sequence at `text[i]` (\pre i <
/// text.size()), or 0 when the byte there does not start one: stray
/// continuation bytes, truncated or overlong sequences, surrogates and code
/// points beyond U+10FFFF. Its code point goes to `codePoint` when given.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i,
                               std::uint32_t* codePoint = nullptr);

/// Whether `text` is well-formed UTF-8 throughout. O(bytes).
bool isValidUtf8(std::string_view text);

/// `bytes` as valid UTF-8: every byte that does not start a well-formed
/// sequence (stray continuation bytes, truncated or overlong sequences,
/// surrogates, code points beyond U+10FFFF) becomes U+FFFD, so do the
/// noncharacters (U+FDD0-U+FDEF, U+nFFFE, U+nFFFF) and the C1 controls
/// (U+0080-U+009F), and the control characters U+0000-U+001F and U+007F are
/// dropped: the result is valid text for XML, HTML, PDF and any font. O(bytes).
std::string toDisplayText(std::string_view bytes);

// Escaping, one function per output format.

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
/// feed, carriage return and backslash become \t, \n, \r and \\; the other
/// control characters (U+0000-U+001F, U+007F) and invalid UTF-8 become
/// U+FFFD. O(bytes).
void appendTsvField(std::string& out, std::string_view bytes);

/// Whether a character makes the CSV field that holds it quoted: a comma, a
/// quote or a line break.
constexpr bool needsCsvQuotes(char c) {
  return c == ',' || c == '"' || c == '\r' || c == '\n';
}

/// Appends `bytes` to `out` as the text of a CSV field, without the quotes
/// around it: its characters with every quote doubled (tabs and line breaks
/// too, which quoting keeps), U+FFFD for invalid UTF-8 and for the other
/// control characters (U+0000-U+001F, U+007F). True when it holds a
/// character that makes its field quoted. O(bytes).
bool appendCsvText(std::string& out, std::string_view bytes);

/// `bytes` as one CSV field, quoted when it needs to be: `bytes` themselves
/// when they need neither quotes nor mending (most names), else the field
/// built in `scratch`. O(bytes).
std::string_view csvField(std::string_view bytes, std::string& scratch);

}  // namespace hv

#endif  // HALVANE_CLI_TEXTENCODING_H
