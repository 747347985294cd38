// The fast sector computation against the plain one, written here straight
// from the geometry: every float identical bit for bit (the sign of a zero
// included), also where the plain double lies next to a float rounding
// boundary; the label heights and the label's shape exact.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/FloatUlp.h"
#include "halvane/SectorKernel.h"

namespace {

namespace kernel = halvane::kernel;

constexpr double PI = 3.141592653589793;

// The plain computation, step by step as the layout defines it.
struct PlainSector {
  std::vector<float> polygon;    // x, y, z per point
  std::vector<float> labelPath;  // x, y, z per point
  std::vector<double> labelHeights;
  // The x and y doubles before their rounding to float, for the polygon and
  // an arc label (empty for a radial one).
  std::vector<double> polygonDoubles, labelDoubles;
};

void pushPoint(std::vector<float>& points, std::vector<double>& doubles, double radius,
               double alpha) {
  const double x = radius * std::cos(alpha), y = radius * std::sin(alpha);
  points.push_back(static_cast<float>(x));
  points.push_back(static_cast<float>(y));
  points.push_back(0.0f);
  doubles.push_back(x);
  doubles.push_back(y);
}

void pushPoint(std::vector<float>& points, double radius, double alpha) {
  std::vector<double> ignored;
  pushPoint(points, ignored, radius, alpha);
}

PlainSector plainSector(double alpha1, double alpha2, double radius, double radiusIncr) {
  PlainSector s;
  const double dalpha = (alpha2 - alpha1) / 49;
  const double labelLength = (alpha2 - alpha1) * (radius + radiusIncr / 2);
  double labelHeight = radiusIncr / 2;
  const double labelratio = labelLength / labelHeight;
  if (labelratio < 4) labelHeight = labelLength / 4;

  double alpha = alpha1;
  for (int i = 0; i < 50; ++i) {
    pushPoint(s.polygon, s.polygonDoubles, radius, alpha);
    alpha += dalpha;
  }
  double alpha1label = alpha1;
  double dalphalabel = dalpha;
  if (alpha2 - alpha1 > 1.5707963267948966) {
    const double center = (alpha2 + alpha1) / 2;
    alpha1label = center - 0.7853981633974483;
    dalphalabel = 0.031415926535897934;
  }
  alpha = alpha1label + dalphalabel;
  for (int i = 0; i < 48; ++i) {
    pushPoint(s.labelPath, s.labelDoubles, radius + radiusIncr / 2, alpha);
    s.labelHeights.push_back(labelHeight);
    alpha += dalphalabel;
  }
  alpha = alpha2;
  for (int i = 0; i < 50; ++i) {
    pushPoint(s.polygon, s.polygonDoubles, radius + radiusIncr, alpha);
    alpha -= dalpha;
  }
  if (labelratio < 1) {
    s.labelPath.clear();
    s.labelHeights.clear();
    s.labelDoubles.clear();
    const double halpha = (alpha2 + alpha1) / 2;
    double r1 = radius;
    double r2 = radius + radiusIncr;
    if (labelratio < 0.16666666666666666 && labelLength > 0) {
      const double d = radiusIncr - 4 * labelLength;
      r1 = radius + d;
      r2 = (radius + radiusIncr) - d;
    }
    std::vector<float> p1, p5;
    pushPoint(p1, r1, halpha);
    pushPoint(p5, r2, halpha);
    float p2[3], p3[3], p4[3];
    for (int c = 0; c < 3; ++c) {
      const float s15 = p1[c] + p5[c];
      p3[c] = s15 / 2.0f;
    }
    for (int c = 0; c < 3; ++c) {
      const float s13 = p1[c] + p3[c];
      const float s35 = p3[c] + p5[c];
      p2[c] = s13 / 2.0f;
      p4[c] = s35 / 2.0f;
    }
    s.labelPath.insert(s.labelPath.end(), p1.begin(), p1.end());
    s.labelPath.insert(s.labelPath.end(), p2, p2 + 3);
    s.labelPath.insert(s.labelPath.end(), p4, p4 + 3);
    s.labelPath.insert(s.labelPath.end(), p5.begin(), p5.end());
    const double s1 = r1 * (alpha2 - alpha1) / 2;
    const double s5 = r2 * (alpha2 - alpha1) / 2;
    const double s3 = (s1 + s5) / 2;
    s.labelHeights = {s1, (s1 + s3) / 2, (s3 + s5) / 2, s5};
  }
  return s;
}

// The corners of the points' bounding box by a scan from the first point that
// moves a corner only on a strictly smaller or greater component.
void scanBounds(const std::vector<float>& points, float lo[3], float hi[3]) {
  for (int c = 0; c < 3; ++c) lo[c] = hi[c] = points[c];
  for (std::size_t i = 3; i < points.size(); i += 3) {
    for (int c = 0; c < 3; ++c) {
      if (points[i + c] < lo[c]) lo[c] = points[i + c];
      if (points[i + c] > hi[c]) hi[c] = points[i + c];
    }
  }
}

using testsupport::ulpDistance;

// How far the fast results stray from the plain ones, over many sectors.
struct Agreement {
  std::uint64_t components = 0;  // x and y coordinates compared
  std::uint64_t identical = 0;
  std::int64_t maxUlp = 0;

