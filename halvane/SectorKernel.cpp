#include "SectorKernel.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace halvane {
namespace kernel {

namespace {

// A sector wider than this gets a label arc of fixed span around its bisector.
constexpr double WIDE_SECTOR = 1.5707963267948966;        // pi / 2
constexpr double LABEL_HALF_SPAN = 0.7853981633974483;    // pi / 4
constexpr double WIDE_LABEL_STEP = 0.031415926535897934;  // pi / 100
// Labels shorter than this many times their height get a smaller height.
constexpr double SHORT_LABEL_RATIO = 4.0;
// Below this the label turns to run along the radius.
constexpr double RADIAL_LABEL_RATIO = 1.0;
// Below this a radial label keeps away from the ring's edges.
constexpr double NARROW_LABEL_RATIO = 0.16666666666666666;  // 1 / 6

// The fast route serves angles up to this size: the outer arc's angles are
// taken as first-order offsets from the inner arc's, and those offsets grow
// with the angles' last place.
constexpr double FAST_ANGLE_LIMIT = 64.0;
// Below this a cosine or sine counts as near an axis: there the float of a
// coordinate is finer than the series' error allows, so the C library decides.
constexpr double NEAR_AXIS = 1.0 / 256;

struct Measures {
  double dalpha;
  double labelLength;
  double labelHeight;
  double labelratio;
};

Measures measure(double alpha1, double alpha2, double radius, double radiusIncr) {
  Measures m;
  m.dalpha = (alpha2 - alpha1) / (ARC_POINTS - 1);
  m.labelLength = (alpha2 - alpha1) * (radius + radiusIncr / 2);
  m.labelHeight = radiusIncr / 2;
  m.labelratio = m.labelLength / m.labelHeight;
  if (m.labelratio < SHORT_LABEL_RATIO) m.labelHeight = m.labelLength / 4;
  return m;
}

inline void storePoint(float* p, double x, double y) {
  p[0] = static_cast<float>(x);
  p[1] = static_cast<float>(y);
  p[2] = 0.0f;
}

inline void polarPoint(float* p, double radius, double angle) {
  storePoint(p, radius * std::cos(angle), radius * std::sin(angle));
}

// The midpoint of two stored points: each component sum rounded to float,
// then halved.
inline void midpoint(float* out, const float* a, const float* b) {
  for (int i = 0; i < 3; ++i) {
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
  float p1[3], p3[3], p5[3];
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

void plainRoute(double alpha1, double alpha2, double radius, double radiusIncr,
                SectorBuffers& out) {
  const Measures m = measure(alpha1, alpha2, radius, radiusIncr);
  double alpha = alpha1;
  for (unsigned int i = 0; i < ARC_POINTS; ++i) {
    polarPoint(out.polygon + 3 * i, radius, alpha);
    alpha += m.dalpha;
  }
  const double outer = radius + radiusIncr;
  alpha = alpha2;
  for (unsigned int i = ARC_POINTS; i < POLYGON_POINTS; ++i) {
    polarPoint(out.polygon + 3 * i, outer, alpha);
    alpha -= m.dalpha;
  }
  if (m.labelratio < RADIAL_LABEL_RATIO) {
    const double halpha = (alpha2 + alpha1) / 2;
    radialLabel(alpha1, alpha2, radius, radiusIncr, m, std::cos(halpha), std::sin(halpha), out);
    return;
  }
  double alpha1label = alpha1;
  double dalphalabel = m.dalpha;
  if (alpha2 - alpha1 > WIDE_SECTOR) {
    const double center = (alpha2 + alpha1) / 2;
    alpha1label = center - LABEL_HALF_SPAN;
    dalphalabel = WIDE_LABEL_STEP;
  }
  const double middle = radius + radiusIncr / 2;
  alpha = alpha1label + dalphalabel;
  for (unsigned int i = 0; i < ARC_LABEL_POINTS; ++i) {
    polarPoint(out.labelPath + 3 * i, middle, alpha);
    out.labelHeights[i] = m.labelHeight;
    alpha += dalphalabel;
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
// below 2^-60. The error stays within a few units in the last place of 1, far
// below a float's last place unless the result is near zero.
//
// The outer arc runs back from alpha2 by repeated subtraction; its angle b
// lies within a few dozen last places of the inner arc's angle a at the
// mirrored index, and b - a is exact, so cos b = cos a - (b - a) sin a and
// sin b = sin a + (b - a) cos a to first order, with a second-order error far
// below the last place. The arc label of a sector of at most pi/2 lies at the
// inner arc's angles 1 to 48: the same cosines and sines at another radius.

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
  const double u = tmax * tmax;
  // The first dropped term of the cosine series, t^(2n+2) / (2n+2)!, bounds
  // the sine's too, t^(2n+3) / (2n+3)!, as long as t < 2n + 3.
  double dropped = u / 2;
  for (int n = 1; n <= MAX_TERMS; ++n) {
    dropped *= u / ((2 * n + 1) * (2 * n + 2));
    if (dropped < 0x1p-60) return n;
  }
  return 0;
}

typedef double V4d __attribute__((vector_size(32)));
typedef long long V4l __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));

constexpr int GROUPS = (ARC_POINTS + 3) / 4;
constexpr int PADDED = 4 * GROUPS;

#define HALVANE_ALWAYS_INLINE inline __attribute__((always_inline))

// The angles of one sector on the fast route and what was computed from them.
struct alignas(32) FastArcs {
  // a[k]: the inner arc's angles; b[k]: the outer arc's angle at the mirrored
  // index (the outer point 49 - k). Both padded by repeating the last angle.
  double a[PADDED];
  double b[PADDED];
  // Cosines and sines at a[k] and b[k].
  double cosA[PADDED], sinA[PADDED];
  double cosB[PADDED], sinB[PADDED];
  // Bit k: a cosine or sine at a[k] is near an axis.
  std::uint64_t nearAxis;
};

template <int N>
HALVANE_ALWAYS_INLINE void evaluateArcs(FastArcs& f, double mid, double cosMid, double sinMid) {
  std::uint64_t nearAxis = 0;
  for (int g = 0; g < GROUPS; ++g) {
    V4d a, b;
    std::memcpy(&a, f.a + 4 * g, sizeof a);
    std::memcpy(&b, f.b + 4 * g, sizeof b);
    const V4d t = a - mid;
    const V4d u = t * t;
    V4d ps = {SIN_SERIES[N - 1], SIN_SERIES[N - 1], SIN_SERIES[N - 1], SIN_SERIES[N - 1]};
    V4d pc = {COS_SERIES[N - 1], COS_SERIES[N - 1], COS_SERIES[N - 1], COS_SERIES[N - 1]};
    for (int i = N - 2; i >= 0; --i) {
      ps = ps * u + SIN_SERIES[i];
      pc = pc * u + COS_SERIES[i];
    }
    const V4d sint = t + t * u * ps;
    const V4d cost1 = u * pc;
    const V4d c = cosMid + (cosMid * cost1 - sinMid * sint);
    const V4d s = sinMid + (sinMid * cost1 + cosMid * sint);
    const V4d d = b - a;
    const V4d cb = c - d * s;
    const V4d sb = s + d * c;
    std::memcpy(f.cosA + 4 * g, &c, sizeof c);
    std::memcpy(f.sinA + 4 * g, &s, sizeof s);
    std::memcpy(f.cosB + 4 * g, &cb, sizeof cb);
    std::memcpy(f.sinB + 4 * g, &sb, sizeof sb);
    const V4l near = ((c < NEAR_AXIS) & (c > -NEAR_AXIS)) | ((s < NEAR_AXIS) & (s > -NEAR_AXIS));
    for (int i = 0; i < 4; ++i) {
      nearAxis |= static_cast<std::uint64_t>(near[i] & 1) << (4 * g + i);
    }
  }
  f.nearAxis = nearAxis;
}

template <int N>
void evaluateArcsPortable(FastArcs& f, double mid, double cosMid, double sinMid) {
  evaluateArcs<N>(f, mid, cosMid, sinMid);
}

#if defined(__x86_64__) || defined(__i386__)
#define HALVANE_HAVE_AVX_ROUTE 1
template <int N>
__attribute__((target("avx"))) void evaluateArcsAvx(FastArcs& f, double mid, double cosMid,
                                                    double sinMid) {
  evaluateArcs<N>(f, mid, cosMid, sinMid);
}
#endif

typedef void (*EvaluateFn)(FastArcs&, double, double, double);

const EvaluateFn PORTABLE_TABLE[MAX_TERMS] = {
    evaluateArcsPortable<1>, evaluateArcsPortable<2>, evaluateArcsPortable<3>,
    evaluateArcsPortable<4>, evaluateArcsPortable<5>, evaluateArcsPortable<6>,
    evaluateArcsPortable<7>, evaluateArcsPortable<8>, evaluateArcsPortable<9>,
};
#ifdef HALVANE_HAVE_AVX_ROUTE
const EvaluateFn AVX_TABLE[MAX_TERMS] = {
    evaluateArcsAvx<1>, evaluateArcsAvx<2>, evaluateArcsAvx<3>,
    evaluateArcsAvx<4>, evaluateArcsAvx<5>, evaluateArcsAvx<6>,
    evaluateArcsAvx<7>, evaluateArcsAvx<8>, evaluateArcsAvx<9>,
};
#endif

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

// Returns false when the sector is not one for the fast route.
bool fastRoute(double alpha1, double alpha2, double radius, double radiusIncr, SectorBuffers& out,
               Isa isa) {
  const double span = alpha2 - alpha1;
  // Also refuses NaN.
  if (!(span <= WIDE_SECTOR && span >= -WIDE_SECTOR)) return false;
  const double mid = (alpha2 + alpha1) / 2;
  if (!(mid <= FAST_ANGLE_LIMIT && mid >= -FAST_ANGLE_LIMIT)) return false;

  const Measures m = measure(alpha1, alpha2, radius, radiusIncr);
  FastArcs f;
  double alpha = alpha1;
  for (unsigned int k = 0; k < ARC_POINTS; ++k) {
    f.a[k] = alpha;
    alpha += m.dalpha;
  }
  alpha = alpha2;
  for (unsigned int k = ARC_POINTS; k-- > 0;) {
    f.b[k] = alpha;
    alpha -= m.dalpha;
  }
  for (int k = ARC_POINTS; k < PADDED; ++k) {
    f.a[k] = f.a[ARC_POINTS - 1];
    f.b[k] = f.b[ARC_POINTS - 1];
  }
  const double tmax = std::fmax(std::fabs(f.a[0] - mid), std::fabs(f.a[ARC_POINTS - 1] - mid));
  const int terms = termsFor(tmax);
  if (terms == 0) return false;

  const double cosMid = std::cos(mid);
  const double sinMid = std::sin(mid);
#ifdef HALVANE_HAVE_AVX_ROUTE
  const bool avx = isa == Isa::Avx || (isa == Isa::Best && avxUsable());
  (avx ? AVX_TABLE : PORTABLE_TABLE)[terms - 1](f, mid, cosMid, sinMid);
#else
  (void)isa;
  PORTABLE_TABLE[terms - 1](f, mid, cosMid, sinMid);
#endif

  // Near an axis the C library decides.
  for (std::uint64_t bits = f.nearAxis; bits != 0; bits &= bits - 1) {
    const int k = __builtin_ctzll(bits);
    if (k >= static_cast<int>(ARC_POINTS)) break;
    f.cosA[k] = std::cos(f.a[k]);
    f.sinA[k] = std::sin(f.a[k]);
    f.cosB[k] = std::cos(f.b[k]);
    f.sinB[k] = std::sin(f.b[k]);
  }

  const double outer = radius + radiusIncr;
  for (unsigned int k = 0; k < ARC_POINTS; ++k) {
    storePoint(out.polygon + 3 * k, radius * f.cosA[k], radius * f.sinA[k]);
    const unsigned int j = POLYGON_POINTS - 1 - k;
    storePoint(out.polygon + 3 * j, outer * f.cosB[k], outer * f.sinB[k]);
  }
  if (m.labelratio < RADIAL_LABEL_RATIO) {
    radialLabel(alpha1, alpha2, radius, radiusIncr, m, cosMid, sinMid, out);
    return true;
  }
  const double middle = radius + radiusIncr / 2;
  for (unsigned int i = 0; i < ARC_LABEL_POINTS; ++i) {
    storePoint(out.labelPath + 3 * i, middle * f.cosA[i + 1], middle * f.sinA[i + 1]);
    out.labelHeights[i] = m.labelHeight;
  }
  out.labelPoints = ARC_LABEL_POINTS;
  return true;
}

}  // namespace

bool avxAvailable() {
  return avxUsable();
}

void computeSector(double alpha1, double alpha2, double radius, double radiusIncr,
                   SectorBuffers& out, Isa isa) {
  if (isa == Isa::Avx && !avxUsable()) isa = Isa::Portable;
  if (!fastRoute(alpha1, alpha2, radius, radiusIncr, out, isa)) {
    plainRoute(alpha1, alpha2, radius, radiusIncr, out);
  }
}

void computeSectorPlain(double alpha1, double alpha2, double radius, double radiusIncr,
                        SectorBuffers& out) {
  plainRoute(alpha1, alpha2, radius, radiusIncr, out);
}

void pointBounds(const float* points, unsigned int count, float minCorner[3], float maxCorner[3]) {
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
