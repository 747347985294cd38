#ifndef HALVANE_CLI_SHORTESTFLOAT_H
#define HALVANE_CLI_SHORTESTFLOAT_H

namespace hv {

/// The most characters writeShortest writes.
constexpr int SHORTEST_FLOAT_CHARS = 24;

/// Writes at `out` the text that std::to_chars(out, end, value) writes for a
/// finite float: the fewest digits that read back as `value` (the closest of
/// them when several do), in fixed or exponent form, whichever is shorter,
/// fixed on a tie ("0.1", "1e-05", "-3", "123456.7"). Returns the end of the
/// text. Values from 2^-30 to 2^24 in magnitude, the ones a layout writes,
/// take an exact integer path several times faster than the library's; the
/// rest are left to the library. `out` needs room for SHORTEST_FLOAT_CHARS
/// characters. O(1).
char* writeShortest(char* out, float value);

/// The float's exact value rounded to six significant digits, halfway cases
/// to even: `digits` (100000 to 999999) times 10^`exponent`. False, and
/// nothing set, outside the exact range (2^-30 to 2^24 in magnitude) or for
/// zero. O(1).
bool sixSignificantDigits(float value, unsigned& digits, int& exponent);

}  // namespace hv

#endif  // HALVANE_CLI_SHORTESTFLOAT_H
