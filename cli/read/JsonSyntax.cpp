// Finds where a JSON text first breaks the grammar, for a message with a line
// and a column; the parser itself only says what went wrong.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "read/ReaderSupport.h"

namespace hv {
namespace detail {
namespace {

// Walks the text once, left to right, without building any values, and turns the first fault into
// a byte offset plus a message. `scan` drives a state machine and keeps its own stack of open
// brackets, so nesting costs heap rather than call depth. It hands strings and scalars to helpers
// that move the shared `pos_` past what they accept. `findJsonFault` at the end runs one scan and
// converts the offset to a line and column. A scanner serves for a single pass, since `pos_` is
// never rewound to the beginning.
class SyntaxScanner {
 public:
  explicit SyntaxScanner(std::string_view text) : text_(text) {}

  /// Runs to the first fault; false with `what` set there, true if none.
  bool scan(std::string& what, std::size_t& at) {
    // FIRST_KEY and FIRST_VALUE differ from KEY and VALUE in also accepting the closing bracket.
    // That lets `{}` and `[]` through while `[1,]` fails: the comma leads to VALUE, where ']' is
    // no value.
    enum Expect { VALUE, FIRST_KEY, KEY, COLON, FIRST_VALUE, NEXT, END } expect = VALUE;
    std::vector<char> open;  // '{' or '[' for each container not yet closed
    for (;;) {
      skipBlanks();
      // Marks the start of the token, which is where most faults are reported; only `string` moves
      // it further in.
      at = pos_;
      // With no container open and END not reached, no value has been seen at all, as with an
      // empty text.
      if (pos_ >= text_.size()) {
        if (expect == END) return true;
        what = open.empty() ? "the text ends before a value"
                            : std::string("the text ends inside ") +
                                  (open.back() == '{' ? "an object" : "a list");
        return false;
      }
      const char c = text_[pos_];
      switch (expect) {
        case END:
          what = "unexpected " + inQuotes(text_.substr(pos_, 1)) + " after the end of the data";
          return false;
        case FIRST_KEY:
        case KEY:
          if (c == '}' && expect == FIRST_KEY) {
            ++pos_;
            open.pop_back();
            expect = open.empty() ? END : NEXT;
            break;
          }
          if (c != '"') {
            what = expect == FIRST_KEY ? "expected a key in quotes or '}'"
                                       : "expected a key in quotes";
            return false;
          }
          if (!string(what, at)) return false;
          expect = COLON;
          break;
        case COLON:
          if (c != ':') {
            what = "expected ':' after the key";
            return false;
          }
          ++pos_;
          expect = VALUE;
          break;
        case FIRST_VALUE:
          if (c == ']') {
            ++pos_;
            open.pop_back();
            expect = open.empty() ? END : NEXT;
            break;
          }
          [[fallthrough]];
        case VALUE:
          if (c == '{' || c == '[') {
            open.push_back(c);
            ++pos_;
            expect = c == '{' ? FIRST_KEY : FIRST_VALUE;
            break;
          }
          if (!scalar(what, at)) return false;
          expect = open.empty() ? END : NEXT;
          break;
        case NEXT: {
          // NEXT is set only while a container is open, so `back()` has an element to read here.
          const char close = open.back() == '{' ? '}' : ']';
          if (c == ',') {
            ++pos_;
            expect = open.back() == '{' ? KEY : VALUE;
          } else if (c == close) {
            ++pos_;
            open.pop_back();
            expect = open.empty() ? END : NEXT;
          } else {
            what = std::string("expected ',' or '") + close + "'";
            return false;
          }
          break;
        }
      }
    }
  }

