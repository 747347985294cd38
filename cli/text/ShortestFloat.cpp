#include "text/ShortestFloat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace hv {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t POWERS_OF_TEN[] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull};

/// Binary exponents (of the float's last significand bit) that the exact
/// path takes: 2^-30 <= |value| < 2^24.
constexpr int LOWEST_EXPONENT = -53;
constexpr int HIGHEST_EXPONENT = 0;

/// floor(log10(2^e)) for -1650 < e < 1650.
int floorLog10Pow2(int e) {
  return (e * 78913) >> 18;
}

/// The number of decimal digits of 0 < d < 10^11, without branches (the
/// digit counts of layout values vary at random). O(1).
int digitCount(std::uint64_t d) {
  int count = 1;
  for (int i = 1; i <= 10; ++i) count += d >= POWERS_OF_TEN[i];
  return count;
}

/// Whether a value floored to r, with `lastDigit` the first digit dropped
/// and `restZero` whether all after it were zero, rounds up to nearest, a
/// tie to even. Branch-free. O(1).
std::uint64_t roundsUp(std::uint64_t r, int lastDigit, bool restZero) {
  const bool above = lastDigit > 5;
  const bool tie = lastDigit == 5;
  return static_cast<std::uint64_t>(above | (tie & (!restZero | ((r & 1) != 0))));
}

/// Two decimal digits at a time.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// The shortest digits of m · 2^e (m > 0 the float's significand, e its
/// exponent in the exact range): `digits` times 10^`exponent`, the closest
/// to the value among the fewest digits that lie in its rounding interval.
/// Exact: the interval's ends and the value are scaled to integers at a
/// power of ten below the float's spacing, then digits are dropped while
/// the interval still holds a multiple of the next power.
void shortestDigits(std::uint32_t m, int e, bool lowerGapHalf, std::uint64_t& digits,
                    int& exponent) {
  // In units of 2^(e-2): the value 4m, the interval from 4m-2 (4m-1 when the
  // float below is twice as close) to 4m+2, ends included when m is even,
  // as reading rounds halfway cases to the even significand.
  const std::uint64_t value = 4ull * m;
  const std::uint64_t low = value - (lowerGapHalf ? 1 : 2);
  const std::uint64_t high = value + 2;
  const bool endsIncluded = (m & 1) == 0;
  // A power of ten at most a tenth of the spacing 2^e: the interval is wider
  // than it, so it holds at least one of its multiples.
  const int q = floorLog10Pow2(e) - 1;  // negative in the exact range
  const int shift = 2 - e;              // 2^(e-2) = 1 / 2^shift
  const std::uint64_t scale = POWERS_OF_TEN[-q];
  const Wide mask = (Wide(1) << shift) - 1;
  auto scaled = [&](std::uint64_t x, bool& exact) {
    const Wide product = Wide(x) * scale;
    exact = (product & mask) == 0;
    return static_cast<std::uint64_t>(product >> shift);
  };
  bool lowExact, highExact, valueExact;
  std::uint64_t a = scaled(low, lowExact);
  std::uint64_t b = scaled(high, highExact);
  std::uint64_t r = scaled(value, valueExact);
  // The integers allowed at 10^q: [a, b].
  if (!lowExact || !endsIncluded) ++a;
  if (highExact && !endsIncluded) --b;
  int dropped = 0;
  int lastDigit = 0;
  bool restZero = valueExact;
  while (true) {
    const std::uint64_t nextA = (a + 9) / 10;
    const std::uint64_t nextB = b / 10;
    if (nextA > nextB) break;
    a = nextA;
    b = nextB;
    restZero = restZero && lastDigit == 0;
    lastDigit = static_cast<int>(r % 10);
    r /= 10;
    ++dropped;
  }
  // r is the value's floor at the kept power; round it to nearest (even on a
  // tie) and keep it inside the interval.
  r += roundsUp(r, lastDigit, restZero);
  r = std::min(std::max(r, a), b);
  digits = r;
  exponent = q + dropped;
}

