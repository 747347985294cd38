#ifndef VELMORA_TESTS_SUPPORT_FLOATULP_H
#define VELMORA_TESTS_SUPPORT_FLOATULP_H

#include <climits>
#include <cstdint>
#include <cstring>

namespace testsupport {

/// Distance of two floats in units in the last place (adjacent floats: 1;
/// +0 and -0: 0).
inline std::int64_t ulpDistance(float a, float b) {
  auto ordered = [](float f) {
    std::int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i < 0 ? std::int64_t{INT32_MIN} - i : std::int64_t{i};
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

}  // namespace testsupport

#endif  // VELMORA_TESTS_SUPPORT_FLOATULP_H
