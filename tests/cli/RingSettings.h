#ifndef HALVANE_TESTS_CLI_RINGSETTINGS_H
#define HALVANE_TESTS_CLI_RINGSETTINGS_H

#include "LayoutRun.h"

namespace hv::test {

/// Layout settings with the root's ring `width` wide and `gap` between rings,
/// as --ring-width and --ring-gap give them; everything else the default.
inline LayoutSettings rings(double width, double gap) {
  LayoutSettings l;
  l.setRingWidth = true;
  l.ringWidth = width;
  l.setRingGap = true;
  l.ringGap = gap;
  return l;
}

}  // namespace hv::test

#endif
