#ifndef HALVANE_CLI_NUMBERFORMAT_H
#define HALVANE_CLI_NUMBERFORMAT_H

#include <string>

namespace hv {

/// Appends the shortest decimal form that reads back as the same float
/// ("0.1", "1e-05", "-3"); NaN and infinities as "null", for JSON. O(1).
void appendShortest(std::string& out, float value);
/// The same for a double.
void appendShortest(std::string& out, double value);

/// Appends `value` with at most `decimals` decimals, trailing zeros and a
/// trailing point dropped, and no negative zero ("12.5", "3", "0"). A value
/// that is not finite is written as "0". O(1) for values below 1e15.
void appendFixed(std::string& out, double value, int decimals);

/// A byte count for people: "512 B", "1.5 KiB", "23 MiB" (powers of 1024),
/// or with `si` "1.5 kB", "23 MB" (powers of 1000). Three significant digits
/// at most. O(1).
std::string humanBytes(double bytes, bool si);

/// A weight for people: up to six significant digits ("1234", "0.25",
/// "1.5e+09"). O(1).
std::string humanNumber(double value);

/// A count or any other weight for people, without exponent notation and
/// without hiding digits: every digit before the decimal point is written,
/// grouped in threes with commas ("2,657,297,066"); decimals only up to six
/// significant digits in all ("1,234.57", "0.25", "0.0000123"). Beyond
/// 10^21 the digits are cut to three significant ones times a power of ten
/// in superscript ("1.23 \u00D7 10\u00B2\u2074"). NaN gives "?", infinities
/// "\u221E". O(digits).
std::string humanCount(double value);

/// What a weight is measured in, for the texts that show it.
struct WeightUnit {
  bool bytes = false;  // sizes in bytes: KiB, MiB, ... (kB, MB with `si`)
  bool si = false;
  std::string unit;  // any other unit, named by the user; empty: a plain count
};

/// A weight in its unit: humanBytes for bytes, else humanCount followed by
/// the unit after a space when there is one ("12 kg"). O(digits).
std::string humanWeight(double value, const WeightUnit& unit);

/// A share of a whole as a percentage with a sensible number of digits
/// ("50%", "2.5%", "0.012%", "<0.001%"). O(1).
std::string humanShare(double part, double whole);

}  // namespace hv

#endif  // HALVANE_CLI_NUMBERFORMAT_H
