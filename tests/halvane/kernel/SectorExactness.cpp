// sector-exactness: a long randomised comparison of the fast sector kernel
// with the plain computation, coordinate by coordinate and bit for bit.
//
//   sector-exactness [-j THREADS] [-n COORDINATES] [--seed SEED]
//
// Checks at least COORDINATES (default 10^10) x and y coordinates of sectors'
// outlines and labels, on THREADS threads (default 4), and prints how many it
// checked and how many differ from the float of the plain double; each
// difference (up to 20) is printed with its sector, ready to go into a test.
// Exits with 0 only when none differs. The sectors are a function of the seed
// and their number alone, whatever the number of threads.
//
// The sectors: most as a layout hands them out (any place in the turn, spans
// from 10^-9 to pi/2, both label kinds); a quarter built so that one chosen
// coordinate's plain double lies within a few last places of a float rounding
// midpoint, where a fast result a little off would round the other way; some
// on and across the axes, from -0, wider than pi/2, or of unusual radii.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "halvane/SectorKernel.h"

namespace {

namespace kernel = halvane::kernel;

constexpr double PI = 3.141592653589793;
constexpr double TURN_START = -1.5707963267948966;
constexpr double AXES[] = {-1.5707963267948966, 0.0, 1.5707963267948966, 3.141592653589793,
                           4.71238898038469};

struct Sector {
  double alpha1, alpha2, radius, radiusIncr;
};

// The plain computation, straight from the geometry: the doubles of every x
// and y, and the label heights.
struct Plain {
  double polygon[2 * kernel::POLYGON_POINTS];
  double label[2 * halvane::ARC_LABEL_POINTS];
  double heights[halvane::ARC_LABEL_POINTS];
  float radial[2 * halvane::RADIAL_LABEL_POINTS];
  unsigned int labelPoints;
};

void plainSector(const Sector& s, Plain& p) {
  const double span = s.alpha2 - s.alpha1;
  const double dalpha = span / 49;
  const double labelLength = span * (s.radius + s.radiusIncr / 2);
  double labelHeight = s.radiusIncr / 2;
  const double labelratio = labelLength / labelHeight;
  if (labelratio < 4) labelHeight = labelLength / 4;
  double alpha = s.alpha1;
  for (int i = 0; i < 50; ++i, alpha += dalpha) {
    p.polygon[2 * i] = s.radius * std::cos(alpha);
    p.polygon[2 * i + 1] = s.radius * std::sin(alpha);
  }
  const double outer = s.radius + s.radiusIncr;
  alpha = s.alpha2;
  for (int i = 50; i < 100; ++i, alpha -= dalpha) {
    p.polygon[2 * i] = outer * std::cos(alpha);
    p.polygon[2 * i + 1] = outer * std::sin(alpha);
  }
  if (!(labelratio < 1)) {
    double alpha1label = s.alpha1, dalphalabel = dalpha;
    if (span > 1.5707963267948966) {
      alpha1label = (s.alpha2 + s.alpha1) / 2 - 0.7853981633974483;
      dalphalabel = 0.031415926535897934;
    }
    const double middle = s.radius + s.radiusIncr / 2;
    alpha = alpha1label + dalphalabel;
    for (int i = 0; i < 48; ++i, alpha += dalphalabel) {
      p.label[2 * i] = middle * std::cos(alpha);
      p.label[2 * i + 1] = middle * std::sin(alpha);
      p.heights[i] = labelHeight;
    }
    p.labelPoints = 48;
    return;
  }
  const double halpha = (s.alpha2 + s.alpha1) / 2;
  double r1 = s.radius, r2 = outer;
  if (labelratio < 0.16666666666666666 && labelLength > 0) {
    const double d = s.radiusIncr - 4 * labelLength;
    r1 = s.radius + d;
    r2 = outer - d;
  }
  const float p1[2] = {static_cast<float>(r1 * std::cos(halpha)),
                       static_cast<float>(r1 * std::sin(halpha))};
  const float p5[2] = {static_cast<float>(r2 * std::cos(halpha)),
                       static_cast<float>(r2 * std::sin(halpha))};
  for (int c = 0; c < 2; ++c) {
    const float sum15 = p1[c] + p5[c];
    const float p3 = sum15 / 2.0f;
    const float sum13 = p1[c] + p3, sum35 = p3 + p5[c];
    p.radial[c] = p1[c];
    p.radial[2 + c] = sum13 / 2.0f;
    p.radial[4 + c] = sum35 / 2.0f;
    p.radial[6 + c] = p5[c];
  }
  const double s1 = r1 * span / 2, s5 = r2 * span / 2, s3 = (s1 + s5) / 2;
  p.heights[0] = s1;
  p.heights[1] = (s1 + s3) / 2;
  p.heights[2] = (s3 + s5) / 2;
  p.heights[3] = s5;
  p.labelPoints = 4;
}

bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The nearest midpoint of two neighbouring floats to v.
double nearestMidpoint(double v) {
  const float f = static_cast<float>(v);
  const double up = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2;
  const double down = (static_cast<double>(f) + std::nextafter(f, -INFINITY)) / 2;
  return std::fabs(up - v) < std::fabs(down - v) ? up : down;
}

enum Kind { LAYOUT, NEAR_MIDPOINT, AXIS, MINUS_ZERO, WIDE, ODD_RADII, KINDS };
const char* const KIND_NAMES[KINDS] = {"as a layout", "near a midpoint", "at an axis",
                                       "from -0",     "wider than pi/2", "of odd radii"};

class SectorDraw {
 public:
  explicit SectorDraw(std::uint64_t seed) : rng(seed) {}

