#ifndef HALVANE_CLI_FRAMEWORKTEXT_H
#define HALVANE_CLI_FRAMEWORKTEXT_H

// The framework's text form of numbers and points (as an output stream
// writes them, six significant digits), written without a stream.

#include <cstddef>

#include "velmora/Vector.h"

namespace hv {
namespace writers {

/// The most characters putStreamNumber writes ("-1.23457e-308").
constexpr int STREAM_NUMBER_CHARS = 16;

/// `v` as printf's %.6g writes it, at `o` (room for STREAM_NUMBER_CHARS).
/// Returns the end of the text. O(1).
char* putStreamNumber(char* o, double v);
/// The same for a float, which a stream writes as the double it equals.
char* putStreamNumber(char* o, float v);

/// The most characters putStreamPoint writes.
constexpr std::size_t STREAM_POINT_CHARS = 3 * STREAM_NUMBER_CHARS + 4;

/// A point as the framework writes it, "(x,y,z)", at `o` (room for
/// STREAM_POINT_CHARS). Returns the end of the text. O(1).
char* putStreamPoint(char* o, const vlm::Coord& p);
/// The same for a point given as its three floats.
char* putStreamPoint(char* o, const float* p);

}  // namespace writers
}  // namespace hv

#endif  // HALVANE_CLI_FRAMEWORKTEXT_H
