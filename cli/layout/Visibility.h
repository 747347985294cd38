#ifndef HALVANE_CLI_VISIBILITY_H
#define HALVANE_CLI_VISIBILITY_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace hv {

/// A sector narrower or thinner than this, in picture units (pixels), is a
/// speck: it is left out of a picture, and so is everything inside it.
constexpr double MIN_VISIBLE_SECTOR = 0.5;

/// The smallest font size, in picture units, worth drawing a label in.
constexpr double SMALLEST_LABEL_FONT = 7.0;

/// The label's font size as a share of the label height the layout gives it,
/// so that neighbouring labels keep some air between them.
constexpr double LABEL_FONT_PER_HEIGHT = 0.82;

/// The rough advance of one character of a sans-serif font, in font sizes.
constexpr double LABEL_CHARACTER_WIDTH = 0.6;

/// Free room at each end of a label, in characters.
constexpr double LABEL_END_PADDING = 0.6;

/// Whether a sector shows at a picture's scale. `arcLength` is the length of
/// its outer arc and `ringWidth` the width of its ring, both in layout units;
/// `scale` is picture units per layout unit. A NaN or negative measure never
/// shows. O(1).
inline bool sectorVisible(double arcLength, double ringWidth, double scale) {
  return arcLength * scale >= MIN_VISIBLE_SECTOR && ringWidth * scale >= MIN_VISIBLE_SECTOR;
}

/// Whether a sector outline of `count` points (its inner arc, then its outer
/// arc, half of the points each) goes all the way round, as the root's does:
/// each arc ends where it began, and the inner arc's middle lies elsewhere.
/// Such an outline is drawn as two circles filled by the even-odd rule, not
/// as its polygon, whose step from the inner to the outer circle would show
/// as a seam. `x(i)` and `y(i)` give point i in picture units; points closer
/// than a hundredth of a unit meet. O(1).
template <typename X, typename Y>
bool isFullRing(std::size_t count, X x, Y y) {
  if (count < 8 || count % 2 != 0) return false;
  const std::size_t half = count / 2;
  auto meet = [&](std::size_t a, std::size_t b) {
    return std::hypot(x(a) - x(b), y(a) - y(b)) < 0.01;
  };
  return meet(0, half - 1) && meet(half, count - 1) && !meet(0, half / 2);
}

/// The number of characters of a UTF-8 text: every byte that does not
/// continue a sequence counts once, so that a stray or invalid byte (which a
/// writer shows as one replacement character) counts as one too. O(bytes).
inline std::size_t displayLength(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

/// The font size, in picture units, of a label of `characters` characters
/// drawn along a label path `pathLength` long whose label height (the
/// smallest over the path's points) is `height`, both in picture units. The
/// font follows the height (LABEL_FONT_PER_HEIGHT of it, at most `maxFont`)
/// and shrinks for a long text until the text with its end padding fits the
/// path. Returns 0 when the label does not fit at SMALLEST_LABEL_FONT or
/// more, for an empty text, and for any NaN or negative measure. O(1).
inline double labelFontSize(std::size_t characters, double pathLength, double height,
                            double maxFont) {
  if (characters == 0 || std::isnan(pathLength) || std::isnan(height)) return 0;
  double ems = (static_cast<double>(characters) + 2 * LABEL_END_PADDING) * LABEL_CHARACTER_WIDTH;
  double font = std::min({height * LABEL_FONT_PER_HEIGHT, maxFont, pathLength / ems});
  return font >= SMALLEST_LABEL_FONT ? font : 0.0;
}

/// Whether a label of `characters` characters fits its path (see labelFontSize).
inline bool labelFits(std::size_t characters, double pathLength, double height, double maxFont) {
  return labelFontSize(characters, pathLength, height, maxFont) > 0;
}

/// Whether text set along a label path from its first point to its last would
/// stand upside down. (`dx`, `dy`) is the path's chord, last point minus first,
/// in picture axes where y grows downwards. Text runs left to right; a chord
/// pointing leftwards reads upside down, and so does one pointing straight up
/// (within a millionth of its length), so that vertical labels all read
/// downwards. Such a path is drawn from its last point to its first. O(1).
inline bool labelRunsBackwards(double dx, double dy) {
  double length = std::hypot(dx, dy);
  if (!(length > 0)) return false;
  if (std::fabs(dx) <= 1e-6 * length) return dy < 0;
  return dx < 0;
}

}  // namespace hv

#endif  // HALVANE_CLI_VISIBILITY_H