  Sector next(Kind& kind) {
    const unsigned int pick = rng() % 64;
    kind = pick < 36   ? LAYOUT
           : pick < 52 ? NEAR_MIDPOINT
           : pick < 58 ? AXIS
           : pick < 59 ? MINUS_ZERO
           : pick < 61 ? WIDE
                       : ODD_RADII;
    switch (kind) {
      case NEAR_MIDPOINT:
        return nearMidpoint();
      case AXIS: {
        Sector s = layout();
        const double span = s.alpha2 - s.alpha1;
        const double axis = AXES[rng() % 5];
        const unsigned int where = rng() % 3;
        s.alpha1 = where == 0 ? axis : where == 1 ? axis - span : axis - span * unit();
        s.alpha2 = where == 1 ? axis : s.alpha1 + span;
        return s;
      }
      case MINUS_ZERO: {
        Sector s = layout();
        const double spans[] = {-0.0,   0.0,    5e-324, -5e-324,
                                1e-310, 1e-300, 1e-20,  s.alpha2 - s.alpha1};
        s.alpha1 = -0.0;
        s.alpha2 = spans[rng() % 8];
        return s;
      }
      case WIDE: {
        Sector s = layout();
        const double span = 1.5707963267948968 + (2 * PI - 1.5707963267948968) * unit();
        s.alpha1 = TURN_START + (2 * PI - span) * unit();
        s.alpha2 = s.alpha1 + span;
        return s;
      }
      case ODD_RADII: {
        Sector s = layout();
        s.radius = std::pow(10.0, -40 + 80 * unit()) * (rng() % 4 == 0 ? -1 : 1);
        s.radiusIncr = s.radius * std::pow(10.0, -6 + 7 * unit()) * (rng() % 4 == 0 ? -1 : 1);
        return s;
      }
      default:
        return layout();
    }
  }

 private:
  double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

  // A sector as a layout may hand it out: the ring's width from a label ratio
  // (middle arc over half the width) that gives either label kind.
  Sector layout() {
    const double span = 1e-9 * std::pow(1.5707963267948966 / 1e-9, unit());
    const double alpha1 = TURN_START + (2 * PI - span) * unit();
    const double radius = 10 + 990 * unit() * unit();
    const double ratio = std::max(1.5 * span, std::pow(10.0, -4 + 6 * unit()));
    const double radiusIncr = 2 * span * radius / (ratio - span);
    return {alpha1, alpha1 + span, radius, radiusIncr};
  }

