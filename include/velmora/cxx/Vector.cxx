// Template bodies of vlm::Vector; included at the end of Vector.h.

#include <cmath>

namespace vlm {

// Sets each component to T(), which is zero for arithmetic types, so a fresh vector never holds
// indeterminate numbers.
template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>::Vector() {
  for (unsigned int i = 0; i < N; ++i) this->array[i] = T();
}

// Copies one value into all N components: from 2, a three-component vector becomes (2, 2, 2).
template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>::Vector(const T& v) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] = v;
}

// Works component by component and returns *this so that calls can be chained. Adding a vector to
// itself is fine, because each index is read and written on its own.
template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>& Vector<T, N, OTYPE>::operator+=(const Vector& v) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] += v.array[i];
  return *this;
}

template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>& Vector<T, N, OTYPE>::operator-=(const Vector& v) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] -= v.array[i];
  return *this;
}

template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>& Vector<T, N, OTYPE>::operator*=(const Vector& v) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] *= v.array[i];
  return *this;
}

// Divides component by component, in T. With an integer T no component of v may be zero; floating
// types give an infinity or NaN instead.
template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>& Vector<T, N, OTYPE>::operator/=(const Vector& v) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] /= v.array[i];
  return *this;
}

template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>& Vector<T, N, OTYPE>::operator+=(const T& s) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] += s;
  return *this;
}

template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>& Vector<T, N, OTYPE>::operator-=(const T& s) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] -= s;
  return *this;
}

template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>& Vector<T, N, OTYPE>::operator*=(const T& s) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] *= s;
  return *this;
}

// The quotient is stored back in T, so an integer T truncates: 7 divided by 2 leaves 3.
template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE>& Vector<T, N, OTYPE>::operator/=(const T& s) {
  for (unsigned int i = 0; i < N; ++i) this->array[i] /= s;
  return *this;
}

template <typename T, unsigned int N, typename OTYPE>
Vector<T, N, OTYPE> Vector<T, N, OTYPE>::operator-() const {
  Vector result;
  for (unsigned int i = 0; i < N; ++i) result.array[i] = -this->array[i];
  return result;
}

// Equality within a tolerance, inclusive at both ends. It is not transitive: 0 and 0.8 eps match,
// 0.8 eps and 1.6 eps match, but 0 and 1.6 eps do not.
template <typename T, unsigned int N, typename OTYPE>
bool Vector<T, N, OTYPE>::operator==(const Vector& v) const {
  const OTYPE eps = static_cast<OTYPE>(VECTOR_EPSILON);
  for (unsigned int i = 0; i < N; ++i) {
    // Taken in OTYPE: rounding the difference to T could hide a gap.
    const OTYPE d = static_cast<OTYPE>(this->array[i]) - static_cast<OTYPE>(v.array[i]);
    // Written as a negated range test so that a NaN difference, which fails both comparisons,
    // counts as unequal.
    if (!(-eps <= d && d <= eps)) return false;
  }
  return true;
}

// Lexicographic order: the first component that differs by more than eps decides. For (1, 5) and
// (1, 7) the first difference is 0, the second is -2, so the result is true.
template <typename T, unsigned int N, typename OTYPE>
bool Vector<T, N, OTYPE>::operator<(const Vector& v) const {
  const OTYPE eps = static_cast<OTYPE>(VECTOR_EPSILON);
  for (unsigned int i = 0; i < N; ++i) {
    const OTYPE d = static_cast<OTYPE>(this->array[i]) - static_cast<OTYPE>(v.array[i]);
    if (d > eps || d < -eps) return d < 0;
  }
  return false;
}

// Both factors are converted before multiplying, so a wider OTYPE also protects the products, not
// just the sum.
template <typename T, unsigned int N, typename OTYPE>
OTYPE Vector<T, N, OTYPE>::dotProduct(const Vector& v) const {
  OTYPE sum = OTYPE();
  for (unsigned int i = 0; i < N; ++i)
    sum += static_cast<OTYPE>(this->array[i]) * static_cast<OTYPE>(v.array[i]);
  return sum;
}

// Euclidean length: (3, 4) gives 9 + 16 = 25, hence 5.
template <typename T, unsigned int N, typename OTYPE>
OTYPE Vector<T, N, OTYPE>::norm() const {
  return std::sqrt(dotProduct(*this));
}

// Converts before subtracting, so an unsigned T does not wrap when OTYPE is signed: 2 - 5 gives
// -3. From (1, 1) to (4, 5) the sum is 9 + 16, the distance 5.
template <typename T, unsigned int N, typename OTYPE>
OTYPE Vector<T, N, OTYPE>::dist(const Vector& v) const {
  OTYPE sum = OTYPE();
  for (unsigned int i = 0; i < N; ++i) {
    const OTYPE d = static_cast<OTYPE>(this->array[i]) - static_cast<OTYPE>(v.array[i]);
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace vlm