  void addPoints(const float* fast, const std::vector<float>& plain, unsigned int points) {
    for (unsigned int i = 0; i < points; ++i) {
      for (unsigned int c = 0; c < 2; ++c) {
        const std::int64_t d = ulpDistance(fast[3 * i + c], plain[3 * i + c]);
        ++components;
        if (d == 0) ++identical;
        if (d > maxUlp) maxUlp = d;
      }
    }
  }
  double identicalShare() const { return static_cast<double>(identical) / components; }
};

// Compares one sector; returns a description of the first structural
// difference (label kind, heights, z), or an empty string.
std::string compareSector(const kernel::SectorBuffers& fast, const PlainSector& plain,
                          Agreement& agreement) {
  const unsigned int labelPoints = static_cast<unsigned int>(plain.labelHeights.size());
  if (fast.labelPoints != labelPoints) {
    return "label points " + std::to_string(fast.labelPoints) + " instead of " +
           std::to_string(labelPoints);
  }
  for (unsigned int i = 0; i < labelPoints; ++i) {
    if (std::memcmp(&fast.labelHeights[i], &plain.labelHeights[i], sizeof(double)) != 0) {
      return "label height " + std::to_string(i) + " differs";
    }
  }
  for (unsigned int i = 0; i < kernel::POLYGON_POINTS; ++i) {
    if (fast.polygon[3 * i + 2] != 0.0f || std::signbit(fast.polygon[3 * i + 2])) {
      return "polygon z not 0";
    }
  }
  for (unsigned int i = 0; i < labelPoints; ++i) {
    if (fast.labelPath[3 * i + 2] != 0.0f || std::signbit(fast.labelPath[3 * i + 2])) {
      return "label z not 0";
    }
  }
  float lo[3], hi[3];
  scanBounds(std::vector<float>(fast.polygon, fast.polygon + 3 * kernel::POLYGON_POINTS), lo, hi);
  if (std::memcmp(lo, fast.polygonMin, sizeof lo) != 0 ||
      std::memcmp(hi, fast.polygonMax, sizeof hi) != 0) {
    return "bounding box differs from the polygon's";
  }
  agreement.addPoints(fast.polygon, plain.polygon, kernel::POLYGON_POINTS);
  agreement.addPoints(fast.labelPath, plain.labelPath, labelPoints);
  return "";
}

bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first float of `fast` whose bits differ from the plain one (a zero of
// the other sign counts), described; or an empty string.
std::string firstBitDifference(const float* fast, const std::vector<float>& plain,
                               const char* what) {
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (!sameBits(fast[i], plain[i])) {
      std::ostringstream out;
      out.precision(9);
      out << what << " point " << i / 3 << " "
          << "xyz"[i % 3] << ": " << fast[i] << " instead of " << plain[i];
      return out.str();
    }
  }
  return "";
}

// Label kind, heights and box as compareSector checks them, then every float
// of outline and label bit for bit.
std::string bitDifference(const kernel::SectorBuffers& fast, const PlainSector& plain) {
  Agreement ignored;
  std::string difference = compareSector(fast, plain, ignored);
  if (difference.empty()) difference = firstBitDifference(fast.polygon, plain.polygon, "polygon");
  if (difference.empty()) {
    difference = firstBitDifference(fast.labelPath, plain.labelPath, "label");
  }
  return difference;
}

// The instruction sets that this processor runs.
std::vector<kernel::Isa> isas() {
  std::vector<kernel::Isa> all{kernel::Isa::Best, kernel::Isa::Portable};
  if (kernel::avxAvailable()) all.push_back(kernel::Isa::Avx);
  return all;
}

// A family of random sectors: the span drawn log-uniformly from
// [minSpan, maxSpan], the label ratio (middle arc length over half the ring's
// width) from [minRatio, maxRatio], which fixes the ring's width for a drawn
// start radius. Where the sector lies in the layout's full turn is given by
// `place`; near the axes (multiples of pi/2) coordinates come close to zero.
enum class Place {
  Anywhere,
  AcrossAxis,  // an axis direction lies inside the sector
  FromAxis,    // starts on the double nearest an axis, as the root's first child does
  ToAxis,      // ends there: the outer arc starts on the axis
};

struct SectorFamily {
  const char* name;
  double minSpan, maxSpan;
  double minRatio, maxRatio;
  Place place;
  bool expectArcLabel;
};

void PrintTo(const SectorFamily& f, std::ostream* os) {
  *os << f.name;
}

struct Sector {
  double alpha1, alpha2, radius, radiusIncr;
};

std::vector<Sector> drawSectors(const SectorFamily& family, unsigned int count,
                                std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Sector> sectors;
  for (unsigned int i = 0; i < count; ++i) {
    const double span = family.minSpan * std::pow(family.maxSpan / family.minSpan, unit(rng));
    // The ratio always exceeds the span; keep clear of that bound.
    const double minRatio = std::max(family.minRatio, 1.5 * span);
    const double ratio = minRatio + (family.maxRatio - minRatio) * unit(rng);
    const double radius = 10 + 190 * unit(rng);
    // ratio = span * (radius + w / 2) / (w / 2)  =>  w = 2 * span * radius / (ratio - span)
    const double radiusIncr = 2 * span * radius / (ratio - span);
    // The doubles nearest -pi/2, 0, pi/2, pi and 3pi/2.
    const double axes[] = {-1.5707963267948966, 0.0, 1.5707963267948966, 3.141592653589793,
                           4.71238898038469};
    const double axis = axes[std::min(4, static_cast<int>(unit(rng) * 5))];
    double alpha1 = -PI / 2 + (2 * PI - span) * unit(rng);
    if (family.place == Place::AcrossAxis) alpha1 = axis - span * unit(rng);
    if (family.place == Place::FromAxis) alpha1 = axis;
    if (family.place == Place::ToAxis) alpha1 = axis - span;
    const double alpha2 = family.place == Place::ToAxis ? axis : alpha1 + span;
    sectors.push_back({alpha1, alpha2, radius, radiusIncr});
  }
  return sectors;
}

const SectorFamily FAMILIES[] = {
    // name, span, label ratio, place, arc label
    {"arc_label", 0.2, 1.5707963267948966, 4.0, 60.0, Place::Anywhere, true},
    {"arc_label_reduced_height", 0.05, 1.5707963267948966, 1.0, 4.0, Place::Anywhere, true},
    {"radial_label", 1e-4, 0.5, 0.16666666666666666, 1.0, Place::Anywhere, false},
    {"radial_label_with_insets", 1e-7, 0.05, 1e-3, 0.16666666666666666, Place::Anywhere, false},
    {"narrow_radial", 1e-9, 1e-5, 1e-10, 0.999, Place::Anywhere, false},
    {"narrow_arc", 1e-5, 1e-3, 4.0, 8.0, Place::Anywhere, true},
    {"wide_arc", 1.5707963267948968, 2 * PI, 4.0, 60.0, Place::Anywhere, true},
    {"across_axis_arc", 1e-3, 1.5707963267948966, 1.0, 40.0, Place::AcrossAxis, true},
    {"across_axis_radial", 1e-8, 0.1, 1e-3, 0.999, Place::AcrossAxis, false},
    {"from_axis_arc", 1e-3, 1.5707963267948966, 1.0, 40.0, Place::FromAxis, true},
    {"from_axis_radial", 1e-8, 0.1, 1e-3, 0.999, Place::FromAxis, false},
    {"to_axis_arc", 1e-3, 1.5707963267948966, 1.0, 40.0, Place::ToAxis, true},
    {"to_axis_radial", 1e-8, 0.1, 1e-3, 0.999, Place::ToAxis, false},
};

class SectorKernelFamily : public testing::TestWithParam<SectorFamily> {};

// The fast route on many sectors of one family: the label has the plain
// kind and exact heights, every coordinate is within one unit in the last
// place and nearly all are identical.
TEST_P(SectorKernelFamily, MatchesThePlainComputation) {
  const SectorFamily& family = GetParam();
  const std::vector<Sector> sectors = drawSectors(family, 3000, 20261222);
  Agreement agreement;
  kernel::SectorBuffers fast;
  for (const Sector& s : sectors) {
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, fast);
    const PlainSector plain = plainSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr);
    ASSERT_EQ(plain.labelHeights.size(), family.expectArcLabel ? 48u : 4u)
        << "the family does not draw the label it names";
    const std::string difference = compareSector(fast, plain, agreement);
    ASSERT_EQ(difference, "") << "sector [" << s.alpha1 << ", " << s.alpha2 << "] radius "
                              << s.radius << " width " << s.radiusIncr;
  }
  EXPECT_LE(agreement.maxUlp, 1);
  EXPECT_GE(agreement.identicalShare(), 0.99999)
      << agreement.components - agreement.identical << " of " << agreement.components
      << " coordinates differ";
  RecordProperty("coordinates", std::to_string(agreement.components));
  RecordProperty("differing", std::to_string(agreement.components - agreement.identical));
  RecordProperty("max_ulp", std::to_string(agreement.maxUlp));
}

