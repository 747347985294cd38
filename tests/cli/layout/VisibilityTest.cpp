#include "layout/Visibility.h"

#include <gtest/gtest.h>

#include <limits>

namespace hv {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(SectorVisible, NeedsHalfAPixelBothWays) {
  struct Case {
    double arc, width, scale;
    bool visible;
  } cases[] =
      {
          {10, 10, 1, true},        {0.5, 0.5, 1, true},  // exactly the limit shows
          {0.49, 10, 1, false},     {10, 0.49, 1, false},
          {0.01, 0.01, 50, true},  // small layout, large picture
          {100, 100, 0.001, false}, {0, 10, 1, false},
          {-5, 10, 1, false},       {NaN, 10, 1, false},
          {10, NaN, 1, false},      {10, 10, NaN, false},
      };
  for (const Case& c : cases) {
    EXPECT_EQ(sectorVisible(c.arc, c.width, c.scale), c.visible)
        << c.arc << " x " << c.width << " at " << c.scale;
  }
}

TEST(DisplayLength, CountsCharactersNotBytes) {
  struct Case {
    const char* text;
    std::size_t length;
  } cases[] = {
      {"", 0},
      {"src", 3},
      {"caf\xc3\xa9", 4},               // é is two bytes
      {"\xe6\x97\xa5\xe6\x9c\xac", 2},  // two CJK characters
      {"\xf0\x9f\x8c\xb3", 1},          // one four-byte character
      {"a\xff"
       "b",
       3},  // a stray byte counts once
  };
  for (const Case& c : cases) EXPECT_EQ(displayLength(c.text), c.length) << c.text;
}

TEST(LabelFontSize, FollowsTheHeightShrinksForLongTextsAndGivesUpBelowTheSmallestFont) {
  const double maxFont = 30;
  // The ems of n characters with their padding.
  auto ems = [](double n) { return (n + 2 * LABEL_END_PADDING) * LABEL_CHARACTER_WIDTH; };
  struct Case {
    std::size_t characters;
    double pathLength, height, font;
  } cases[] = {
      {4, 1000, 20, 20 * LABEL_FONT_PER_HEIGHT},  // plenty of room: the height decides
      {4, 1000, 100, maxFont},                    // never larger than the maximum
      {40, 10 * ems(40), 20, 10},                 // long text: the length decides
      {40, 6 * ems(40), 20, 0},                   // would need a font below the smallest
      {4, SMALLEST_LABEL_FONT * ems(4), 100, SMALLEST_LABEL_FONT},       // just fits
      {4, 1000, SMALLEST_LABEL_FONT / LABEL_FONT_PER_HEIGHT * 0.99, 0},  // ring too thin
      {0, 1000, 20, 0},                                                  // nothing to write
      {4, NaN, 20, 0},
      {4, 1000, NaN, 0},
      {4, -1000, 20, 0},
      {4, INF, INF, maxFont},
  };
  for (const Case& c : cases) {
    double font = labelFontSize(c.characters, c.pathLength, c.height, maxFont);
    EXPECT_NEAR(font, c.font, 1e-9)
        << c.characters << " chars on " << c.pathLength << " at " << c.height;
    EXPECT_EQ(labelFits(c.characters, c.pathLength, c.height, maxFont), c.font > 0);
  }
}

TEST(LabelRunsBackwards, KeepsTextUpright) {
  struct Case {
    double dx, dy;
    bool backwards;
  } cases[] = {
      {10, 0, false},     {-10, 0, true},  // along the bottom or top of a ring
      {10, 10, false},    {-10, 10, true},   {10, -10, false},
      {-10, -10, true},   {0, 10, false},    {0, -10, true},  // vertical: always read downwards
      {-1e-9, 10, false}, {1e-9, -10, true},                  // nearly vertical counts as vertical
      {0, 0, false},      {NaN, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labelRunsBackwards(c.dx, c.dy), c.backwards) << c.dx << ", " << c.dy;
  }
}

}  // namespace
}  // namespace hv
