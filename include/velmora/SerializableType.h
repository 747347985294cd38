#ifndef VELMORA_SERIALIZABLETYPE_H
#define VELMORA_SERIALIZABLETYPE_H

#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "velmora/Vector.h"

namespace vlm {

/// The base of every value descriptor: the value type and its default.
template <typename T>
struct TypeInterface {
  typedef T RealType;
  static RealType defaultValue() { return T(); }
};

/// The text form of a vector of VT: "(e1, e2, ...)", each element written as
/// the stream writes a VT; with openParen 1 each element is itself a
/// parenthesised group, such as the point "(x,y,z)". Stateless.
template <typename VT, int openParen>
struct SerializableVectorType : public TypeInterface<std::vector<VT> > {
  typedef std::vector<VT> RealType;

  /// An empty vector.
  static RealType defaultValue() { return RealType(); }
  static void write(std::ostream& os, const RealType& v) { writeVector(os, v); }
  static bool read(std::istream& is, RealType& v) { return readVector(is, v); }
  /// The text of v, with the defaults of a new stream (6 significant digits).
  static std::string toString(const RealType& v);
  /// Reads v from s; text after the closing ")" is ignored.
  static bool fromString(RealType& v, const std::string& s);

 protected:
  static void writeVector(std::ostream& os, const RealType& v);
  /// Reads one vector text, white space allowed between any two items, up to
  /// and including its closing ")"; the rest of the stream is left unread.
  /// False for any malformed text; v then holds the elements read before.
  static bool readVector(std::istream& is, RealType& v);
};

template <typename VT, int openParen>
std::string SerializableVectorType<VT, openParen>::toString(const RealType& v) {
  std::ostringstream os;
  write(os, v);
  return os.str();
}

template <typename VT, int openParen>
bool SerializableVectorType<VT, openParen>::fromString(RealType& v, const std::string& s) {
  std::istringstream is(s);
  return read(is, v);
}

template <typename VT, int openParen>
void SerializableVectorType<VT, openParen>::writeVector(std::ostream& os, const RealType& v) {
  os << '(';
  for (typename RealType::size_type i = 0; i < v.size(); ++i) {
    if (i > 0) os << ", ";
    os << v[i];
  }
  os << ')';
}

template <typename VT, int openParen>
bool SerializableVectorType<VT, openParen>::readVector(std::istream& is, RealType& v) {
  v.clear();
  char c = 0;
  if (!detail::getNonSpace(is, c) || c != '(') return false;
  bool firstVal = true;
  bool sepFound = false;
  for (;;) {
    if (!detail::getNonSpace(is, c)) return false;
    if (c == ')') return !sepFound;  // a comma just before ")" fails
    if (c == ',') {
      if (firstVal || sepFound) return false;
      sepFound = true;
      continue;
    }
    // An element must open the vector or follow a comma.
    if (!firstVal && !sepFound) return false;
    if (openParen && c != '(') return false;
    is.unget();
    VT val = VT();
    if (!(is >> val)) return false;
    v.push_back(val);
    firstVal = false;
    sepFound = false;
  }
}

}  // namespace vlm

#endif  // VELMORA_SERIALIZABLETYPE_H
