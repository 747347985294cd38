#ifndef HALVANE_CLI_PALETTE_H
#define HALVANE_CLI_PALETTE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace hv {

/// A colour of 8 bits per channel.
struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
};

inline bool operator==(const Rgb& a, const Rgb& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}
inline bool operator!=(const Rgb& a, const Rgb& b) {
  return !(a == b);
}

/// The colour of hue `hueTurns` (in turns; any real, taken modulo 1),
/// saturation and lightness (each clamped to [0, 1]). A NaN component counts
/// as 0.
inline Rgb hslToRgb(double hueTurns, double saturation, double lightness) {
  auto unit = [](double v) { return v >= 0 ? (v <= 1 ? v : 1.0) : 0.0; };  // NaN gives 0
  double h = std::isfinite(hueTurns) ? hueTurns - std::floor(hueTurns) : 0.0;
  double s = unit(saturation);
  double l = unit(lightness);
  auto channel = [&](double n) {
    double k = std::fmod(n + h * 12, 12.0);
    double a = s * std::min(l, 1 - l);
    double v = l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return Rgb{channel(0), channel(8), channel(4)};
}

/// The fill of the root's ring: a warm light grey that lets the branches stand out.
constexpr Rgb ROOT_COLOUR{0xe9, 0xe5, 0xdd};

/// Deeper rings stop getting lighter after this many steps, so that the
/// outermost sectors never fade into the background.
constexpr std::uint32_t PALETTE_DEPTH_STEPS = 6;

/// The fill of a node's sector. Each of the root's `branchCount` children
/// starts a branch with a hue of its own: branch k turns the hue on by k golden
/// angles (about 137.5 degrees), so that neighbouring branches always differ
/// clearly however many there are, and the first few, usually the largest,
/// differ most. Everything below a branch keeps its hue and gets lighter and
/// softer ring by ring, up to PALETTE_DEPTH_STEPS rings below the branch.
/// `branch` is the index of the root's child above the node (the child itself
/// for depth 1); the root (depth 0, or a branch of NO_PARENT meaning none) gets
/// ROOT_COLOUR. A branch index out of range is taken modulo the count. O(1).
inline Rgb nodeColour(std::uint32_t branch, std::uint32_t branchCount, std::uint32_t depth) {
  if (depth == 0 || branch == std::numeric_limits<std::uint32_t>::max()) return ROOT_COLOUR;
  constexpr double GOLDEN_TURN = 0.3819660112501051;  // 1 - 1/phi of a turn
  std::uint32_t count = std::max<std::uint32_t>(branchCount, 1);
  double hue = 0.58 + static_cast<double>(branch % count) * GOLDEN_TURN;
  double step = std::min(depth - 1, PALETTE_DEPTH_STEPS);
  double lightness = 0.50 + 0.055 * step;
  double saturation = 0.62 - 0.04 * step;
  return hslToRgb(hue, saturation, lightness);
}

/// Appends the colour as "#rrggbb", in lower-case hexadecimal. O(1).
inline void appendHex(std::string& out, const Rgb& colour) {
  static const char HEX[] = "0123456789abcdef";
  out += '#';
  for (unsigned char v : {colour.r, colour.g, colour.b}) {
    out += HEX[v >> 4];
    out += HEX[v & 0xF];
  }
}

/// The colour as "#rrggbb". O(1).
inline std::string toHex(const Rgb& colour) {
  std::string text;
  appendHex(text, colour);
  return text;
}

}  // namespace hv

#endif  // HALVANE_CLI_PALETTE_H