  // A layout sector whose ring is moved so that one coordinate's plain double
  // comes within a few last places of a float rounding midpoint.
  Sector nearMidpoint() {
    for (;;) {
      Sector s = layout();
      const double dalpha = (s.alpha2 - s.alpha1) / 49;
      const unsigned int arc = rng() % 3;  // inner, outer, label
      const unsigned int steps = rng() % 50;
      const bool y = rng() % 2 == 1;
      const double middle = s.radius + s.radiusIncr / 2;
      const bool arcLabel = !((s.alpha2 - s.alpha1) * middle / (s.radiusIncr / 2) < 1);
      if (arc == 2 && (!arcLabel || steps < 1 || steps > 48)) continue;
      double angle = arc == 1 ? s.alpha2 : s.alpha1;
      for (unsigned int i = 0; i < steps; ++i) angle = arc == 1 ? angle - dalpha : angle + dalpha;
      const double trig = y ? std::sin(angle) : std::cos(angle);
      const double r = arc == 0 ? s.radius : arc == 1 ? s.radius + s.radiusIncr : middle;
      const double v = r * trig;
      if (!(std::fabs(v) > 1e-30)) continue;
      const double moved = r * (nearestMidpoint(v) / v);
      if (arc == 0) s.radius = moved;
      if (arc == 1) s.radiusIncr = moved - s.radius;
      if (arc == 2) s.radiusIncr = 2 * (moved - s.radius);
      return s;
    }
  }

  std::mt19937_64 rng;
};

struct Totals {
  std::uint64_t coordinates = 0;
  std::uint64_t sectors = 0;
  std::uint64_t differences = 0;
  std::uint64_t kindSectors[KINDS] = {};
};

constexpr unsigned int REPORTED = 20;
std::mutex reportLock;
unsigned int reported = 0;

void report(const Sector& s, Kind kind, const char* what, unsigned int point, char component,
            float fast, float plain) {
  std::lock_guard<std::mutex> lock(reportLock);
  if (reported++ >= REPORTED) return;
  std::printf(
      "difference: {%.17g, %.17g, %.17g, %.17g} (%s), %s point %u %c: %.9g instead of %.9g\n",
      s.alpha1, s.alpha2, s.radius, s.radiusIncr, KIND_NAMES[kind], what, point, component,
      static_cast<double>(fast), static_cast<double>(plain));
}

// Compares one sector; returns the number of differing values (coordinates,
// and anything else that differs counts one) and adds the x and y
// coordinates compared to `coordinates`. With `into`, the outline is written
// there, as the layout has it written into the vector it stores, x and y
// over NaN and z left at 0, and then compared.
std::uint64_t compare(const Sector& s, Kind kind, kernel::Isa isa, kernel::SectorBuffers& fast,
                      Plain& plain, std::uint64_t& coordinates, float* into) {
  if (into != nullptr) {
    for (unsigned int i = 0; i < 3 * kernel::POLYGON_POINTS; ++i)
      into[i] = i % 3 == 2 ? 0.0f : std::numeric_limits<float>::quiet_NaN();
    kernel::computeSectorInto(s.alpha1, s.alpha2, s.radius, s.radiusIncr, into, fast, isa);
    std::memcpy(fast.polygon, into, sizeof fast.polygon);
  } else {
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, fast, isa);
  }
  plainSector(s, plain);
  std::uint64_t differences = 0;
  for (unsigned int i = 0; i < kernel::POLYGON_POINTS; ++i) {
    for (unsigned int c = 0; c < 2; ++c) {
      const float expected = static_cast<float>(plain.polygon[2 * i + c]);
      if (!sameBits(fast.polygon[3 * i + c], expected)) {
        ++differences;
        report(s, kind, "polygon", i, "xy"[c], fast.polygon[3 * i + c], expected);
      }
    }
    if (!sameBits(fast.polygon[3 * i + 2], 0.0f)) {
      ++differences;
      report(s, kind, "polygon", i, 'z', fast.polygon[3 * i + 2], 0.0f);
    }
  }
  coordinates += 2 * kernel::POLYGON_POINTS;
  if (fast.labelPoints != plain.labelPoints) {
    report(s, kind, "label kind", fast.labelPoints, '-', 0, 0);
    return differences + 1;
  }
  for (unsigned int i = 0; i < plain.labelPoints; ++i) {
    for (unsigned int c = 0; c < 2; ++c) {
      const float expected = plain.labelPoints == 4 ? plain.radial[2 * i + c]
                                                    : static_cast<float>(plain.label[2 * i + c]);
      if (!sameBits(fast.labelPath[3 * i + c], expected)) {
        ++differences;
        report(s, kind, "label", i, "xy"[c], fast.labelPath[3 * i + c], expected);
      }
    }
    if (!sameBits(fast.labelPath[3 * i + 2], 0.0f)) {
      ++differences;
      report(s, kind, "label", i, 'z', fast.labelPath[3 * i + 2], 0.0f);
    }
    if (std::memcmp(&fast.labelHeights[i], &plain.heights[i], sizeof(double)) != 0) {
      ++differences;
      report(s, kind, "label height", i, '-', 0, 0);
    }
  }
  coordinates += 2 * plain.labelPoints;
  return differences;
}

