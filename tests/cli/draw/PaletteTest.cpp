/*
 * Checks the colour conversion, hex text and branch colouring of the palette. Conversions are
 * compared with fixed channel values, while branch colours are mostly checked by properties: the
 * helpers turn a colour back into hue and lightness, so the tests can require separated neighbours
 * and steady lightening without fixing exact colours.
 */
#include "draw/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace hv {
namespace {

struct HslCase {
  double h, s, l;
  Rgb expected;
};

TEST(HslToRgb, GivesTheWellKnownColours) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Channels round to the nearest integer: dark cyan has a top channel of 0.5, and 127.5 becomes
  // 128.
  const HslCase cases[] = {
      {0.0, 1.0, 0.5, {255, 0, 0}},        // red
      {1.0 / 3, 1.0, 0.5, {0, 255, 0}},    // green
      {2.0 / 3, 1.0, 0.5, {0, 0, 255}},    // blue
      {1.0 / 6, 1.0, 0.5, {255, 255, 0}},  // yellow
      {0.5, 1.0, 0.25, {0, 128, 128}},     // dark cyan
      {0.3, 0.0, 0.5, {128, 128, 128}},    // no saturation: grey whatever the hue
      {0.7, 1.0, 1.0, {255, 255, 255}},    // white
      {0.7, 1.0, 0.0, {0, 0, 0}},          // black
      {1.0, 1.0, 0.5, {255, 0, 0}},        // hue wraps around
      {-1.0 / 3, 1.0, 0.5, {0, 0, 255}},   // negative hue wraps too
      {0.0, 2.0, 0.5, {255, 0, 0}},        // saturation clamped
      {0.0, 1.0, 7.0, {255, 255, 255}},    // lightness clamped
      {0.0, 1.0, nan, {0, 0, 0}},          // NaN lightness counts as 0
      {nan, 1.0, 0.5, {255, 0, 0}},        // NaN hue counts as 0
  };
  for (const HslCase& c : cases) {
    Rgb got = hslToRgb(c.h, c.s, c.l);
    EXPECT_EQ(std::make_tuple(int(got.r), int(got.g), int(got.b)),
              std::make_tuple(int(c.expected.r), int(c.expected.g), int(c.expected.b)))
        << "h=" << c.h << " s=" << c.s << " l=" << c.l;
  }
}

// Hue in turns and lightness of a colour, for checking what nodeColour keeps.
double hueOf(const Rgb& c) {
  double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  // Greys have no hue; returning early also avoids dividing by zero below.
  if (d == 0) return 0;
  double h = mx == r ? std::fmod((g - b) / d, 6.0) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
  h /= 6;
  // fmod keeps the sign, so reds leaning to blue come out negative: {255, 0, 128} gives about
  // -0.084, which becomes 0.916.
  return h < 0 ? h + 1 : h;
}
double lightnessOf(const Rgb& c) {
  return (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 510.0;
}
// Hues lie on a circle, so the shorter way round counts: 0.95 and 0.05 are 0.1 apart, not 0.9.
// Both arguments must lie within 0 to 1.
double turnDistance(double a, double b) {
  double d = std::fabs(a - b);
  return std::min(d, 1 - d);
}

TEST(Rgb, HexTextHasTwoLowerCaseDigitsPerChannel) {
  EXPECT_EQ(toHex(Rgb{0, 0, 0}), "#000000");
  EXPECT_EQ(toHex(Rgb{0x0a, 0xff, 0x5c}), "#0aff5c");
  std::string out = "fill:";
  appendHex(out, Rgb{0xf0, 0x01, 0xb2});
  EXPECT_EQ(out, "fill:#f001b2");
}

TEST(NodeColour, RootIsNeutral) {
  EXPECT_EQ(nodeColour(0, 3, 0), ROOT_COLOUR);
  EXPECT_EQ(nodeColour(std::numeric_limits<std::uint32_t>::max(), 3, 0), ROOT_COLOUR);
  // The maximum branch number stays neutral even at a depth other than 0.
  EXPECT_EQ(nodeColour(std::numeric_limits<std::uint32_t>::max(), 3, 4), ROOT_COLOUR);
}

TEST(NodeColour, NeighbouringBranchesGetClearlyDifferentHues) {
  for (std::uint32_t count : {2u, 5u, 12u, 200u}) {
    std::set<std::tuple<int, int, int>> seen;
    for (std::uint32_t b = 0; b < count; ++b) {
      Rgb c = nodeColour(b, count, 1);
      seen.insert({c.r, c.g, c.b});
      double next = hueOf(nodeColour((b + 1) % count, count, 1));
      // The modulo above wraps the last branch to branch 0, and that pair is exempt from the hue
      // check.
      if (b + 1 < count) {
        EXPECT_GT(turnDistance(hueOf(c), next), 0.3) << b << " of " << count;
      }
    }
    // With 200 branches, repeated colours are tolerated as long as neighbours differ.
    if (count <= 12) {
      EXPECT_EQ(seen.size(), count);
    }
  }
}

TEST(NodeColour, DeeperRingsKeepTheHueAndGetLighterUpToALimit) {
  const std::uint32_t count = 4;
  for (std::uint32_t b = 0; b < count; ++b) {
    double hue = hueOf(nodeColour(b, count, 1));
    double previous = lightnessOf(nodeColour(b, count, 1));
    for (std::uint32_t depth = 2; depth <= PALETTE_DEPTH_STEPS + 1; ++depth) {
      Rgb c = nodeColour(b, count, depth);
      // The small tolerance leaves room for hue shifts from rounding to whole channel values.
      EXPECT_LT(turnDistance(hueOf(c), hue), 0.02) << "branch " << b << " depth " << depth;
      EXPECT_GT(lightnessOf(c), previous) << "branch " << b << " depth " << depth;
      previous = lightnessOf(c);
    }
    EXPECT_LT(previous, 0.9);  // never fades into a white background
    EXPECT_EQ(nodeColour(b, count, PALETTE_DEPTH_STEPS + 1), nodeColour(b, count, 1000));
  }
}

TEST(NodeColour, ToleratesACountOfZeroAndABranchOutOfRange) {
  EXPECT_EQ(nodeColour(0, 0, 1), nodeColour(0, 1, 1));
  // Branch numbers wrap by the count: 7 modulo 5 is 2.
  EXPECT_EQ(nodeColour(7, 5, 2), nodeColour(2, 5, 2));
}

}  // namespace
}  // namespace hv
