/*
 * Checks the text forms of numbers by comparing exact strings, and for the shortest form also by
 * parsing the text back into the same value. Most tests walk a table of values and expected texts,
 * and those for the append functions start each case with an empty string. The last test reads its
 * rows from a file instead, so its cases can grow without a change here.
 */
#include "text/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace hv {
namespace {

TEST(AppendShortest, FloatsAndDoublesReadBackExactly) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t b = bits(random);
    float f;
    std::memcpy(&f, &b, sizeof f);
    // NaN and infinity are written as "null", which cannot be read back as the same number.
    if (!std::isfinite(f)) continue;
    std::string text;
    appendShortest(text, f);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
    // The longest case is a sign, nine digits, a point and a two-digit exponent, as in
    // -1.17549435e-38: 1 + 9 + 1 + 4 = 15.
    EXPECT_LE(text.size(), 15u) << text;  // shortest, not %.9g padding
    // The product usually needs more bits than a float holds, so a double cut down to float on the
    // way would not read back equal. It cannot overflow, as the largest float times 3.7 is far
    // inside double's range.
    double d = static_cast<double>(f) * 3.7;
    std::string dtext;
    appendShortest(dtext, d);
    EXPECT_EQ(std::strtod(dtext.c_str(), nullptr), d) << dtext;
  }
}

TEST(AppendShortest, WritesShortFormsAndNullForNonFinite) {
  struct Case {
    // Must stay a float: 0.1f widened to double is 0.10000000149011612, whose shortest form is not
    // "0.1".
    float value;
    const char* text;
  } cases[] = {{0.1f, "0.1"},
               {-3.0f, "-3"},
               {0.0f, "0"},
               {1e-5f, "1e-05"},
               {std::numeric_limits<float>::quiet_NaN(), "null"},
               {std::numeric_limits<float>::infinity(), "null"}};
  for (const Case& c : cases) {
    std::string text;
    appendShortest(text, c.value);
    EXPECT_EQ(text, c.text);
  }
}

// Two is the most decimals written, not a fixed count: 3.004 rounds to 3.00 and loses its zeros,
// and -0.001 rounds to zero and loses its sign too.
TEST(AppendFixed, KeepsOnlyTheDigitsThatMatter) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{12.5, "12.5"}, {3.0, "3"},       {3.004, "3"},   {3.005001, "3.01"},
               {-0.001, "0"},  {-1.25, "-1.25"}, {1200, "1200"}, {0.1 + 0.2, "0.3"},
               {NAN, "0"},     {1e300, "1e+300"}};
  for (const Case& c : cases) {
    std::string text;
    appendFixed(text, c.value, 2);
    EXPECT_EQ(text, c.text) << c.value;
  }
}

TEST(HumanUnits, BytesSharesAndNumbers) {
  // Three significant digits, with the divisor set by `si`: 1536 / 1024 = 1.50, but 1536 / 1000 =
  // 1.54.
  struct Case {
    double bytes;
    bool si;
    const char* text;
  } bytes[] = {{0, false, "0 B"},
               {512, false, "512 B"},
               {1536, false, "1.50 KiB"},
               {1536, true, "1.54 kB"},
               {10 * 1048576.0, false, "10.0 MiB"},
               {123456789012.0, false, "115 GiB"},
               {999, true, "999 B"},
               {1000, true, "1.00 kB"}};
  for (const Case& c : bytes) EXPECT_EQ(humanBytes(c.bytes, c.si), c.text) << c.bytes;

  // A share too small to show, such as 1 of 1e9 (0.0000001%), gets a bound, so it stays distinct
  // from a true 0%. A whole of zero has no share and gives "?%".
  struct Share {
    double part, whole;
    const char* text;
  } shares[] = {{1, 2, "50.0%"},     {1, 1, "100%"}, {1, 40, "2.5%"}, {1, 8000, "0.0125%"},
                {1, 1e9, "<0.001%"}, {0, 5, "0%"},   {1, 0, "?%"}};
  for (const Share& s : shares) EXPECT_EQ(humanShare(s.part, s.whole), s.text) << s.part;

  EXPECT_EQ(humanNumber(1234), "1234");
  EXPECT_EQ(humanNumber(0.25), "0.25");
}

TEST(HumanUnits, CountsShowEveryIntegerDigitAndNoExponent) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; the literal itself becomes ...992,
  // so that is the exact text.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {2657297066.0, "2,657,297,066"},  // exact: never rounded to 2657300000
      {5609270.0, "5,609,270"},         // not 5.60927e+06
      {-1234567, "-1,234,567"},
      {1234.5678, "1,234.57"},
      {0.25, "0.25"},
      {0.1 + 0.2, "0.3"},
      {0.0000123, "0.0000123"},
      {1e-5, "0.00001"},
      {2657297066.00002, "2,657,297,066"},  // raised empty leaves add no digits
      {9007199254740993.0, "9,007,199,254,740,992"},
      {1e300, "1 \u00D7 10\u00B3\u2070\u2070"},
      {1.234e25, "1.23 \u00D7 10\u00B2\u2075"},
      {NAN, "?"},
  };
  for (const Case& c : cases) {
    std::string text = humanCount(c.value);
    EXPECT_EQ(text, c.text) << c.value;
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
  }
}

TEST(HumanUnits, WeightsInTheirUnit) {
  struct Case {
    double value;
    WeightUnit unit;
    const char* text;
  } cases[] = {
      {1536, WeightUnit{true, false, ""}, "1.50 KiB"},
      {1536, WeightUnit{true, true, ""}, "1.54 kB"},
      {9.6e9, WeightUnit{true, false, ""}, "8.94 GiB"},
      {12500, WeightUnit{false, false, "kg"}, "12,500 kg"},
      {12500, WeightUnit{false, false, ""}, "12,500"},
  };
  for (const Case& c : cases) EXPECT_EQ(humanWeight(c.value, c.unit), c.text) << c.value;
}

// The table the page's script is checked against too: every output writes
// a weight the same way.
TEST(HumanUnits, WeightsAsTheTableOfEveryOutputWritesThem) {
  std::ifstream table(HALVANE_WEIGHTS_TABLE);
  ASSERT_TRUE(table) << HALVANE_WEIGHTS_TABLE;
  std::string line;
  int cases = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string weight, measure, text;
    // The last field runs to the end of the line, and a row with fewer than three fields stops the
    // test.
    ASSERT_TRUE(std::getline(fields, weight, '\t') && std::getline(fields, measure, '\t') &&
                std::getline(fields, text))
        << line;
    WeightUnit unit;
    // A measure other than "bytes", "si" or "count" is itself the unit's name, as "kg" would be.
    unit.bytes = measure == "bytes" || measure == "si";
    unit.si = measure == "si";
    if (!unit.bytes && measure != "count") unit.unit = measure;
    EXPECT_EQ(humanWeight(std::strtod(weight.c_str(), nullptr), unit), text) << line;
    ++cases;
  }
  // Without this, a table holding only blank lines and comments would pass with nothing checked.
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace hv