constexpr std::uint64_t CHUNK = 4096;  // sectors per unit of work

// Sector i of chunk c comes from the chunk's own generator.
void work(std::uint64_t seed, std::uint64_t target, std::atomic<std::uint64_t>& nextChunk,
          std::atomic<std::uint64_t>& done, Totals& totals) {
  kernel::SectorBuffers fast;
  Plain plain;
  float outline[3 * kernel::POLYGON_POINTS];
  const bool avx = kernel::avxAvailable();
  while (done.load() < target) {
    const std::uint64_t chunk = nextChunk++;
    SectorDraw draw(seed * 0x9E3779B97F4A7C15ull + chunk);
    std::uint64_t coordinates = 0;
    for (std::uint64_t i = 0; i < CHUNK; ++i) {
      Kind kind;
      const Sector s = draw.next(kind);
      // Both instruction sets, turn about, and every other pair of sectors
      // into memory of the caller's.
      const kernel::Isa isa = avx && i % 2 == 0 ? kernel::Isa::Avx : kernel::Isa::Portable;
      float* into = i % 4 < 2 ? outline : nullptr;
      totals.differences += compare(s, kind, isa, fast, plain, coordinates, into);
      ++totals.kindSectors[kind];
    }
    totals.sectors += CHUNK;
    totals.coordinates += coordinates;
    done += coordinates;
  }
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: sector-exactness [-j THREADS] [-n COORDINATES] [--seed SEED]\n");
  std::exit(2);
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 1) || value > 1e18) usage();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned int threads = 4;
  std::uint64_t target = 10000000000ull;
  std::uint64_t seed = 20261223;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) usage();
    if (arg == "-j") {
      threads = static_cast<unsigned int>(number(argv[++i]));
    } else if (arg == "-n") {
      target = number(argv[++i]);
    } else if (arg == "--seed") {
      seed = number(argv[++i]);
    } else {
      usage();
    }
  }
  if (threads > 256) usage();

  std::printf("checking %llu coordinates on %u threads, seed %llu\n",
              static_cast<unsigned long long>(target), threads,
              static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::atomic<std::uint64_t> nextChunk{0}, done{0};
  std::vector<Totals> totals(threads);
  std::vector<std::thread> pool;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned int t = 0; t < threads; ++t) {
    pool.emplace_back(work, seed, target, std::ref(nextChunk), std::ref(done), std::ref(totals[t]));
  }
  // Progress on a terminal.
  if (isatty(STDERR_FILENO)) {
    while (done.load() < target) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::fprintf(stderr, "\r%5.1f%%", 100.0 * static_cast<double>(done.load()) / target);
    }
    std::fprintf(stderr, "\r");
  }
  for (std::thread& t : pool) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  Totals sum;
  for (const Totals& t : totals) {
    sum.coordinates += t.coordinates;
    sum.sectors += t.sectors;
    sum.differences += t.differences;
    for (int k = 0; k < KINDS; ++k) sum.kindSectors[k] += t.kindSectors[k];
  }
  std::printf("sectors: %llu (", static_cast<unsigned long long>(sum.sectors));
  for (int k = 0; k < KINDS; ++k) {
    std::printf("%s%llu %s", k == 0 ? "" : ", ",
                static_cast<unsigned long long>(sum.kindSectors[k]), KIND_NAMES[k]);
  }
  std::printf(")\ncoordinates checked: %llu\ndifferences: %llu\ntime: %.0f s\n",
              static_cast<unsigned long long>(sum.coordinates),
              static_cast<unsigned long long>(sum.differences), seconds);
  return sum.differences == 0 ? 0 : 1;
}