// Every coordinate is the plain float bit for bit, on both instruction sets.
TEST_P(SectorKernelFamily, EveryFloatIsThePlainOne) {
  const std::vector<Sector> sectors = drawSectors(GetParam(), 2000, 20261223);
  kernel::SectorBuffers fast;
  for (const kernel::Isa isa : isas()) {
    for (const Sector& s : sectors) {
      kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, fast, isa);
      ASSERT_EQ(bitDifference(fast, plainSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr)), "")
          << "sector [" << s.alpha1 << ", " << s.alpha2 << "] radius " << s.radius << " width "
          << s.radiusIncr << ", instruction set " << static_cast<int>(isa);
    }
  }
}

// Both instruction sets give the same bits.
TEST_P(SectorKernelFamily, AvxAndPortableRoutesAgreeBitForBit) {
  if (!kernel::avxAvailable()) GTEST_SKIP() << "no AVX on this processor";
  const std::vector<Sector> sectors = drawSectors(GetParam(), 500, 7);
  kernel::SectorBuffers portable, avx;
  for (const Sector& s : sectors) {
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, portable,
                          kernel::Isa::Portable);
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, avx, kernel::Isa::Avx);
    ASSERT_EQ(portable.labelPoints, avx.labelPoints);
    ASSERT_EQ(std::memcmp(portable.polygon, avx.polygon, sizeof avx.polygon), 0);
    ASSERT_EQ(std::memcmp(portable.labelPath, avx.labelPath, 3 * sizeof(float) * avx.labelPoints),
              0);
    ASSERT_EQ(
        std::memcmp(portable.labelHeights, avx.labelHeights, sizeof(double) * avx.labelPoints), 0);
  }
}

