#include "text/TextEncoding.h"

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
     "x" + FFFD + "y" + FFFD + FFFD},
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

// Characters that are no text: XML forbids some, fonts and PDF text choke on
// the rest. Each row: raw bytes, then the display text and the XML of them.
struct NoTextCase {
  std::string bytes;
  std::string display;  // toDisplayText
  std::string xml;      // appendXmlEscaped of the raw bytes
};

const NoTextCase NO_TEXT_CASES[] = {
    {"a\xEF\xBF\xBE"
     "b",
     "a" + FFFD + "b", "a" + FFFD + "b"},                                 // U+FFFE
    {"\xEF\xBF\xBF", FFFD, FFFD},                                         // U+FFFF
    {"\xEF\xB7\x90|\xEF\xB7\xAF", FFFD + "|" + FFFD, FFFD + "|" + FFFD},  // U+FDD0, U+FDEF
    {"\xEF\xB7\x8F\xEF\xB7\xB0", "\xEF\xB7\x8F\xEF\xB7\xB0",
     "\xEF\xB7\x8F\xEF\xB7\xB0"},                                    // U+FDCF, U+FDF0 are text
    {"\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF", FFFD + FFFD, FFFD + FFFD},  // U+1FFFE, U+10FFFF
    {"\xF0\x9F\xBF\xBD", "\xF0\x9F\xBF\xBD", "\xF0\x9F\xBF\xBD"},    // U+1FFFD is text
    {"x\xC2\x85y", "x" + FFFD + "y", "x" + FFFD + "y"},              // C1 control U+0085
    {"\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},                            // U+00A0 is text
    {std::string("a\0b\x01\x0B\x0C\x1F\x7F", 8), "ab",
     "a" + FFFD + "b" + FFFD + FFFD + FFFD + FFFD + FFFD},  // C0 controls and DEL
    {"t\tn\nr\r", "tnr", "t\tn\nr\r"},  // XML keeps tab, line feed, carriage return
    {"caf\xE9<", "caf" + FFFD + "<", "caf" + FFFD + "&lt;"},  // not UTF-8
};

TEST(TextEncoding, CharactersThatAreNoTextBecomeReplacements) {
  for (const NoTextCase& c : NO_TEXT_CASES) {
    EXPECT_EQ(toDisplayText(c.bytes), c.display) << c.bytes;
    std::string xml;
    appendXmlEscaped(xml, c.bytes);
    EXPECT_EQ(xml, c.xml) << c.bytes;
  }
}

// The CSV and TSV outputs carry no control byte from a name: tab, line feed
// and carriage return each in its format's own way, every other one as
// U+FFFD, as the XML does. Each row: raw bytes, the CSV field, the TSV field.
struct ControlCase {
  std::string bytes;
  std::string csv;  // csvField
  std::string tsv;  // appendTsvField
};

const ControlCase CONTROL_CASES[] = {
    {std::string("nul\0x", 5), "nul" + FFFD + "x", "nul" + FFFD + "x"},
    {"esc\x1B[31m", "esc" + FFFD + "[31m", "esc" + FFFD + "[31m"},
    {"del\x7F", "del" + FFFD, "del" + FFFD},
    {"\x01\x07\x08\x0B\x0C\x1F", FFFD + FFFD + FFFD + FFFD + FFFD + FFFD,
     FFFD + FFFD + FFFD + FFFD + FFFD + FFFD},
    {"tab\tx", "tab\tx", "tab\\tx"},                                  // CSV keeps tabs unquoted
    {"a\nb\rc", "\"a\nb\rc\"", "a\\nb\\rc"},                          // quoted line breaks
    {"q\"\x1B,", "\"q\"\"" + FFFD + ",\"", "q\"" + FFFD + ","},       // quoted with a control
    {"caf\xC3\xA9\x1B", "caf\xC3\xA9" + FFFD, "caf\xC3\xA9" + FFFD},  // not ASCII
    // Not UTF-8 as well: each character is carried as in a valid name.
    {"x\xFF\x01\n", "\"x" + FFFD + FFFD + "\n\"", "x" + FFFD + FFFD + "\\n"},
    {"c1\xC2\x85", "c1\xC2\x85", "c1\xC2\x85"},  // C1 controls are characters here
    {"plain", "plain", "plain"},
};

TEST(TextEncoding, CsvAndTsvCarryNoControlBytes) {
  for (const ControlCase& c : CONTROL_CASES) {
    std::string scratch;
    EXPECT_EQ(std::string(csvField(c.bytes, scratch)), c.csv) << c.bytes;
    std::string tsv;
    appendTsvField(tsv, c.bytes);
    EXPECT_EQ(tsv, c.tsv) << c.bytes;
  }
}

// A name is judged several bytes at a time: a byte that needs quoting or
// mending is found at any place in a name of any length, and a plain name of
// any length is taken as it is. Each row: the byte, what the field holds for
// it, and whether it makes the field quoted.
struct PlacedByteCase {
  char byte;
  std::string carried;
  bool quoted;
};

const PlacedByteCase PLACED_BYTE_CASES[] = {
    {',', ",", true},      {'"', "\"\"", true},   {'\n', "\n", true},  {'\r', "\r", true},
    {'\x1B', FFFD, false}, {'\x7F', FFFD, false}, {'\0', FFFD, false}, {'\xFF', FFFD, false},
    {'\t', "\t", false},   {'~', "~", false},     {' ', " ", false},
};

TEST(TextEncoding, CsvFieldsFindASpecialByteAnywhere) {
  for (std::size_t length = 0; length <= 24; ++length) {
    const std::string plain(length, 'n');
    std::string scratch;
    const std::string_view field = csvField(plain, scratch);
    EXPECT_EQ(field.data(), plain.data()) << length;
    EXPECT_EQ(field.size(), length);
    for (std::size_t at = 0; at < length; ++at) {
      for (const PlacedByteCase& c : PLACED_BYTE_CASES) {
        std::string name = plain;
        name[at] = c.byte;
        std::string expected = plain.substr(0, at) + c.carried + plain.substr(at + 1);
        if (c.quoted) expected = "\"" + expected + "\"";
        EXPECT_EQ(std::string(csvField(name, scratch)), expected)
            << "length " << length << ", byte " << int(c.byte) << " at " << at;
        std::string text;
        EXPECT_EQ(appendCsvText(text, name), c.quoted) << length << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace hv