 private:
  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  bool string(std::string& what, std::size_t& at) {
    const std::size_t start = pos_++;
    while (pos_ < text_.size()) {
      // Unsigned, because where plain char is signed a byte from 0x80 up would be negative and
      // pass for a control character below.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      // This includes the newline, so a string left open at the end of its line is reported there
      // and not at its opening quote.
      if (c < 0x20) {
        at = pos_;
        what = "a control character inside a string";
        return false;
      }
      if (c == '\\') {
        // An escape fault points at its backslash. If the text ends right after it, the break
        // leads to the unclosed-string message instead.
        at = pos_;
        if (pos_ + 1 >= text_.size()) break;
        const char e = text_[pos_ + 1];
        if (e == 'u') {
          unsigned unit = 0;
          if (!hexUnit(pos_, unit)) {
            what = "a \\u escape needs four hex digits";
            return false;
          }
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            what = "a \\u escape of a lone low surrogate";
            return false;
          }
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs a low one right after it.
            unsigned low = 0;
            if (pos_ + 7 >= text_.size() || text_[pos_ + 6] != '\\' || text_[pos_ + 7] != 'u' ||
                !hexUnit(pos_ + 6, low) || low < 0xDC00 || low > 0xDFFF) {
              what = "a \\u escape of a lone high surrogate";
              return false;
            }
            pos_ += 6;
          }
          pos_ += 6;
          continue;
        }
        if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          what = "unknown escape " + inQuotes(text_.substr(pos_, 2));
          return false;
        }
        pos_ += 2;
        continue;
      }
      if (c >= 0x80) {
        const std::size_t length = utf8Length(text_, pos_);
        if (length == 0) {
          at = pos_;
          what = "invalid UTF-8 (the byte " + inQuotes(text_.substr(pos_, 1)) + ")";
          return false;
        }
        pos_ += length;
        continue;
      }
      ++pos_;
    }
    // An earlier escape may have moved `at`, so it goes back to the opening quote.
    at = start;
    what = "a string is never closed";
    return false;
  }

  /// The four hex digits of the \\u escape at `at`.
  bool hexUnit(std::size_t at, unsigned& unit) const {
    unit = 0;
    // Starts at 2 to pass over the backslash and the 'u'. For 00e9 the unit grows 0, 0, 14, 233.
    for (std::size_t i = 2; i < 6; ++i) {
      if (at + i >= text_.size() || !isHex(text_[at + i])) return false;
      const char h = text_[at + i];
      unit = unit * 16 + static_cast<unsigned>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    return true;
  }

  bool scalar(std::string& what, std::size_t& at) {
    const char c = text_[pos_];
    if (c == '"') return string(what, at);
    // Only the prefix is compared: `trueish` passes as `true`, and the next round of `scan` faults
    // at the 'i'.
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    }
    if (c == '-' || isDigit(c)) return number(what);
    what = "unexpected " + inQuotes(text_.substr(pos_, 1)) + " where a value should be";
    return false;
  }

  bool number(std::string& what) {
    auto digits = [&] {
      std::size_t start = pos_;
      while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
      return pos_ > start;
    };
    // Set in advance for the plain `return false` exits below, and cleared on success.
    what = "malformed number";
    const std::size_t start = pos_;
    bool integer = true;
    if (text_[pos_] == '-') ++pos_;
    // A leading zero stands alone: in `012` the number ends after the 0, and `scan` then faults at
    // the 1.
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      return false;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      integer = false;
      if (!digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      integer = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    // The grammar holds; the parser also wants the value to fit.
    const std::string_view number = text_.substr(start, pos_ - start);
    if (integer) {
      const bool negative = number.front() == '-';
      std::uint64_t magnitude = 0;
      const auto digitsOnly = number.substr(negative ? 1 : 0);
      auto [end, ec] =
          std::from_chars(digitsOnly.data(), digitsOnly.data() + digitsOnly.size(), magnitude);
      (void)end;
      // The limits are lopsided: positive integers may reach 18446744073709551615, negative ones
      // go down to -9223372036854775808, whose magnitude is exactly 2^63.
      if (ec != std::errc() || (negative && magnitude > (std::uint64_t(1) << 63))) {
        pos_ = start;
        what = "the integer " + inQuotes(number) + " does not fit in 64 bits";
        return false;
      }
    } else if (!std::isfinite(std::strtod(std::string(number).c_str(), nullptr))) {
      // Overflow makes strtod return infinity, so `1e400` ends up here; `1e-400` underflows to
      // something finite and passes.
      pos_ = start;
      what = "the number " + inQuotes(number) + " is too large";
      return false;
    }
    what.clear();
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// The result is the reverse of `scan`: true means a fault was found. On false, `line` and `column`
// are left untouched.
bool findJsonFault(std::string_view text, std::uint32_t& line, std::uint32_t& column,
                   std::string& what) {
  SyntaxScanner scanner(text);
  std::size_t at = 0;
  if (scanner.scan(what, at)) return false;
  line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  column = static_cast<std::uint32_t>(at - lineStart + 1);
  return true;
}

}  // namespace detail
}  // namespace hv