// An outline written into the caller's memory has the bits of the one in the
// buffers: x and y of every point written, each z (0) left alone, and the
// buffers' own outline not touched; label and box as from computeSector.
TEST_P(SectorKernelFamily, OutlineIntoCallersMemoryIsTheSame) {
  const std::vector<Sector> sectors = drawSectors(GetParam(), 500, 11);
  const float UNWRITTEN = std::numeric_limits<float>::quiet_NaN();
  constexpr float BUFFER_MARK = 7.5f;
  kernel::SectorBuffers fast, into;
  std::vector<float> outline(3 * kernel::POLYGON_POINTS);
  for (const kernel::Isa isa : isas()) {
    for (const Sector& s : sectors) {
      kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, fast, isa);
      for (std::size_t i = 0; i < outline.size(); ++i) outline[i] = i % 3 == 2 ? 0.0f : UNWRITTEN;
      std::fill(std::begin(into.polygon), std::end(into.polygon), BUFFER_MARK);
      kernel::computeSectorInto(s.alpha1, s.alpha2, s.radius, s.radiusIncr, outline.data(), into,
                                isa);
      const std::vector<float> expected(fast.polygon, fast.polygon + outline.size());
      ASSERT_EQ(firstBitDifference(outline.data(), expected, "outline"), "")
          << "sector [" << s.alpha1 << ", " << s.alpha2 << "] radius " << s.radius << " width "
          << s.radiusIncr << ", instruction set " << static_cast<int>(isa);
      ASSERT_TRUE(std::all_of(std::begin(into.polygon), std::end(into.polygon), [&](float v) {
        return sameBits(v, BUFFER_MARK);
      })) << "the buffers' outline was written";
      ASSERT_EQ(into.labelPoints, fast.labelPoints);
      ASSERT_EQ(std::memcmp(into.labelPath, fast.labelPath, 3 * sizeof(float) * fast.labelPoints),
                0);
      ASSERT_EQ(
          std::memcmp(into.labelHeights, fast.labelHeights, sizeof(double) * fast.labelPoints), 0);
      ASSERT_EQ(std::memcmp(into.polygonMin, fast.polygonMin, sizeof fast.polygonMin), 0);
      ASSERT_EQ(std::memcmp(into.polygonMax, fast.polygonMax, sizeof fast.polygonMax), 0);
    }
  }
}

