/*
 * Pins down messageLine, which turns arbitrary bytes into one line: valid UTF-8 text passes,
 * control and invalid bytes become \xNN escapes, and a line over the limit ends in three dots. The
 * table covers short texts, the last test a message of 15 million bytes.
 */
#include "command/Messages.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

struct LineCase {
  std::string text;
  std::size_t limit;
  std::string line;
};

// The limit counts bytes after escaping, dots included. At limit 10 two of the four three-byte
// characters fit, 6 + 3 = 9 bytes; a third would make 12. At limit 9 the escaped last byte would
// need 6 + 4 = 10.
const LineCase LINE_CASES[] = {
    {"plain words", 400, "plain words"},
    {"caf\xC3\xA9 \xE6\x97\xA5", 400, "caf\xC3\xA9 \xE6\x97\xA5"},  // UTF-8 stays
    {"raw \xFF\xFE bytes", 400, "raw \\xFF\\xFE bytes"},
    {"ELF \x7F"
     "ELF\x02\x01",
     400, "ELF \\x7FELF\\x02\\x01"},
    {std::string("a\0b", 3), 400, "a\\x00b"},
    {"two\nlines\r\tand a tab", 400, "two\\x0Alines\\x0D\\x09and a tab"},
    {"\xED\xA0\x80", 400, "\\xED\\xA0\\x80"},     // a surrogate is no UTF-8
    {"c1 \xC2\x9B[2J", 400, "c1 \\xC2\\x9B[2J"},  // nor may a C1 control move the terminal
    {"\x1B[31mred", 400, "\\x1B[31mred"},
    {"0123456789", 10, "0123456789"},  // exactly at the limit
    {"0123456789a", 10, "0123456..."},
    {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", 10, "\xE6\x97\xA5\xE6\x97\xA5..."},
    {"abcdef\xFF", 9, "abcdef..."},  // an escape never splits
};

TEST(Messages, EveryMessageIsOneBoundedPrintableLine) {
  for (const LineCase& c : LINE_CASES) {
    std::string line = messageLine(c.text, c.limit);
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_LE(line.size(), c.limit);
  }
}

TEST(Messages, AHugeMessageIsCutToTheLimit) {
  std::string path;
  for (int i = 0; i < 1000000; ++i) path += "[\"children\"][0]";
  std::string line = messageLine("deep.json: " + path + ": bad weight");
  EXPECT_EQ(line.size(), MESSAGE_LIMIT);
  EXPECT_EQ(line.substr(line.size() - 3), "...");
}

}  // namespace
}  // namespace hv
