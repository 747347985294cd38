#ifndef HALVANE_TESTS_CLI_RANDOMTREES_H
#define HALVANE_TESTS_CLI_RANDOMTREES_H

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "TreeData.h"

namespace hv::test {

/// A random tree of `n` nodes, each below one met before it, named "n0",
/// "n1", ..., with weights of many magnitudes, so that the floats of the
/// layout take every form: small, large, negative, exponents.
inline TreeData randomTree(std::uint32_t n) {
  std::mt19937 random(16);
  TreeData t;
  for (std::uint32_t i = 0; i < n; ++i) {
    t.parent.push_back(i == 0 ? TreeData::NO_PARENT
                              : std::uniform_int_distribution<std::uint32_t>(0, i - 1)(random));
    t.names.push_back("n" + std::to_string(i));
    t.weights.push_back(std::pow(10.0, std::uniform_real_distribution<double>(-6, 9)(random)));
    t.lines.push_back(0);
    t.ids.push_back("");
  }
  return t;
}

}  // namespace hv::test

#endif