// The plain route, which wide and unusual sectors take, is exact.
TEST_P(SectorKernelFamily, PlainRouteIsExact) {
  const std::vector<Sector> sectors = drawSectors(GetParam(), 300, 99);
  Agreement agreement;
  kernel::SectorBuffers out;
  for (const Sector& s : sectors) {
    kernel::computeSectorPlain(s.alpha1, s.alpha2, s.radius, s.radiusIncr, out);
    ASSERT_EQ(
        compareSector(out, plainSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr), agreement), "");
  }
  EXPECT_EQ(agreement.identical, agreement.components);
}

INSTANTIATE_TEST_SUITE_P(Families, SectorKernelFamily, testing::ValuesIn(FAMILIES),
                         [](const testing::TestParamInfo<SectorFamily>& info) {
                           return std::string(info.param.name);
                         });

// Single sectors worth a look of their own: the root's full turn, the
// borders between label kinds, a sector of no width, angles far from the
// layout's range, non-finite input.
TEST(SectorKernel, SpecialSectorsMatchThePlainComputation) {
  const double limit = 1.5707963267948966;
  const Sector cases[] = {
      {-PI / 2, 4.71238898038469, 10, 10},      // the root
      {0, limit, 10, 10},                       // exactly pi/2: plain label step
      {0, std::nextafter(limit, 4.0), 10, 10},  // just wider: step pi/100
      {1, 1 + 4.0 / 3, 10, 10},                 // label ratio about 4
      {1, 1 + 1.0 / 3, 10, 10},                 // label ratio about 1
      {1, 1 + 1.0 / 18, 10, 10},                // label ratio about 1/6
      {2, 2, 30, 5},                            // no width at all
      {0.7, 0.7 - 0.3, 30, 5},                  // backwards
      {-limit, -limit + 1e-12, 50, 3},          // the layout's first angle
      {100, 100.5, 20, 4},                      // beyond the fast route's angles
      {-1e-3, 1e-3, 20, 4},                     // across angle zero
      {0.3, 0.3 + 1e-15, 20, 4},                // a few last places wide
      {1, std::numeric_limits<double>::quiet_NaN(), 20, 4},
  };
  kernel::SectorBuffers fast;
  for (const Sector& s : cases) {
    Agreement agreement;
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, fast);
    const PlainSector plain = plainSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr);
    SCOPED_TRACE(testing::Message() << "sector [" << s.alpha1 << ", " << s.alpha2 << "]");
    if (std::isnan(s.alpha2)) {
      // NaN compares as nothing: check that NaN goes where the plain one has it.
      for (unsigned int i = 0; i < 3 * kernel::POLYGON_POINTS; ++i) {
        ASSERT_EQ(std::isnan(fast.polygon[i]), std::isnan(plain.polygon[i])) << i;
      }
      continue;
    }
    ASSERT_EQ(compareSector(fast, plain, agreement), "");
    EXPECT_LE(agreement.maxUlp, 1);
  }
}

