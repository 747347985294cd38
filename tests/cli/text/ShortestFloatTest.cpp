#include "text/ShortestFloat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace hv {
namespace {

float fromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string library(float f) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, f).ptr);
}

std::string ours(float f) {
  char text[SHORTEST_FLOAT_CHARS];
  return std::string(text, writeShortest(text, f));
}

// The places where a hand-made shortest form goes wrong: powers of two (the
// float below is twice as close as the one above), ties between two
// candidates, the fixed/exponent choice, the ends of the exact range.
TEST(WriteShortest, WritesWhatTheLibraryWritesAtTheHardPlaces) {
  const float cases[] = {0.1f,
                         0.2f,
                         0.3f,
                         1.0f,
                         -1.0f,
                         0.5f,
                         0.25f,
                         1e-5f,
                         1.5e-5f,
                         1e-4f,
                         123456.7f,
                         1234567.0f,
                         16777215.0f,
                         16777216.0f,
                         8388607.5f,
                         8388608.0f,
                         1e7f,
                         1e6f,
                         9999999.0f,
                         0.000123f,
                         3.0e-10f,
                         9.3e-10f,
                         1e-9f,
                         100.0f,
                         -0.0f,
                         0.0f,
                         1e10f,
                         3.4e38f,
                         1.17549435e-38f,
                         1.0e-45f,
                         65536.0f,
                         0.0009765625f,
                         2.0f,
                         1024.0f,
                         7.038531e-26f};
  for (float f : cases) EXPECT_EQ(ours(f), library(f)) << library(f);
  for (int e = -140; e < 128; ++e) {  // every power of two and its neighbours
    const float p = std::ldexp(1.0f, e);
    for (float f : {p, std::nextafter(p, 0.0f), std::nextafter(p, 2 * p), -p}) {
      EXPECT_EQ(ours(f), library(f)) << library(f);
    }
  }
  for (int e = -10; e <= 8; ++e) {  // powers of ten and their neighbours
    const float p = static_cast<float>(std::pow(10.0, e));
    for (float f : {p, std::nextafter(p, 0.0f), std::nextafter(p, 2 * p)}) {
      EXPECT_EQ(ours(f), library(f)) << library(f);
    }
  }
}

TEST(WriteShortest, WritesWhatTheLibraryWritesForSpreadAndRandomFloats) {
  // Bit patterns spread over every float, and random ones of a layout's sizes.
  for (std::uint64_t b = 0; b < (1ull << 32); b += 65519) {
    const float f = fromBits(static_cast<std::uint32_t>(b));
    if (!std::isfinite(f)) continue;
    ASSERT_EQ(ours(f), library(f)) << library(f);
  }
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-2000, 2000);
  std::uniform_real_distribution<float> small(0, 1e-3f);
  for (int i = 0; i < 200000; ++i) {
    for (float f : {coordinate(random), small(random)}) ASSERT_EQ(ours(f), library(f)) << f;
  }
}

TEST(SixSignificantDigits, RoundsTheExactValueHalfwayToEven) {
  struct Case {
    float value;
    unsigned digits;
    int exponent;
  } cases[] = {
      {123456.5f, 123456, 0},                            // a tie, down to even
      {123457.5f, 123458, 0},                            // a tie, up to even
      {1234565.0f, 123456, 1},                           // a tie at the seventh digit of an integer
      {1234575.0f, 123458, 1},  {999999.5f, 100000, 1},  // a tie that carries into a seventh digit
      {999998.5f, 999998, 0},   {9999999.0f, 100000, 2},  // rounding up carries too
      {0.1f, 100000, -6},                                 // 0.100000001490116...
      {1.0f, 100000, -5},       {-2.5f, 250000, -5},
      {16777215.0f, 167772, 2}, {1e-9f, 100000, -14},
  };
  for (const Case& c : cases) {
    unsigned digits = 0;
    int exponent = 0;
    ASSERT_TRUE(sixSignificantDigits(c.value, digits, exponent)) << c.value;
    EXPECT_EQ(digits, c.digits) << c.value;
    EXPECT_EQ(exponent, c.exponent) << c.value;
  }
  // Outside the exact range the caller takes another path.
  unsigned digits = 7;
  int exponent = 7;
  for (float f : {0.0f, 16777216.0f, 1e-10f, 1e30f, std::ldexp(1.0f, -140)}) {
    EXPECT_FALSE(sixSignificantDigits(f, digits, exponent)) << f;
  }
  EXPECT_EQ(digits, 7u);
  EXPECT_EQ(exponent, 7);
}

TEST(SixSignificantDigits, AgreesWithPrintfRounding) {
  std::mt19937 random(5);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 200000; ++i) {
    const float f = fromBits(bits(random));
    unsigned digits;
    int exponent;
    if (!sixSignificantDigits(f, digits, exponent)) continue;
    char text[64];
    const char* end = std::to_chars(text, text + sizeof text, static_cast<double>(std::fabs(f)),
                                    std::chars_format::scientific, 5)
                          .ptr;
    std::string expected(text, static_cast<std::size_t>(end - text));
    char written[64];
    std::snprintf(written, sizeof written, "%u.%05ue%c%02d", digits / 100000, digits % 100000,
                  exponent + 5 < 0 ? '-' : '+', std::abs(exponent + 5));
    ASSERT_EQ(std::string(written), expected) << f;
  }
}

}  // namespace
}  // namespace hv
