#ifndef HALVANE_CLI_DRAW_CHANGESCALE_H
#define HALVANE_CLI_DRAW_CHANGESCALE_H

#include <algorithm>
#include <cmath>

#include "draw/Palette.h"
#include "draw/Scene.h"
#include "layout/Drawing.h"

namespace hv {

/// What a node's change against the tree it is compared with is.
enum class Change { Grew, Shrank, New, Gone, Same };

/// The change from subtree weight `old` to `now`: new where only now
/// weighs, gone where only old did. O(1).
inline Change changeOf(double now, double old) {
  if (old <= 0 && now > 0) return Change::New;
  if (now <= 0 && old > 0) return Change::Gone;
  return now > old ? Change::Grew : now < old ? Change::Shrank : Change::Same;
}

/// One colour of the scale of change: hue (turns), saturation, and the
/// lightness at the smallest change, which falls by `deepen` as the change
/// grows to the whole of the node's larger weight.
struct ChangeTone {
  double hue;
  double saturation;
  double lightness;
  double deepen;
};

/// The diverging scale of change, which every picture and the page colour
/// by (the page gets these numbers in its data): green for what grew,
/// deeper the more it grew against its size; red for what shrank; full
/// colours for what is new and what is gone; a pale neutral for what stayed.
struct ChangeScale {
  ChangeTone grew, shrank, added, gone, same;
};
inline constexpr ChangeScale CHANGE_SCALE{{0.33, 0.45, 0.84, 0.34},
                                          {0.02, 0.55, 0.86, 0.30},
                                          {0.36, 0.62, 0.36, 0},
                                          {0.0, 0.62, 0.45, 0},
                                          {0.12, 0.08, 0.86, 0}};

inline const ChangeTone& toneOf(Change change) {
  switch (change) {
    case Change::Grew:
      return CHANGE_SCALE.grew;
    case Change::Shrank:
      return CHANGE_SCALE.shrank;
    case Change::New:
      return CHANGE_SCALE.added;
    case Change::Gone:
      return CHANGE_SCALE.gone;
    case Change::Same:
      break;
  }
  return CHANGE_SCALE.same;
}

/// The colour of the change from `old` to `now` on CHANGE_SCALE. O(1).
inline Rgb changeColour(double now, double old) {
  const ChangeTone& tone = toneOf(changeOf(now, old));
  if (!(tone.deepen > 0)) return hslToRgb(tone.hue, tone.saturation, tone.lightness);
  const double share = std::fabs(now - old) / std::max(std::max(now, old), 1e-300);
  return hslToRgb(tone.hue, tone.saturation, tone.lightness - tone.deepen * share);
}

/// Whether the sectors of `drawing` are coloured by their change against an
/// older tree under `scheme`: in a comparison, unless depth or a column
/// colours them. In every picture and on the page alike. O(1).
inline bool colouredByChange(const Drawing& drawing, ColourScheme scheme) {
  return !drawing.oldWeight.empty() && scheme == ColourScheme::Branch;
}

/// The rows of the legend of change: what each colour says, with a weight
/// now and before that takes it.
struct ChangeRow {
  const char* text;
  double now;
  double old;
};
inline constexpr ChangeRow CHANGE_ROWS[] = {{"new", 1, 0},
                                            {"grew", 2, 1},
                                            {"grew a little", 11, 10},
                                            {"no change", 1, 1},
                                            {"shrank a little", 10, 11},
                                            {"shrank", 1, 2},
                                            {"gone", 0, 1}};

}  // namespace hv

#endif  // HALVANE_CLI_DRAW_CHANGESCALE_H