// Wide sectors over the same angles share their trigonometry; other radii,
// other angles in between, and a return to the first ones all stay exact.
TEST(SectorKernel, RepeatedWideAnglesStayExact) {
  const double start = -1.5707963267948966, end = 4.71238898038469;
  const Sector sequence[] = {
      {start, end, 10, 10},      {start, end, 21, 6.2213},    {start, end, 28.2, 4.89},
      {start, 3.0, 28.2, 4.89},  {start + 1e-15, end, 40, 3}, {start, end, 40, -3},
      {start, end, 34.1, 4.145}, {0.5, 2.5, 12, 1},           {0.5, 2.5, 13, 2},
  };
  kernel::SectorBuffers fast;
  for (const Sector& s : sequence) {
    Agreement agreement;
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, fast);
    SCOPED_TRACE(testing::Message() << "sector [" << s.alpha1 << ", " << s.alpha2 << "] radius "
                                    << s.radius << " width " << s.radiusIncr);
    ASSERT_EQ(
        compareSector(fast, plainSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr), agreement),
        "");
    EXPECT_EQ(agreement.identical, agreement.components);
  }
}

// A few values worked by hand, so that the reference above is checked too.
TEST(SectorKernel, RootSectorHasTheKnownShape) {
  kernel::SectorBuffers out;
  kernel::computeSector(-PI / 2, 4.71238898038469, 10, 10, out);
  // Starts on the negative y axis on the inner circle, jumps to the outer one.
  EXPECT_NEAR(out.polygon[0], 0.0f, 1e-5);
  EXPECT_FLOAT_EQ(out.polygon[1], -10.0f);
  EXPECT_NEAR(out.polygon[3 * 50], 0.0f, 1e-5);
  EXPECT_FLOAT_EQ(out.polygon[3 * 50 + 1], -20.0f);
  // The label follows the upper part of the middle circle at steps of pi/100.
  ASSERT_EQ(out.labelPoints, 48u);
  for (unsigned int k = 1; k <= 48; ++k) {
    const double angle = PI / 4 + k * PI / 100;
    EXPECT_NEAR(out.labelPath[3 * (k - 1)], 15 * std::cos(angle), 1e-5) << k;
    EXPECT_NEAR(out.labelPath[3 * (k - 1) + 1], 15 * std::sin(angle), 1e-5) << k;
    EXPECT_EQ(out.labelHeights[k - 1], 5.0);
  }
}

TEST(SectorKernel, NarrowRadialLabelRunsInwardsAwayFromTheEdges) {
  // Label length 0.01 * 12.5 = 0.125, ratio 0.05: insets of 0.5 at both ends.
  kernel::SectorBuffers out;
  kernel::computeSector(0.0, 0.01, 10, 5, out);
  ASSERT_EQ(out.labelPoints, 4u);
  const double cosH = std::cos(0.005), sinH = std::sin(0.005);
  EXPECT_FLOAT_EQ(out.labelPath[0], static_cast<float>(14.5 * cosH));
  EXPECT_FLOAT_EQ(out.labelPath[1], static_cast<float>(14.5 * sinH));
  EXPECT_FLOAT_EQ(out.labelPath[9], static_cast<float>(10.5 * cosH));
  EXPECT_FLOAT_EQ(out.labelPath[10], static_cast<float>(10.5 * sinH));
  EXPECT_DOUBLE_EQ(out.labelHeights[0], 14.5 * 0.01 / 2);
  EXPECT_DOUBLE_EQ(out.labelHeights[3], 10.5 * 0.01 / 2);
  EXPECT_GT(out.labelHeights[1], out.labelHeights[2]);
}

// ---------------------------------------------------------------------------
// Coordinates whose plain double lies next to a float rounding boundary, the
// midpoint of two neighbouring floats: there a fast result a few double last
// places off rounds to the other float. Found by moving a radius until the
// named coordinate's double met a midpoint, kept where the series alone gave
// the wrong float; the first two are the two reported cases.

enum class Where { Polygon, Label };

struct NearMidpoint {
  Sector sector;
  Where where;
  unsigned int point;
  char component;  // 'x' or 'y'
};

