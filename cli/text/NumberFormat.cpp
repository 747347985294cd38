/*
 * Turns numbers into text in two ways: the append functions add digits to the end of a caller's
 * string, while the human functions return rounded text for display. humanWeight chooses between
 * humanBytes and humanCount by the unit it is given. humanCount lets appendFixed make and trim the
 * digits, then grouped adds the commas or, from 1e21 on, superscript writes the power of ten. Text
 * made by std::to_chars ignores the locale, whereas snprintf takes its decimal point from it.
 */
#include "text/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace hv {

namespace {

template <typename T>
void appendShortestOf(std::string& out, T value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room and its error code is not looked at.
  char text[40];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

std::string printed(const char* format, double value) {
  char text[64];
  int length = std::snprintf(text, sizeof text, format, value);
  return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace

void appendShortest(std::string& out, float value) {
  appendShortestOf(out, value);
}
void appendShortest(std::string& out, double value) {
  appendShortestOf(out, value);
}

void appendFixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {  // far too large for the buffer: whole units will do
    result = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
    out.append(text, result.ptr);
    return;
  }
  char* end = result.ptr;
  char* point = std::find(text, end, '.');
  // Zeros are trimmed only behind a point, so 100 with no decimals stays "100".
  if (point != end) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  // A small negative value can round to nothing: -0.001 at two decimals gives "-0.00", trimmed to
  // "-0", and is written as "0".
  if (end - text == 2 && text[0] == '-' && text[1] == '0') {
    out += '0';
    return;
  }
  out.append(text, end);
}

std::string humanBytes(double bytes, bool si) {
  static const char* const BINARY[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  static const char* const DECIMAL[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  const double base = si ? 1000 : 1024;
  if (!std::isfinite(bytes) || bytes < 0) return humanNumber(bytes) + " B";
  int unit = 0;
  // The bound of 6 is the last index of the name tables; larger sizes stay in that unit.
  while (bytes >= base && unit < 6) {
    bytes /= base;
    ++unit;
  }
  const char* name = (si ? DECIMAL : BINARY)[unit];
  if (unit == 0) return printed("%.0f", bytes) + " " + name;
  // Three significant digits, rounding that reaches the next unit shown as such.
  std::string digits = printed(bytes < 9.995 ? "%.2f" : bytes < 99.95 ? "%.1f" : "%.0f", bytes);
  return digits + " " + name;
}

std::string humanNumber(double value) {
  return printed("%.6g", value);
}

namespace {

// Inserts a comma between every three digits of the integer part of `digits`
// (an optional sign, digits, an optional fraction).
std::string grouped(const std::string& digits) {
  std::size_t begin = digits.empty() || digits[0] != '-' ? 0 : 1;
  std::size_t end = digits.find('.');
  if (end == std::string::npos) end = digits.size();
  std::string out(digits, 0, begin);
  for (std::size_t i = begin; i < end; ++i) {
    // Counts the digits left before the point: 1234567 gets commas at i = 1 and i = 4. Testing i >
    // begin keeps 123456 from starting with one.
    if (i > begin && (end - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out.append(digits, end, std::string::npos);
  return out;
}

std::string superscript(int exponent) {
  static const char* const DIGITS[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                       "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string out;
  if (exponent < 0) {
    out += "\u207B";
    exponent = -exponent;
  }
  std::string decimal = std::to_string(exponent);
  for (char c : decimal) out += DIGITS[c - '0'];
  return out;
}

}  // namespace

std::string humanCount(double value) {
  if (std::isnan(value)) return "?";
  if (std::isinf(value)) return value > 0 ? "\u221E" : "-\u221E";
  double magnitude = std::fabs(value);
  if (magnitude >= 1e21) {
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    double mantissa = value / std::pow(10.0, exponent);
    // Two decimals would round such a mantissa to 10: 9.996e23 becomes 0.9996 with exponent 24 and
    // prints as 1 times ten to the 24th.
    if (std::fabs(mantissa) >= 9.995) {
      mantissa /= 10;
      ++exponent;
    }
    std::string text;
    appendFixed(text, mantissa, 2);
    return text + " \u00D7 10" + superscript(exponent);
  }
  // Six significant digits, but never fewer than the integer part holds.
  int integerDigits = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
  // 1234.567 has four integer digits, which leaves two decimals: "1,234.57".
  int decimals = std::max(0, 6 - integerDigits);
  if (magnitude > 0 && magnitude < 1) {
    // For 0.0000123 the logarithm floors to -5, giving 4 leading zeros and 10 decimals. The cap of
    // 12 makes magnitudes below 5e-13 print as "0".
    int leadingZeros = static_cast<int>(-std::floor(std::log10(magnitude))) - 1;
    decimals = std::min(leadingZeros + 6, 12);
  }
  std::string text;
  appendFixed(text, value, decimals);
  return grouped(text);
}

std::string humanWeight(double value, const WeightUnit& unit) {
  if (unit.bytes) return humanBytes(value, unit.si);
  std::string text = humanCount(value);
  if (!unit.unit.empty()) {
    text += ' ';
    text += unit.unit;
  }
  return text;
}

std::string humanShare(double part, double whole) {
  // Written as a negation so that a NaN whole is caught along with zero and negative ones.
  if (!(whole > 0) || !std::isfinite(part)) return "?%";
  double percent = 100 * part / whole;
  // From 99.95 on, one decimal would print "100.0"; shares above 100 keep their decimal.
  if (percent >= 99.95 && percent <= 100) return "100%";
  if (percent >= 10) return printed("%.1f", percent) + "%";
  if (percent >= 0.001) return printed("%.3g", percent) + "%";
  if (percent > 0) return "<0.001%";
  return "0%";
}

}  // namespace hv
