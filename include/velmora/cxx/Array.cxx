// Template bodies of vlm::Array's text form; included at the end of Vector.h.

#include <cctype>
#include <ios>
#include <istream>
#include <ostream>

namespace vlm {

namespace detail {
/// Reads characters until one that is not white space (the C class of
/// isspace) and leaves it in c; false when the input ends first.
inline bool getNonSpace(std::istream& is, char& c) {
  while (is.get(c)) {
    if (!std::isspace(static_cast<unsigned char>(c))) return true;
  }
  return false;
}
}  // namespace detail

template <typename T, unsigned int N>
std::ostream& operator<<(std::ostream& os, const Array<T, N>& a) {
  os << '(';
  for (unsigned int i = 0; i < N; ++i) {
    if (i > 0) os << ',';
    os << a.array[i];
  }
  return os << ')';
}

template <typename T, unsigned int N>
std::istream& operator>>(std::istream& is, Array<T, N>& outA) {
  const std::streampos pos = is.tellg();
  is.clear();
  char c = 0;
  bool ok = detail::getNonSpace(is, c) && c == '(';
  for (unsigned int i = 0; ok && i < N; ++i) {
    if (i > 0) ok = detail::getNonSpace(is, c) && c == ',';
    // The number extraction skips blanks itself, but a sign or digit must
    // not be mistaken for a separator, so the first character goes back.
    if (ok) ok = detail::getNonSpace(is, c);
    if (ok) {
      is.unget();
      ok = static_cast<bool>(is >> outA.array[i]);
    }
  }
  if (ok) ok = detail::getNonSpace(is, c) && c == ')';
  if (!ok) {
    // A stream in its failed state refuses the seek; then it stays where it is.
    is.seekg(pos);
    is.setstate(std::ios::failbit);
  }
  return is;
}

}  // namespace vlm