void PrintTo(const NearMidpoint& c, std::ostream* os) {
  *os << "sector [" << c.sector.alpha1 << ", " << c.sector.alpha2 << "] radius " << c.sector.radius
      << " width " << c.sector.radiusIncr << ", "
      << (c.where == Where::Polygon ? "polygon" : "label") << " point " << c.point << " "
      << c.component;
}

constexpr Where POLYGON = Where::Polygon;
constexpr Where LABEL = Where::Label;

const NearMidpoint NEAR_MIDPOINTS[] = {
    // A root's second leaf of three weighing 814459, 441383 and 900056, with
    // rings of equal area: x of label point 38 is the float of
    // -6.103475332260131, -6.103475 (not -6.1034756).
    {{0.80287664943133441, 2.0892506710403564, 21, 6.2213151776323983}, LABEL, 38, 'x'},
    // y of polygon point 95 is the float of 439.49845886230463, 439.498444
    // (not 439.498474).
    {{1.2199073510268228, 1.2222539267859542, 452.37569297217965, 15.607328841139408},
     POLYGON,
     95,
     'y'},
    // Inner arc.
    {{0.27990005856189737, 1.5731971399013538, 331.67315171580202, 3.7266960787834118},
     POLYGON,
     7,
     'x'},
    {{-0.45918536482604244, 0.28742063333909884, 376.24096722867085, 8.3422590602100062},
     POLYGON,
     23,
     'x'},
    {{2.4161208871904023, 3.7304630051601162, 187.7133824540673, 12.914351452938291},
     POLYGON,
     6,
     'y'},
    {{-0.6009993155259491, 0.095052918346957282, 362.65171631839166, 21.341630362707999},
     POLYGON,
     35,
     'y'},
    // Outer arc.
    {{2.6372392179629571, 2.784591370059649, 208.0478992286391, 4.1896389952122775},
     POLYGON,
     54,
     'x'},
    {{2.716096768182247, 3.8246279148327007, 138.81498158262045, 10.713058773689426},
     POLYGON,
     84,
     'x'},
    {{-0.99672782525659032, -0.80254610414364258, 48.519589050959546, 5.8146779246422469},
     POLYGON,
     62,
     'y'},
    {{2.3904264588754831, 2.5295167075268652, 189.34497103635726, 16.599127350168146},
     POLYGON,
     68,
     'y'},
    // Arc label.
    {{-0.60702875441137782, -0.5219929335736937, 134.2241305475012, 24.439708853842092},
     LABEL,
     12,
     'x'},
    {{3.1851859298410412, 4.5759837527058167, 229.43680739120794, 16.141188687744659},
     LABEL,
     32,
     'x'},
    {{0.24115213604430119, 1.1081797402102913, 109.49132808672199, 21.202402305201417},
     LABEL,
     9,
     'y'},
    {{3.3014166523317909, 4.6904333449671647, 212.59243329093326, 25.99286642685604},
     LABEL,
     19,
     'y'},
};

// How far a double lies from the nearest midpoint of two neighbouring floats.
double midpointDistance(double v) {
  const float f = static_cast<float>(v);
  const double up = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2;
  const double down = (static_cast<double>(f) + std::nextafter(f, -INFINITY)) / 2;
  return std::min(std::fabs(v - up), std::fabs(v - down));
}

class NearMidpointCase : public testing::TestWithParam<NearMidpoint> {};

TEST_P(NearMidpointCase, EveryFloatIsThePlainOne) {
  const NearMidpoint& c = GetParam();
  const Sector& s = c.sector;
  const PlainSector plain = plainSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr);
  // The case still lies where it was found: within a few double last places
  // of a midpoint.
  const std::vector<double>& doubles =
      c.where == Where::Polygon ? plain.polygonDoubles : plain.labelDoubles;
  ASSERT_LT(2 * c.point + 1, doubles.size());
  const double exact = doubles[2 * c.point + (c.component == 'y' ? 1 : 0)];
  EXPECT_LE(midpointDistance(exact), std::fabs(exact) * 0x1p-49) << exact;

  kernel::SectorBuffers fast;
  for (const kernel::Isa isa : isas()) {
    kernel::computeSector(s.alpha1, s.alpha2, s.radius, s.radiusIncr, fast, isa);
    EXPECT_EQ(bitDifference(fast, plain), "") << "instruction set " << static_cast<int>(isa);
    const float* points = c.where == Where::Polygon ? fast.polygon : fast.labelPath;
    EXPECT_TRUE(
        sameBits(points[3 * c.point + (c.component == 'y' ? 1 : 0)], static_cast<float>(exact)));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NearMidpointCase, testing::ValuesIn(NEAR_MIDPOINTS));

