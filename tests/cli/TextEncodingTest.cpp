#include "TextEncoding.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

struct EncodingCase {
  std::string bytes;
  std::string display;  // toDisplayText
  std::string json;     // appendJsonString
  std::string tsv;      // appendTsvField
};

const std::string FFFD = "\xEF\xBF\xBD";

// Each row: raw bytes, then how each output form must carry them.
const EncodingCase CASES[] = {
    {"plain", "plain", "\"plain\"", "plain"},
    {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\xB3", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\xB3",
     "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\xB3\"", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\xB3"},
    {"a\xFF"
     "b",
     "a" + FFFD + "b", "\"a" + FFFD + "b\"", "a" + FFFD + "b"},  // never valid
    {"\x80x", FFFD + "x", "\"" + FFFD + "x\"", FFFD + "x"},      // stray continuation
    {"\xC3", FFFD, "\"" + FFFD + "\"", FFFD},                    // cut short at the end
    {"\xE6\x97x", FFFD + FFFD + "x", "\"" + FFFD + FFFD + "x\"",
     FFFD + FFFD + "x"},                                                // cut short inside
    {"\xC0\xAF", FFFD + FFFD, "\"" + FFFD + FFFD + "\"", FFFD + FFFD},  // overlong '/'
    {"\xE0\x80\xAF", FFFD + FFFD + FFFD, "\"" + FFFD + FFFD + FFFD + "\"",
     FFFD + FFFD + FFFD},  // overlong '/' in three bytes
    {"ab\xE6\x97", "ab" + FFFD + FFFD, "\"ab" + FFFD + FFFD + "\"",
     "ab" + FFFD + FFFD},                                            // cut short at the end
    {"caf\xE9", "caf" + FFFD, "\"caf" + FFFD + "\"", "caf" + FFFD},  // Latin-1, not UTF-8
    {"a\xE2\x80\xA8z", "a\xE2\x80\xA8z", "\"a\xE2\x80\xA8z\"",
     "a\xE2\x80\xA8z"},  // U+2028 is text, not a control
    {"\xED\xA0\x80", FFFD + FFFD + FFFD, "\"" + FFFD + FFFD + FFFD + "\"",
     FFFD + FFFD + FFFD},  // a surrogate
    {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD, "\"" + FFFD + FFFD + FFFD + FFFD + "\"",
     FFFD + FFFD + FFFD + FFFD},  // beyond U+10FFFF
    {"a\tb\nc\rd", "abcd", "\"a\\tb\\nc\\rd\"", "a\\tb\\nc\\rd"},
    {std::string("x\0y\x01\x7F", 5), "xy", "\"x\\u0000y\\u0001\x7F\"",
     std::string("x\0y\x01\x7F", 5)},
    {"say \"hi\" \\ <b>&", "say \"hi\" \\ <b>&", "\"say \\\"hi\\\" \\\\ <b>&\"",
     "say \"hi\" \\\\ <b>&"},
};

TEST(TextEncoding, EveryFormCarriesAnyBytesSafely) {
  for (const EncodingCase& c : CASES) {
    EXPECT_EQ(toDisplayText(c.bytes), c.display) << c.bytes;
    std::string json;
    appendJsonString(json, c.bytes);
    EXPECT_EQ(json, c.json) << c.bytes;
    std::string tsv;
    appendTsvField(tsv, c.bytes);
    EXPECT_EQ(tsv, c.tsv) << c.bytes;
  }
}

TEST(TextEncoding, XmlEscapesMarkupAndQuotes) {
  std::string xml = "<t a=\"";
  appendXmlEscaped(xml, "a&b<c>d\"e'f");
  EXPECT_EQ(xml, "<t a=\"a&amp;b&lt;c&gt;d&quot;e&apos;f");
}

}  // namespace
}  // namespace hv
