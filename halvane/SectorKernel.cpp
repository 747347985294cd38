#include "halvane/SectorKernel.h"

#include "rules/SectorMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace halvane {
namespace kernel {

namespace {

// The fast route serves angles up to this size: the outer arc's angles are
// taken as first-order offsets from the inner arc's, and those offsets grow
// with the angles' last place.
constexpr double FAST_ANGLE_LIMIT = 64.0;
// ... offsets from the bisector up to this size (a span of at most pi/2 gives
// pi/4 and a few last places) ...
constexpr double FAST_OFFSET_LIMIT = 0.8;
// ... and radii up to this size, so that no product overflows.
constexpr double FAST_RADIUS_LIMIT = 0x1p100;

// The measures of a sector, as the plain geometry takes them.
using Measures = SectorMeasures;

inline Measures measure(double alpha1, double alpha2, double radius, double radiusIncr) {
  return sectorMeasures(alpha1, alpha2, radius, radiusIncr);
}

// Writes a point's x and y; its z stays 0 as the buffers were made.
inline void storePoint(float* p, double x, double y) {
  p[0] = static_cast<float>(x);
  p[1] = static_cast<float>(y);
}

// The midpoint of two stored points: each component sum rounded to float,
// then halved. Of z, 0 + 0 halved is 0 again and is left alone.
inline void midpoint(float* out, const float* a, const float* b) {
  for (int i = 0; i < 2; ++i) {
    const float sum = a[i] + b[i];
    out[i] = sum / 2.0f;
  }
}

// The four-point label along the bisector, whose cosine and sine are given.
void radialLabel(double alpha1, double alpha2, double radius, double radiusIncr, const Measures& m,
                 double cosBisector, double sinBisector, SectorBuffers& out) {
  double r1 = radius;
  double r2 = radius + radiusIncr;
  if (m.labelratio < NARROW_LABEL_RATIO && m.labelLength > 0) {
    const double d = radiusIncr - 4 * m.labelLength;
    r1 = radius + d;
    r2 = (radius + radiusIncr) - d;
  }
  float p1[2], p3[2], p5[2];
  storePoint(p1, r1 * cosBisector, r1 * sinBisector);
  storePoint(p5, r2 * cosBisector, r2 * sinBisector);
  midpoint(p3, p1, p5);
  float* path = out.labelPath;
  std::memcpy(path, p1, sizeof p1);
  midpoint(path + 3, p1, p3);
  midpoint(path + 6, p3, p5);
  std::memcpy(path + 9, p5, sizeof p5);

  const double s1 = r1 * (alpha2 - alpha1) / 2;
  const double s5 = r2 * (alpha2 - alpha1) / 2;
  const double s3 = (s1 + s5) / 2;
  out.labelHeights[0] = s1;
  out.labelHeights[1] = (s1 + s3) / 2;
  out.labelHeights[2] = (s3 + s5) / 2;
  out.labelHeights[3] = s5;
  out.labelPoints = RADIAL_LABEL_POINTS;
}

// The cosines and sines of the plain route: at the inner arc's angles, the
// outer arc's (in polygon order), the arc label's and the bisector. They
// depend on the two angles only, so a run of sectors over the same angles
// (a chain of only children, each with its parent's whole range) reuses them.
struct PlainAngles {
  double alpha1, alpha2;
  bool filled = false;
  double cosPolygon[POLYGON_POINTS], sinPolygon[POLYGON_POINTS];
  double cosLabel[ARC_LABEL_POINTS], sinLabel[ARC_LABEL_POINTS];
  double cosBisector, sinBisector;

  bool holds(double a1, double a2) const {
    return filled && std::memcmp(&alpha1, &a1, sizeof a1) == 0 &&
           std::memcmp(&alpha2, &a2, sizeof a2) == 0;
  }