// A sector from -0 of no span, or of one too small for its step: the first
// angle stays -0, whose sine is -0, so the first point's y is -0 as the plain
// computation has it; the step of 0 or -0 that follows gives the signs that
// the plain sums give.
TEST(SectorKernel, SectorsFromMinusZeroKeepTheSignsOfZero) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double alpha2s[] = {-0.0, 0.0, tiny, -tiny, 49 * tiny, 1e-310, -1e-310};
  kernel::SectorBuffers fast;
  for (const double alpha2 : alpha2s) {
    for (const kernel::Isa isa : isas()) {
      SCOPED_TRACE(testing::Message()
                   << "sector [-0, " << alpha2 << "], instruction set " << static_cast<int>(isa));
      kernel::computeSector(-0.0, alpha2, 20, 4, fast, isa);
      EXPECT_TRUE(std::signbit(fast.polygon[1])) << fast.polygon[1];
      EXPECT_EQ(bitDifference(fast, plainSector(-0.0, alpha2, 20, 4)), "");
    }
  }
}

// ---------------------------------------------------------------------------
// Bounding boxes of any points, bit for bit as the scan gives them.

struct BoundsCase {
  const char* name;
  unsigned int count;
  // Applied to a cloud of random points with z = +0.
  void (*edit)(std::vector<float>& points);
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
  *os << c.name;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

const BoundsCase BOUNDS_CASES[] = {
    {"one_point", 1, [](std::vector<float>&) {}},
    {"three_points", 3, [](std::vector<float>&) {}},
    {"a_sector", 100, [](std::vector<float>&) {}},
    {"not_whole_vectors", 13, [](std::vector<float>&) {}},
    // Zeros of both signs where a corner lies: the first one found stays.
    {"signed_zero_corner", 100,
     [](std::vector<float>& p) {
       for (std::size_t i = 0; i < p.size(); i += 3) p[i] = std::fabs(p[i]);
       p[3 * 40] = 0.0f;
       p[3 * 7] = -0.0f;
     }},
    {"signed_zero_z", 100,
     [](std::vector<float>& p) {
       p[2] = -0.0f;
       p[3 * 57 + 2] = -0.0f;
     }},
    {"z_not_zero", 100, [](std::vector<float>& p) { p[3 * 33 + 2] = 2.5f; }},
    {"nan_first", 100, [](std::vector<float>& p) { p[0] = NaN; }},
    {"nan_later", 100, [](std::vector<float>& p) { p[3 * 61 + 1] = NaN; }},
    {"nan_in_the_tail", 13, [](std::vector<float>& p) { p[3 * 12] = NaN; }},
};

class PointBoundsCase : public testing::TestWithParam<BoundsCase> {};

TEST_P(PointBoundsCase, MatchesTheScan) {
  const BoundsCase& c = GetParam();
  std::mt19937 rng(c.count);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  std::vector<float> points;
  for (unsigned int i = 0; i < c.count; ++i) {
    points.push_back(coordinate(rng));
    points.push_back(coordinate(rng));
    points.push_back(0.0f);
  }
  c.edit(points);
  float lo[3], hi[3], expectedLo[3], expectedHi[3];
  kernel::pointBounds(points.data(), c.count, lo, hi);
  scanBounds(points, expectedLo, expectedHi);
  EXPECT_EQ(std::memcmp(lo, expectedLo, sizeof lo), 0)
      << lo[0] << " " << lo[1] << " " << lo[2] << " instead of " << expectedLo[0] << " "
      << expectedLo[1] << " " << expectedLo[2];
  EXPECT_EQ(std::memcmp(hi, expectedHi, sizeof hi), 0)
      << hi[0] << " " << hi[1] << " " << hi[2] << " instead of " << expectedHi[0] << " "
      << expectedHi[1] << " " << expectedHi[2];
}

INSTANTIATE_TEST_SUITE_P(Clouds, PointBoundsCase, testing::ValuesIn(BOUNDS_CASES),
                         [](const testing::TestParamInfo<BoundsCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
