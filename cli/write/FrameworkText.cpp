#include "write/FrameworkText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "text/ShortestFloat.h"
#include "write/DataWriters.h"

namespace hv {
namespace writers {

namespace {

/// The six significant digits of x > 0 rounded to nearest, straight from
/// one product in double arithmetic, whose error (a part in 10^16) cannot
/// change a rounding unless x lies within a part in 10^12 of a tie: those,
/// and values far from 1, are left to the exact path (false).
bool sixDigits(double x, char* digits, int& count, int& exponent) {
  static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (!(x >= 1e-12 && x < 1e12)) return false;
  int binary;
  std::frexp(x, &binary);
  int e10 = static_cast<int>(std::floor((binary - 1) * 0.30102999566398120));
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = 5 - e10;
    const double scaled = k >= 0 ? x * POWERS[k] : x / POWERS[-k];
    const double whole = std::floor(scaled);
    if (std::fabs(scaled - whole - 0.5) < 1e-6) return false;
    if (scaled >= 999999.5) {
      ++e10;
      continue;
    }
    if (scaled < 99999.5) {
      --e10;
      continue;
    }
    auto n = static_cast<std::uint32_t>(scaled - whole >= 0.5 ? whole + 1 : whole);
    if (n >= 1000000) return false;
    for (int i = 5; i >= 0; --i, n /= 10) digits[i] = static_cast<char>('0' + n % 10);
    count = 6;
    exponent = e10;
    return true;
  }
  return false;
}

/// `v` as printf's %.6g writes it, at `o` (room for STREAM_NUMBER_CHARS).
/// A float of the usual range is rounded exactly in integers
/// (sixSignificantDigits). Otherwise the shortest digits that read back to
/// `v` (fast) are rounded to six: rounding those gives what rounding the
/// exact value gives, except when they end in a tie at the seventh digit:
/// the shortest digits are the closest of their length, so no rounding
/// boundary lies between them and the exact value. Ties, and subnormal
/// values, take the exact, slower path. Returns the end of the text.
template <typename T>
char* writeSixDigits(char* o, T v) {
  if (v == 0) {
    if (std::signbit(v)) *o++ = '-';
    *o++ = '0';
    return o;
  }
  auto slow = [&] {
    return std::to_chars(o, o + STREAM_NUMBER_CHARS, static_cast<double>(v),
                         std::chars_format::general, 6)
        .ptr;
  };
  char digits[24];
  int count = 0;
  int exponent = 0;
  const bool negative = std::signbit(v);
  unsigned six = 0;
  if (std::is_same<T, float>::value && sixSignificantDigits(static_cast<float>(v), six, exponent)) {
    for (int i = 5; i >= 0; --i, six /= 10) digits[i] = static_cast<char>('0' + six % 10);
    count = 6;
    exponent += 5;
  } else {
    // Subnormal values have fewer digits of their own than six.
    if (!std::isfinite(v) || std::fabs(v) < std::numeric_limits<T>::min()) return slow();
    if (!sixDigits(std::fabs(static_cast<double>(v)), digits, count, exponent)) {
      char text[48];
      char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr;
      const char* p = text + (negative ? 1 : 0);
      for (; p < end && *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
      }
      std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    }
    if (count > 6) {
      if (count == 7 && digits[6] == '5') return slow();
      bool up = digits[6] >= '5';
      count = 6;
      for (int i = 5; up && i >= 0; --i) {
        up = digits[i] == '9';
        digits[i] = up ? '0' : static_cast<char>(digits[i] + 1);
      }
      if (up) {  // 999999 became 1000000
        digits[0] = '1';
        count = 1;
        ++exponent;
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  if (negative) *o++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      for (int i = 1; i < count; ++i) *o++ = digits[i];
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) *o++ = '0';
    o = std::to_chars(o, o + 4, magnitude).ptr;
  } else if (exponent >= 0) {
    int whole = exponent + 1;
    for (int i = 0; i < whole; ++i) *o++ = i < count ? digits[i] : '0';
    if (count > whole) {
      *o++ = '.';
      for (int i = whole; i < count; ++i) *o++ = digits[i];
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
    for (int i = 0; i < count; ++i) *o++ = digits[i];
  }
  return o;
}

}  // namespace

char* putStreamNumber(char* o, double v) {
  return writeSixDigits(o, v);
}

char* putStreamNumber(char* o, float v) {
  return writeSixDigits(o, v);
}

char* putStreamPoint(char* o, const vlm::Coord& p) {
  *o++ = '(';
  o = writeSixDigits(o, p.x());
  *o++ = ',';
  o = writeSixDigits(o, p.y());
  *o++ = ',';
  o = writeSixDigits(o, p.z());
  *o++ = ')';
  return o;
}

char* putStreamPoint(char* o, const float* p) {
  *o++ = '(';
  o = writeSixDigits(o, p[0]);
  *o++ = ',';
  o = writeSixDigits(o, p[1]);
  *o++ = ',';
  o = writeSixDigits(o, p[2]);
  *o++ = ')';
  return o;
}

}  // namespace writers

void appendStreamNumber(std::string& out, double v) {
  char text[writers::STREAM_NUMBER_CHARS];
  out.append(text, writers::putStreamNumber(text, v));
}

void appendStreamNumber(std::string& out, float v) {
  char text[writers::STREAM_NUMBER_CHARS];
  out.append(text, writers::putStreamNumber(text, v));
}

}  // namespace hv