  void fill(double a1, double a2, const Measures& m) {
    double alpha = a1;
    for (unsigned int i = 0; i < ARC_POINTS; ++i) {
      cosPolygon[i] = std::cos(alpha);
      sinPolygon[i] = std::sin(alpha);
      alpha += m.dalpha;
    }
    alpha = a2;
    for (unsigned int i = ARC_POINTS; i < POLYGON_POINTS; ++i) {
      cosPolygon[i] = std::cos(alpha);
      sinPolygon[i] = std::sin(alpha);
      alpha -= m.dalpha;
    }
    double alpha1label = a1;
    double dalphalabel = m.dalpha;
    if (a2 - a1 > WIDE_SECTOR) {
      const double center = (a2 + a1) / 2;
      alpha1label = center - LABEL_HALF_SPAN;
      dalphalabel = WIDE_LABEL_STEP;
    }
    alpha = alpha1label + dalphalabel;
    for (unsigned int i = 0; i < ARC_LABEL_POINTS; ++i) {
      cosLabel[i] = std::cos(alpha);
      sinLabel[i] = std::sin(alpha);
      alpha += dalphalabel;
    }
    const double halpha = (a2 + a1) / 2;
    cosBisector = std::cos(halpha);
    sinBisector = std::sin(halpha);
    alpha1 = a1;
    alpha2 = a2;
    filled = true;
  }
};

void plainRoute(double alpha1, double alpha2, double radius, double radiusIncr, PlainAngles& angles,
                float* polygon, SectorBuffers& out) {
  const Measures m = measure(alpha1, alpha2, radius, radiusIncr);
  if (!angles.holds(alpha1, alpha2)) angles.fill(alpha1, alpha2, m);
  const double outer = radius + radiusIncr;
  for (unsigned int i = 0; i < POLYGON_POINTS; ++i) {
    const double r = i < ARC_POINTS ? radius : outer;
    storePoint(polygon + 3 * i, r * angles.cosPolygon[i], r * angles.sinPolygon[i]);
  }
  pointBounds(polygon, POLYGON_POINTS, out.polygonMin, out.polygonMax);
  if (m.labelratio < RADIAL_LABEL_RATIO) {
    radialLabel(alpha1, alpha2, radius, radiusIncr, m, angles.cosBisector, angles.sinBisector, out);
    return;
  }
  const double middle = radius + radiusIncr / 2;
  for (unsigned int i = 0; i < ARC_LABEL_POINTS; ++i) {
    storePoint(out.labelPath + 3 * i, middle * angles.cosLabel[i], middle * angles.sinLabel[i]);
    out.labelHeights[i] = m.labelHeight;
  }
  out.labelPoints = ARC_LABEL_POINTS;
}

// ---------------------------------------------------------------------------
// The fast route.
//
// Let m be the bisector (alpha2 + alpha1) / 2 and t = a - m the offset of an
// angle a reached on the inner arc; |t| stays below pi/4 + a few last places.
// Then cos a = cos m + (cos m (cos t - 1) - sin m sin t) and
// sin a = sin m + (sin m (cos t - 1) + cos m sin t), with cos m and sin m from
// the C library and the two series in t cut as soon as the next term falls
// below 2^-60.
//
// The outer arc runs back from alpha2 by repeated subtraction; its angle b
// lies within a few dozen last places of the inner arc's angle a at the
// mirrored index, so cos b = cos a - (b - a) sin a and
// sin b = sin a + (b - a) cos a to first order. The arc label of a sector of
// at most pi/2 lies at the inner arc's angles 1 to 48: the same cosines and
// sines at another radius.
//
// Exact by construction. The plain route stores the float of p = r * L, L the
// C library's cosine (or sine) of the angle; the fast route has some c near L
// and the double v = r * c. If |v - p| <= B and the ends of [v - B, v + B]
// round to the same float, bit for bit, then so does every double between
// them (rounding to float is monotonic), p included, and the sign of a zero
// with it: a zero of either sign and anything of the other sign cannot round
// alike. Where the ends differ, that one coordinate is computed the plain way.
//
// The bound. e = 2^-53 is the unit roundoff; every operation rounds once
// (contraction is off). For |t| <= 0.8 (FAST_OFFSET_LIMIT): |sin t| <= 0.72,
// 1 - cos t <= 0.31, sinh t - t <= 0.089, cosh t - 1 <= 0.34. The C library's
// cosine and sine are taken to be within one last place, 2e times their size.
// 1. Offset: t = fl(a - m) is within e |t| <= 0.8e of a - m; a cosine or
//    sine has slope at most 1, so the target moves by at most 0.8e.
// 2. Truncation: both series alternate with falling terms; termsFor stops
//    below 2^-60 each, 0.02e together.
// 3. The series in double: a term of Horner's scheme in u = fl(t^2) carries
//    its coefficient's rounding, two per power of u (u's own and the
//    product's), one per addition, and three (or two) for the final products
//    t * u * ps (u * pc): at most 3N + 2 <= 29 for N <= 9 terms, relative to
//    the sum of the terms' sizes. Sine part: 29e * 0.089 plus the rounding of
//    t + ... (0.72e): 3.3e. Cosine part: 29e * 0.34 <= 9.9e.
// 4. Rotation: cm, sm off by 2e |cos m|, 2e |sin m| move
//    cm + (cm C - sm S) by at most 2e |(1, 0.72)| <= 3e; the series' errors
//    by at most |(9.9e, 3.3e)| <= 10.5e; the four roundings add
//    (0.31 + 0.72 + 0.8 + 1.01)e <= 2.9e. With 1 and 2: |c - cos a| <= 17.5e,
//    and the same for s.
// 5. Outer arc: the angles stay below 65 in size, whose half last place is
//    2^-47, so 49 additions each way and the rounding of dalpha leave
//    |d| = |b - a| < 98 * 2^-47 + 4e < 2^-40. The dropped d^2 / 2, the
//    rounding of d and of d * s and the error of s times d are all below
//    0.001e; the subtraction adds 1.01e: |cb - cos b| <= 18.6e, likewise sb.
// 6. Coordinate: |L - cos| <= 2e, and v and p are each rounded once:
//    |v - p| <= |r| (18.6e + 2e) + e |v| + e |p| <= 22.7e |r|.
// So B = 64e |r| = 2^-47 |r|, nearly three times that: rounding v - B and
// v + B gives away at most 1.02e |r|, and 62.9e |r| is left on either side.
// 2^-1020 more covers products below the normal range (2^-1075 off each) and
// puts both zeros into the interval of every result near zero. Radii up to
// 2^100 (FAST_RADIUS_LIMIT) keep everything finite.
//
// The interval's ends round alike unless a float rounding boundary (the
// midpoint of two neighbouring floats, or zero) lies within B of v: a few
// coordinates in a million.

constexpr int MAX_TERMS = 9;
// Series of (sin t - t) / t^3 and (cos t - 1) / t^2 in u = t^2: the
// coefficients (-1)^(i+1) / (2i + 3)! and (-1)^(i+1) / (2i + 2)!.
constexpr double SIN_SERIES[MAX_TERMS] = {
    -1.0 / 6,
    1.0 / 120,
    -1.0 / 5040,
    1.0 / 362880,
    -1.0 / 39916800,
    1.0 / 6227020800.0,
    -1.0 / 1307674368000.0,
    1.0 / 355687428096000.0,
    -1.0 / 121645100408832000.0,
};
constexpr double COS_SERIES[MAX_TERMS] = {
    -1.0 / 2,
    1.0 / 24,
    -1.0 / 720,
    1.0 / 40320,
    -1.0 / 3628800,
    1.0 / 479001600,
    -1.0 / 87178291200.0,
    1.0 / 20922789888000.0,
    -1.0 / 6402373705728000.0,
};

// The number of series terms that make both series exact to 2^-60 for offsets
// up to tmax, or 0 when tmax is beyond what MAX_TERMS covers.
int termsFor(double tmax) {
  // limits[n - 1]: the largest offset for which n terms do. The first dropped
  // term of the cosine series, t^(2n+2) / (2n+2)!, bounds the sine's,
  // t^(2n+3) / (2n+3)!, as long as t < 2n + 3.
  static const auto limits = [] {
    std::array<double, MAX_TERMS> l{};
    double factorial = 2;
    for (int n = 1; n <= MAX_TERMS; ++n) {
      factorial *= (2 * n + 1) * (2 * n + 2);
      l[n - 1] = std::pow(0x1p-60 * factorial, 1.0 / (2 * n + 2));
    }
    return l;
  }();
  for (int n = 1; n <= MAX_TERMS; ++n) {
    if (tmax <= limits[n - 1]) return n;
  }
  return 0;
}

#define HALVANE_ALWAYS_INLINE inline __attribute__((always_inline))

#if defined(__x86_64__) || defined(__i386__)
#define HALVANE_HAVE_AVX_ROUTE 1
#endif

// Vectors of W lanes: doubles, floats, and 64-bit and 32-bit integers of the
// same widths.
template <int W>
struct Lanes;
template <>
struct Lanes<2> {
  typedef double D __attribute__((vector_size(16)));
  typedef float F __attribute__((vector_size(8)));
  typedef long long L __attribute__((vector_size(16)));
  typedef int I __attribute__((vector_size(8)));
};
template <>
struct Lanes<4> {
  typedef double D __attribute__((vector_size(32)));
  typedef float F __attribute__((vector_size(16)));
  typedef long long L __attribute__((vector_size(32)));
  typedef int I __attribute__((vector_size(16)));
};

// B of the bound above, for the coordinates at that radius.
inline double roundingBound(double radius) {
  return std::fabs(radius) * 0x1p-47 + 0x1p-1020;
}

inline bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether every double within `bound` of v rounds to the float that v rounds
// to, the sign of a zero included.
inline bool roundsAlike(double v, double bound) {
  return sameBits(static_cast<float>(v - bound), static_cast<float>(v + bound));
}

// Room for the 50 angles of an arc in whole vectors of either width.
constexpr int PADDED = 52;

// One sector on the fast route: its angles, the cosines and sines at them,
// and what turns them into points.
struct alignas(32) FastSector {
  // a[k]: the inner arc's angles; b[k]: the outer arc's angle at the mirrored
  // index (outer point 49 - k, polygon point 99 - k).
  double a[PADDED];
  double b[PADDED];
  double cosA[PADDED], sinA[PADDED];
  double mid, cosMid, sinMid;
  double radius, outer, middle;
  // roundingBound of each radius.
  double radiusBound, outerBound, middleBound;
  bool arcLabel;
  // Where the outline's points go: x and y of each, z left alone.
  float* polygon;
};

// Helpers take and give vectors by reference: passing a 256-bit vector by
// value would depend on whether the caller has AVX.
template <typename V>
HALVANE_ALWAYS_INLINE void load(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

template <typename V>
HALVANE_ALWAYS_INLINE void store(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// The running corners of the points stored so far, lanes alternating x, y.
template <int W>
struct Corners {
  typename Lanes<W>::F lo, hi;
};

template <typename F>
HALVANE_ALWAYS_INLINE void widen(F& lo, F& hi, const F& v) {
  lo = v < lo ? v : lo;
  hi = v > hi ? v : hi;
}

// The floats of v's lanes, with the interval check of the bound above: the
// lanes whose float it cannot vouch for are marked in `doubtful`. The float
// of v - bound is the float of v wherever the check holds.
template <int W>
HALVANE_ALWAYS_INLINE typename Lanes<W>::F checkedFloats(const typename Lanes<W>::D& v,
                                                         double bound,
                                                         typename Lanes<W>::I& doubtful) {
  typedef typename Lanes<W>::F F;
  typedef typename Lanes<W>::I I;
  const F lo = __builtin_convertvector(v - bound, F);
  const F hi = __builtin_convertvector(v + bound, F);
  I loBits, hiBits;
  std::memcpy(&loBits, &lo, sizeof loBits);
  std::memcpy(&hiBits, &hi, sizeof hiBits);
  doubtful |= loBits ^ hiBits;
  return lo;
}

// The x and y floats of W points; point i goes to p + 3 * STEP * i (STEP 1 or
// -1), its z is left as it is. With a box, the points widen it.
template <int STEP>
HALVANE_ALWAYS_INLINE void storePoints(float* p, const Lanes<2>::F& x, const Lanes<2>::F& y,
                                       Corners<2>* box) {
  typedef Lanes<2>::F F;
  const F p0 = __builtin_shufflevector(x, y, 0, 2);
  const F p1 = __builtin_shufflevector(x, y, 1, 3);
  std::memcpy(p, &p0, sizeof p0);
  std::memcpy(p + 3 * STEP, &p1, sizeof p1);
  if (box != nullptr) {
    widen(box->lo, box->hi, p0);
    widen(box->lo, box->hi, p1);
  }
}

template <int STEP>
HALVANE_ALWAYS_INLINE void storePoints(float* p, const Lanes<4>::F& x, const Lanes<4>::F& y,
                                       Corners<4>* box) {
  typedef Lanes<4>::F F;
  const F first = __builtin_shufflevector(x, y, 0, 4, 1, 5);  // x0 y0 x1 y1
  const F last = __builtin_shufflevector(x, y, 2, 6, 3, 7);   // x2 y2 x3 y3
  constexpr std::size_t PAIR = 2 * sizeof(float);
  std::memcpy(p, &first, PAIR);
  std::memcpy(p + 3 * STEP, reinterpret_cast<const char*>(&first) + PAIR, PAIR);
  std::memcpy(p + 6 * STEP, &last, PAIR);
  std::memcpy(p + 9 * STEP, reinterpret_cast<const char*>(&last) + PAIR, PAIR);
  if (box != nullptr) {
    widen(box->lo, box->hi, first);
    widen(box->lo, box->hi, last);
  }
}

// The x and y floats of the first two of four points, as storePoints places
// them; the box, widened by those two only.
template <int STEP>
HALVANE_ALWAYS_INLINE void storeFirstTwo(float* p, const Lanes<4>::F& x, const Lanes<4>::F& y,
                                         Corners<4>& box) {
  typedef Lanes<4>::F F;
  // x0 y0 x1 y1; the box's lanes alternate x and y, so the same lanes again
  // widen it by nothing new.
  const F first = __builtin_shufflevector(x, y, 0, 4, 1, 5);
  constexpr std::size_t PAIR = 2 * sizeof(float);
  std::memcpy(p, &first, PAIR);
  std::memcpy(p + 3 * STEP, reinterpret_cast<const char*>(&first) + PAIR, PAIR);
  widen(box.lo, box.hi, first);
}

// The bisector and its cosine and sine, copied out of FastSector: stores
// through the output's floats could otherwise alias them, so the compiler
// would load them again after every store.
struct Bisector {
  double angle, cos, sin;
};

// Cosines and sines of the inner arc's angles W g to W g + W - 1 (c, s, also
// kept in f) and of the outer arc's at the mirrored indices (cb, sb, which
// settleDoubtful works out again from c and s).
template <int W, int N>
HALVANE_ALWAYS_INLINE void evaluateGroup(FastSector& f, const Bisector& m, int g,
                                         typename Lanes<W>::D& c, typename Lanes<W>::D& s,
                                         typename Lanes<W>::D& cb, typename Lanes<W>::D& sb) {
  typedef typename Lanes<W>::D D;
  D a, b;
  load(a, f.a + W * g);
  load(b, f.b + W * g);
  const D t = a - m.angle;
  const D u = t * t;
  D ps = D{} + SIN_SERIES[N - 1];
  D pc = D{} + COS_SERIES[N - 1];
  for (int i = N - 2; i >= 0; --i) {
    ps = ps * u + SIN_SERIES[i];
    pc = pc * u + COS_SERIES[i];
  }
  const D sint = t + t * u * ps;
  const D cost1 = u * pc;
  c = m.cos + (m.cos * cost1 - m.sin * sint);
  s = m.sin + (m.sin * cost1 + m.cos * sint);
  const D d = b - a;
  cb = c - d * s;
  sb = s + d * c;
  store(f.cosA + W * g, c);
  store(f.sinA + W * g, s);
}

// The polygon and the arc label from the series, and the polygon's bounding
// box. As the points are finite, minimum and maximum do not depend on the
// order in which they are taken, unless a corner is a zero, whose sign the
// order would choose: then the box is left to a scan. Returns whether a
// coordinate failed the interval check: then the caller settles it.
template <int W, int N>
HALVANE_ALWAYS_INLINE bool seriesPoints(FastSector& f, SectorBuffers& out) {
  typedef typename Lanes<W>::D D;
  typedef typename Lanes<W>::F F;
  typedef typename Lanes<W>::I I;
  constexpr int FULL = ARC_POINTS / W;
  constexpr int REST = ARC_POINTS % W;
  constexpr float INF = std::numeric_limits<float>::infinity();
  Corners<W> box{F{} + INF, F{} - INF};
  const Bisector m{f.mid, f.cosMid, f.sinMid};
  const double radius = f.radius, outerRadius = f.outer;
  const double radiusBound = f.radiusBound, outerBound = f.outerBound;
  float* const polygon = f.polygon;
  I doubtful = I{};
  D c, s, cb, sb;
  for (int g = 0; g < FULL; ++g) {
    evaluateGroup<W, N>(f, m, g, c, s, cb, sb);
    storePoints<1>(polygon + 3 * W * g, checkedFloats<W>(radius * c, radiusBound, doubtful),
                   checkedFloats<W>(radius * s, radiusBound, doubtful), &box);
    storePoints<-1>(polygon + 3 * (POLYGON_POINTS - 1 - W * g),
                    checkedFloats<W>(outerRadius * cb, outerBound, doubtful),
                    checkedFloats<W>(outerRadius * sb, outerBound, doubtful), &box);
  }
  // The last group holds the REST points at the arc's end and, in the lanes
  // beyond, the padding, copies of the last angle: its checks repeat the last
  // point's, and only the REST points are stored.
  static_assert(REST == 0 || (W == 4 && REST == 2), "a last group of two points");
  if constexpr (REST > 0) {
    evaluateGroup<W, N>(f, m, FULL, c, s, cb, sb);
    storeFirstTwo<1>(polygon + 3 * W * FULL, checkedFloats<W>(radius * c, radiusBound, doubtful),
                     checkedFloats<W>(radius * s, radiusBound, doubtful), box);
    storeFirstTwo<-1>(polygon + 3 * (POLYGON_POINTS - 1 - W * FULL),
                      checkedFloats<W>(outerRadius * cb, outerBound, doubtful),
                      checkedFloats<W>(outerRadius * sb, outerBound, doubtful), box);
  }
  float lo[2] = {box.lo[0], box.lo[1]}, hi[2] = {box.hi[0], box.hi[1]};
  for (int i = 2; i < W; ++i) {
    lo[i % 2] = std::min(lo[i % 2], box.lo[i]);
    hi[i % 2] = std::max(hi[i % 2], box.hi[i]);
  }
  out.polygonMin[0] = lo[0];
  out.polygonMin[1] = lo[1];
  out.polygonMax[0] = hi[0];
  out.polygonMax[1] = hi[1];
  out.polygonMin[2] = out.polygonMax[2] = 0.0f;
  if (lo[0] == 0.0f || lo[1] == 0.0f || hi[0] == 0.0f || hi[1] == 0.0f) {
    pointBounds(polygon, POLYGON_POINTS, out.polygonMin, out.polygonMax);
  }
  if (f.arcLabel) {
    // Label point i lies at the inner arc's angle i + 1.
    const double middle = f.middle, middleBound = f.middleBound;
    for (int g = 0; g < static_cast<int>(ARC_LABEL_POINTS) / W; ++g) {
      D lc, ls;
      load(lc, f.cosA + 1 + W * g);
      load(ls, f.sinA + 1 + W * g);
      storePoints<1>(out.labelPath + 3 * W * g,
                     checkedFloats<W>(middle * lc, middleBound, doubtful),
                     checkedFloats<W>(middle * ls, middleBound, doubtful), nullptr);
    }
  }
  int any = 0;
  for (int i = 0; i < W; ++i) any |= doubtful[i];
  return any != 0;
}

bool detectAvx() {
#ifdef HALVANE_HAVE_AVX_ROUTE
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

bool avxUsable() {
  static const bool usable = detectAvx();
  return usable;
}

// Computes the plain way every coordinate that fails the interval check;
// then the polygon's box is scanned anew.
void settleDoubtful(const FastSector& f, SectorBuffers& out) {
  auto settle = [](float* p, double radius, double bound, double c, double s, double angle) {
    if (!roundsAlike(radius * c, bound)) p[0] = static_cast<float>(radius * std::cos(angle));
    if (!roundsAlike(radius * s, bound)) p[1] = static_cast<float>(radius * std::sin(angle));
  };
  for (unsigned int k = 0; k < ARC_POINTS; ++k) {
    const double c = f.cosA[k], s = f.sinA[k];
    settle(f.polygon + 3 * k, f.radius, f.radiusBound, c, s, f.a[k]);
    // The outer arc's as evaluateGroup has them.
    const double d = f.b[k] - f.a[k];
    settle(f.polygon + 3 * (POLYGON_POINTS - 1 - k), f.outer, f.outerBound, c - d * s, s + d * c,
           f.b[k]);
    if (f.arcLabel && k >= 1 && k <= ARC_LABEL_POINTS) {
      settle(out.labelPath + 3 * (k - 1), f.middle, f.middleBound, f.cosA[k], f.sinA[k], f.a[k]);
    }
  }
  pointBounds(f.polygon, POLYGON_POINTS, out.polygonMin, out.polygonMax);
}

// The angles that repeated addition of dalpha from alpha1 and repeated
// subtraction from alpha2 reach, into f.a and f.b.
//
// While a sum stays within one binade, adding dalpha always adds the same
// multiple of the binade's last place, the step that the first addition
// takes; so the angles are alpha1 + k * step. That guess is checked against
// one addition at every index, all independent of each other, and replaced
// by the sequential sums where it fails (a binade crossed, a tie).
template <int W>
HALVANE_ALWAYS_INLINE void reachedAngles(FastSector& f, double alpha1, double alpha2,
                                         double dalpha) {
  typedef typename Lanes<W>::D D;
  typedef typename Lanes<W>::L L;
  const double up = (alpha1 + dalpha) - alpha1;
  const double down = (alpha2 - dalpha) - alpha2;
  // k, the index, and ARC_POINTS - 1 - k, counted in the lanes: small whole
  // numbers, exact in double.
  D k, back;
  for (int i = 0; i < W; ++i) {
    k[i] = i;
    back[i] = static_cast<double>(ARC_POINTS - 1 - i);
  }
  for (int g = 0; g < PADDED / W; ++g) {
    store(f.a + W * g, alpha1 + k * up);
    store(f.b + W * g, alpha2 + back * down);
    k += static_cast<double>(W);
    back -= static_cast<double>(W);
  }
  // The ends exactly as given: alpha1 + 0 * up is +0 where alpha1 is -0.
  f.a[0] = alpha1;
  f.b[ARC_POINTS - 1] = alpha2;
  // a[k] = a[k-1] + dalpha for k = 1..49, b[k] = b[k+1] - dalpha for k = 0..48,
  // bit for bit: an angle of -0 has a sine of -0, one of +0 a sine of +0.
  constexpr int CHECKED = (ARC_POINTS - 1) / W;
  L wrong = L{};
  for (int g = 0; g < CHECKED; ++g) {
    D a0, a1, b0, b1;
    load(a0, f.a + W * g);
    load(a1, f.a + W * g + 1);
    load(b0, f.b + W * g);
    load(b1, f.b + W * g + 1);
    const D na = a0 + dalpha;
    const D nb = b1 - dalpha;
    L x, y;
    std::memcpy(&x, &na, sizeof x);
    std::memcpy(&y, &a1, sizeof y);
    wrong |= x ^ y;
    std::memcpy(&x, &nb, sizeof x);
    std::memcpy(&y, &b0, sizeof y);
    wrong |= x ^ y;
  }
  long long any = 0;
  for (int i = 0; i < W; ++i) any |= wrong[i];
  bool right = any == 0;
  auto same = [](double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; };
  for (unsigned int k = W * CHECKED + 1; k < ARC_POINTS; ++k) {
    right = right && same(f.a[k - 1] + dalpha, f.a[k]) && same(f.b[k] - dalpha, f.b[k - 1]);
  }
  if (!right) {
    double alpha = alpha1;
    for (unsigned int k = 0; k < ARC_POINTS; ++k) {
      f.a[k] = alpha;
      alpha += dalpha;
    }
    alpha = alpha2;
    for (unsigned int k = ARC_POINTS; k-- > 0;) {
      f.b[k] = alpha;
      alpha -= dalpha;
    }
  }
  for (int k = ARC_POINTS; k < PADDED; ++k) {
    f.a[k] = f.a[ARC_POINTS - 1];
    f.b[k] = f.b[ARC_POINTS - 1];
  }
}

// The polygon and the arc label of a sector that suits the fast route (span
// and bisector checked, f's radii and label kind set); false when the series
// would need more terms than it has.
template <int W>
HALVANE_ALWAYS_INLINE bool fastPoints(FastSector& f, SectorBuffers& out, double alpha1,
                                      double alpha2, double dalpha) {
  reachedAngles<W>(f, alpha1, alpha2, dalpha);
  const double t0 = std::fabs(f.a[0] - f.mid);
  const double t1 = std::fabs(f.a[ARC_POINTS - 1] - f.mid);
  const double tmax = t0 > t1 ? t0 : t1;
  if (!(tmax <= FAST_OFFSET_LIMIT)) return false;
  const int terms = termsFor(tmax);
  if (terms == 0) return false;
  f.cosMid = std::cos(f.mid);
  f.sinMid = std::sin(f.mid);
  bool doubtful = false;
  switch (terms) {
    case 1:
      doubtful = seriesPoints<W, 1>(f, out);
      break;
    case 2:
      doubtful = seriesPoints<W, 2>(f, out);
      break;
    case 3:
      doubtful = seriesPoints<W, 3>(f, out);
      break;
    case 4:
      doubtful = seriesPoints<W, 4>(f, out);
      break;
    case 5:
      doubtful = seriesPoints<W, 5>(f, out);
      break;
    case 6:
      doubtful = seriesPoints<W, 6>(f, out);
      break;
    case 7:
      doubtful = seriesPoints<W, 7>(f, out);
      break;
    case 8:
      doubtful = seriesPoints<W, 8>(f, out);
      break;
    default:
      doubtful = seriesPoints<W, MAX_TERMS>(f, out);
      break;
  }
  if (doubtful) settleDoubtful(f, out);
  return true;
}

// Baseline x86-64 has 128-bit vectors: two lanes.
bool fastPointsPortable(FastSector& f, SectorBuffers& out, double alpha1, double alpha2,
                        double dalpha) {
  return fastPoints<2>(f, out, alpha1, alpha2, dalpha);
}

#ifdef HALVANE_HAVE_AVX_ROUTE
__attribute__((target("avx"))) bool fastPointsAvx(FastSector& f, SectorBuffers& out, double alpha1,
                                                  double alpha2, double dalpha) {
  return fastPoints<4>(f, out, alpha1, alpha2, dalpha);
}
#endif

// Returns false when the sector is not one for the fast route.
bool fastRoute(double alpha1, double alpha2, double radius, double radiusIncr, float* polygon,
               SectorBuffers& out, Isa isa) {
  const double span = alpha2 - alpha1;
  // Also refuses NaN.
  if (!(span <= WIDE_SECTOR && span >= -WIDE_SECTOR)) return false;
  const double mid = (alpha2 + alpha1) / 2;
  if (!(mid <= FAST_ANGLE_LIMIT && mid >= -FAST_ANGLE_LIMIT)) return false;
  // Also refuses NaN and infinities.
  const double outer = radius + radiusIncr;
  if (!(std::fabs(radius) <= FAST_RADIUS_LIMIT && std::fabs(outer) <= FAST_RADIUS_LIMIT)) {
    return false;
  }

  const Measures m = measure(alpha1, alpha2, radius, radiusIncr);
  FastSector f;
  f.mid = mid;
  f.radius = radius;
  f.outer = outer;
  f.middle = radius + radiusIncr / 2;
  f.radiusBound = roundingBound(f.radius);
  f.outerBound = roundingBound(f.outer);
  f.middleBound = roundingBound(f.middle);
  f.arcLabel = !(m.labelratio < RADIAL_LABEL_RATIO);
  f.polygon = polygon;
#ifdef HALVANE_HAVE_AVX_ROUTE
  // Best was resolved by the caller.
  const bool done = isa == Isa::Avx ? fastPointsAvx(f, out, alpha1, alpha2, m.dalpha)
                                    : fastPointsPortable(f, out, alpha1, alpha2, m.dalpha);
#else
  (void)isa;
  const bool done = fastPointsPortable(f, out, alpha1, alpha2, m.dalpha);
#endif
  if (!done) return false;

  if (!f.arcLabel) {
    radialLabel(alpha1, alpha2, radius, radiusIncr, m, f.cosMid, f.sinMid, out);
    return true;
  }
  for (unsigned int i = 0; i < ARC_LABEL_POINTS; ++i) out.labelHeights[i] = m.labelHeight;
  out.labelPoints = ARC_LABEL_POINTS;
  return true;
}

}  // namespace

bool avxAvailable() {
  return avxUsable();
}

void computeSector(double alpha1, double alpha2, double radius, double radiusIncr,
                   SectorBuffers& out, Isa isa) {
  computeSectorInto(alpha1, alpha2, radius, radiusIncr, out.polygon, out, isa);
}

void computeSectorInto(double alpha1, double alpha2, double radius, double radiusIncr,
                       float* polygon, SectorBuffers& out, Isa isa) {
  // The instruction set is settled once: Best and an Avx that the
  // processor lacks become what runs.
  if (isa != Isa::Portable) isa = avxUsable() ? Isa::Avx : Isa::Portable;
  if (!fastRoute(alpha1, alpha2, radius, radiusIncr, polygon, out, isa)) {
    // The last angles of this thread's plain route, ready for a sector over
    // the same ones.
    static thread_local PlainAngles lastAngles;
    plainRoute(alpha1, alpha2, radius, radiusIncr, lastAngles, polygon, out);
  }
}

void computeSectorPlain(double alpha1, double alpha2, double radius, double radiusIncr,
                        SectorBuffers& out) {
  PlainAngles angles;
  plainRoute(alpha1, alpha2, radius, radiusIncr, angles, out.polygon, out);
}

void pointBounds(const float* points, unsigned int count, float minCorner[3], float maxCorner[3]) {
#ifdef __SSE2__
  // Four points are three vectors whose lanes hold x y z x | y z x y | z x y z.
  // Minimum and maximum do not depend on the order of the scan as long as no
  // component is NaN and no corner is a zero (whose sign the order would
  // pick); z, all +0 in a sector, is checked for that by its bits.
  if (count >= 4) {
    const unsigned int chunks = count / 4;
    __m128 v0 = _mm_loadu_ps(points), v1 = _mm_loadu_ps(points + 4), v2 = _mm_loadu_ps(points + 8);
    __m128 lo0 = v0, lo1 = v1, lo2 = v2, hi0 = v0, hi1 = v1, hi2 = v2;
    const __m128 z0 = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, 0));
    const __m128 z1 = _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, 0));
    const __m128 z2 = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, -1));
    __m128 nan = _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(v0, v0), _mm_cmpunord_ps(v1, v1)),
                           _mm_cmpunord_ps(v2, v2));
    __m128 zBits = _mm_or_ps(_mm_or_ps(_mm_and_ps(v0, z0), _mm_and_ps(v1, z1)), _mm_and_ps(v2, z2));
    for (unsigned int c = 1; c < chunks; ++c) {
      const float* p = points + 12 * c;
      v0 = _mm_loadu_ps(p);
      v1 = _mm_loadu_ps(p + 4);
      v2 = _mm_loadu_ps(p + 8);
      lo0 = _mm_min_ps(lo0, v0);
      lo1 = _mm_min_ps(lo1, v1);
      lo2 = _mm_min_ps(lo2, v2);
      hi0 = _mm_max_ps(hi0, v0);
      hi1 = _mm_max_ps(hi1, v1);
      hi2 = _mm_max_ps(hi2, v2);
      nan = _mm_or_ps(nan, _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(v0, v0), _mm_cmpunord_ps(v1, v1)),
                                     _mm_cmpunord_ps(v2, v2)));
      zBits = _mm_or_ps(
          zBits, _mm_or_ps(_mm_or_ps(_mm_and_ps(v0, z0), _mm_and_ps(v1, z1)), _mm_and_ps(v2, z2)));
    }
    float l[12], h[12];
    _mm_storeu_ps(l, lo0);
    _mm_storeu_ps(l + 4, lo1);
    _mm_storeu_ps(l + 8, lo2);
    _mm_storeu_ps(h, hi0);
    _mm_storeu_ps(h + 4, hi1);
    _mm_storeu_ps(h + 8, hi2);
    float lo[3] = {l[0], l[1], l[2]}, hi[3] = {h[0], h[1], h[2]};
    for (unsigned int i = 3; i < 12; ++i) {
      const unsigned int c = i % 3;
      if (l[i] < lo[c]) lo[c] = l[i];
      if (h[i] > hi[c]) hi[c] = h[i];
    }
    bool sound = _mm_movemask_ps(nan) == 0;
    for (unsigned int i = 4 * chunks; i < count && sound; ++i) {
      const float* p = points + 3 * i;
      for (int c = 0; c < 3; ++c) {
        if (p[c] != p[c]) sound = false;
        if (p[c] < lo[c]) lo[c] = p[c];
        if (p[c] > hi[c]) hi[c] = p[c];
      }
    }
    // Bits, not values: -0 equals +0.
    const __m128i zeroBits = _mm_cmpeq_epi32(_mm_castps_si128(zBits), _mm_setzero_si128());
    const bool zAllPositiveZero = _mm_movemask_epi8(zeroBits) == 0xffff && count == 4 * chunks;
    for (int c = 0; c < 3 && sound; ++c) {
      if (c == 2 && zAllPositiveZero) continue;
      if (lo[c] == 0.0f || hi[c] == 0.0f) sound = false;
    }
    if (sound) {
      for (int c = 0; c < 3; ++c) {
        minCorner[c] = lo[c];
        maxCorner[c] = hi[c];
      }
      return;
    }
  }
#endif
  // The scan itself.
  for (int c = 0; c < 3; ++c) minCorner[c] = maxCorner[c] = points[c];
  for (unsigned int i = 1; i < count; ++i) {
    const float* p = points + 3 * i;
    for (int c = 0; c < 3; ++c) {
      if (p[c] < minCorner[c]) minCorner[c] = p[c];
      if (p[c] > maxCorner[c]) maxCorner[c] = p[c];
    }
  }
}

}  // namespace kernel
}  // namespace halvane