/// The exact value m · 2^e at 10^q, floored, for the q that shortestDigits
/// starts from (a tenth to a hundredth of the spacing 2^e): 8 to 10 digits.
/// `exact` tells whether nothing was floored away.
std::uint64_t scaledValue(std::uint32_t m, int e, int& q, bool& exact) {
  q = floorLog10Pow2(e) - 1;
  const int shift = -e;
  const Wide product = Wide(m) * POWERS_OF_TEN[-q];
  exact = (product & ((Wide(1) << shift) - 1)) == 0;
  return static_cast<std::uint64_t>(product >> shift);
}

/// Writes the decimal digits of d, `count` of them. O(count).
char* writeDigits(char* out, std::uint64_t d, int count) {
  int i = count;
  for (; i >= 2; i -= 2, d /= 100) std::memcpy(out + i - 2, DIGIT_PAIRS + 2 * (d % 100), 2);
  if (i == 1) out[0] = static_cast<char>('0' + d);
  return out + count;
}

}  // namespace

bool sixSignificantDigits(float value, unsigned& digits, int& exponent) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  const int e = biased - 150;
  if (biased == 0 || e < LOWEST_EXPONENT || e > HIGHEST_EXPONENT) return false;
  int q;
  bool restZero;
  std::uint64_t r = scaledValue((bits & 0x7FFFFF) | 0x800000u, e, q, restZero);
  int lastDigit = 0;
  for (int count = digitCount(r); count > 6; --count) {
    restZero = restZero && lastDigit == 0;
    lastDigit = static_cast<int>(r % 10);
    r /= 10;
    ++q;
  }
  r += roundsUp(r, lastDigit, restZero);
  if (r == 1000000) {  // 999999.5 and above became a seventh digit
    r = 100000;
    ++q;
  }
  digits = static_cast<unsigned>(r);
  exponent = q;
  return true;
}

char* writeShortest(char* out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const int e = biased - 150;
  if (biased == 0 || e < LOWEST_EXPONENT || e > HIGHEST_EXPONENT) {
    return std::to_chars(out, out + SHORTEST_FLOAT_CHARS, value).ptr;
  }
  std::uint64_t digits;
  int exponent;
  shortestDigits(fraction | 0x800000u, e, fraction == 0 && biased > 1, digits, exponent);
  if ((bits >> 31) != 0) *out++ = '-';
  const int count = digitCount(digits);
  const int leading = exponent + count - 1;  // the first digit's power of ten
  // Characters of each form, the sign aside.
  const int magnitude = leading < 0 ? -leading : leading;
  const int scientific = count + (count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  const int fixed = exponent >= 0  ? count + exponent
                    : leading >= 0 ? count + 1
                                   : count + 1 - leading;
  if (fixed <= scientific) {
    if (exponent >= 0) {
      out = writeDigits(out, digits, count);
      std::memset(out, '0', static_cast<std::size_t>(exponent));
      return out + exponent;
    }
    if (leading >= 0) {
      const int whole = leading + 1;
      writeDigits(out, digits / POWERS_OF_TEN[count - whole], whole);
      out[whole] = '.';
      return writeDigits(out + whole + 1, digits % POWERS_OF_TEN[count - whole], count - whole);
    }
    out[0] = '0';
    out[1] = '.';
    std::memset(out + 2, '0', static_cast<std::size_t>(-leading - 1));
    return writeDigits(out + 1 - leading, digits, count);
  }
  char text[20];
  writeDigits(text, digits, count);
  *out++ = text[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, text + 1, static_cast<std::size_t>(count - 1));
    out += count - 1;
  }
  *out++ = 'e';
  *out++ = leading < 0 ? '-' : '+';
  if (magnitude < 10) *out++ = '0';
  return std::to_chars(out, out + 4, magnitude).ptr;
}

}  // namespace hv
