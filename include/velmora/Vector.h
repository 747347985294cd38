#ifndef VELMORA_VECTOR_H
#define VELMORA_VECTOR_H

#include <istream>
#include <ostream>
#include <type_traits>

namespace vlm {

/// N values of type T in the plain array `array`; an aggregate, so
/// `Array<float, 3> a = {{1, 2, 3}}` works.
template <typename T, unsigned int N>
struct Array {
  T array[N];

  T& operator[](unsigned int i) { return array[i]; }
  const T& operator[](unsigned int i) const { return array[i]; }
};

/// Writes the point text "(a0,a1,...)": the components as the stream writes a
/// T, separated by "," without blanks.
template <typename T, unsigned int N>
std::ostream& operator<<(std::ostream& os, const Array<T, N>& a);

/// Reads a point text written by operator<<, with white space allowed around
/// every item. On failure the stream is sought back to where the read started
/// (when it still accepts a seek) and its fail state is set; components read
/// before the failure stay in outA. Text after the closing ")" is not read.
template <typename T, unsigned int N>
std::istream& operator>>(std::istream& is, Array<T, N>& outA);

/// The tolerance of vector equality and order: the square root of the
/// single-precision epsilon 2^-23.
constexpr double VECTOR_EPSILON = 0.00034526698300124393;

/// A fixed-size vector of N values of type T; OTYPE is the type in which
/// differences, products and lengths are computed.
///
/// Equality is tolerant: two vectors are equal when every component
/// difference d, taken in OTYPE, satisfies -VECTOR_EPSILON <= d <= VECTOR_EPSILON.
/// The order is lexicographic with the same tolerance: the first component
/// whose difference lies outside the tolerance decides.
template <typename T, unsigned int N, typename OTYPE = double>
class Vector : public Array<T, N> {
 public:
  /// Every component T().
  Vector();
  /// Every component v.
  explicit Vector(const T& v);
  /// The first two components; the others T().
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 2)>::type>
  Vector(const T& x, const T& y) : Vector() {
    this->array[0] = x;
    this->array[1] = y;
  }
  /// The first three components; the others T().
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 3)>::type>
  Vector(const T& x, const T& y, const T& z) : Vector() {
    this->array[0] = x;
    this->array[1] = y;
    this->array[2] = z;
  }
  Vector(const Array<T, N>& a) : Array<T, N>(a) {}  // NOLINT: a point is a vector

  T x() const { return this->array[0]; }
  void setX(const T& v) { this->array[0] = v; }
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 2)>::type>
  T y() const {
    return this->array[1];
  }
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 2)>::type>
  void setY(const T& v) {
    this->array[1] = v;
  }
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 3)>::type>
  T z() const {
    return this->array[2];
  }
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 3)>::type>
  void setZ(const T& v) {
    this->array[2] = v;
  }

  T width() const { return x(); }
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 2)>::type>
  T height() const {
    return this->array[1];
  }
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 3)>::type>
  T depth() const {
    return this->array[2];
  }
  void setWidth(const T& v) { setX(v); }
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 2)>::type>
  void setHeight(const T& v) {
    this->array[1] = v;
  }
  template <unsigned int M = N, typename = typename std::enable_if<(M >= 3)>::type>
  void setDepth(const T& v) {
    this->array[2] = v;
  }

  // Component-wise arithmetic.
  Vector& operator+=(const Vector& v);
  Vector& operator-=(const Vector& v);
  Vector& operator*=(const Vector& v);
  Vector& operator/=(const Vector& v);
  Vector& operator+=(const T& s);
  Vector& operator-=(const T& s);
  Vector& operator*=(const T& s);
  Vector& operator/=(const T& s);
  Vector operator-() const;

  friend Vector operator+(Vector a, const Vector& b) { return a += b; }
  friend Vector operator-(Vector a, const Vector& b) { return a -= b; }
  friend Vector operator*(Vector a, const Vector& b) { return a *= b; }
  friend Vector operator/(Vector a, const Vector& b) { return a /= b; }
  friend Vector operator+(Vector a, const T& s) { return a += s; }
  friend Vector operator-(Vector a, const T& s) { return a -= s; }
  friend Vector operator*(Vector a, const T& s) { return a *= s; }
  friend Vector operator/(Vector a, const T& s) { return a /= s; }
  friend Vector operator+(const T& s, Vector a) { return a += s; }
  friend Vector operator*(const T& s, Vector a) { return a *= s; }

  /// Tolerant equality (see the class comment).
  bool operator==(const Vector& v) const;
  bool operator!=(const Vector& v) const { return !(*this == v); }
  /// Tolerant lexicographic order (see the class comment).
  bool operator<(const Vector& v) const;

  /// The sum of the component products, in OTYPE.
  OTYPE dotProduct(const Vector& v) const;
  /// The Euclidean length, in OTYPE.
  OTYPE norm() const;
  /// The Euclidean distance to v, in OTYPE.
  OTYPE dist(const Vector& v) const;
};

/// A point of a layout.
typedef Vector<float, 3, double> Coord;
/// The extent of a node: width, height, depth.
typedef Vector<float, 3, double> Size;

}  // namespace vlm

#include "velmora/cxx/Array.cxx"
#include "velmora/cxx/Vector.cxx"

#endif  // VELMORA_VECTOR_H
