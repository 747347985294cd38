#ifndef VELMORA_PROPERTYTYPES_H
#define VELMORA_PROPERTYTYPES_H

#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "velmora/AbstractProperty.h"
#include "velmora/MutableContainer.h"
#include "velmora/SerializableType.h"
#include "velmora/Vector.h"

namespace vlm {

namespace detail {
// Reads a whole text with Descriptor::read: only white space may follow the value.
template <typename Descriptor>
bool readWhole(typename Descriptor::RealType& v, const std::string& s) {
  std::istringstream is(s);
  if (!Descriptor::read(is, v)) return false;
  is >> std::ws;
  return is.eof();
}
template <typename Descriptor>
std::string writeToString(const typename Descriptor::RealType& v) {
  std::ostringstream os;
  Descriptor::write(os, v);
  return os.str();
}
}  // namespace detail

/// A double, written as an output stream writes it (6 significant digits).
/// Default 0.
struct DoubleType : public TypeInterface<double> {
  static double defaultValue() { return 0.0; }
  static void write(std::ostream& os, const double& v) { os << v; }
  static bool read(std::istream& is, double& v) { return static_cast<bool>(is >> v); }
  static std::string toString(const double& v) { return detail::writeToString<DoubleType>(v); }
  static bool fromString(double& v, const std::string& s) {
    return detail::readWhole<DoubleType>(v, s);
  }
};

/// An int, written as an output stream writes it. Default 0.
struct IntegerType : public TypeInterface<int> {
  static int defaultValue() { return 0; }
  static void write(std::ostream& os, const int& v) { os << v; }
  static bool read(std::istream& is, int& v) { return static_cast<bool>(is >> v); }
  static std::string toString(const int& v) { return detail::writeToString<IntegerType>(v); }
  static bool fromString(int& v, const std::string& s) {
    return detail::readWhole<IntegerType>(v, s);
  }
};

/// A point, written "(x,y,z)". Default (0,0,0).
struct PointType : public TypeInterface<Coord> {
  static Coord defaultValue() { return Coord(0, 0, 0); }
  static void write(std::ostream& os, const Coord& v) { os << v; }
  static bool read(std::istream& is, Coord& v) { return static_cast<bool>(is >> v); }
  static std::string toString(const Coord& v) { return detail::writeToString<PointType>(v); }
  static bool fromString(Coord& v, const std::string& s) {
    return detail::readWhole<PointType>(v, s);
  }
};

/// A size, written "(w,h,d)". Default (1,1,0): a unit square.
struct SizeType : public TypeInterface<Size> {
  static Size defaultValue() { return Size(1, 1, 0); }
  static void write(std::ostream& os, const Size& v) { os << v; }
  static bool read(std::istream& is, Size& v) { return static_cast<bool>(is >> v); }
  static std::string toString(const Size& v) { return detail::writeToString<SizeType>(v); }
  static bool fromString(Size& v, const std::string& s) {
    return detail::readWhole<SizeType>(v, s);
  }
};

/// A list of points (the bends of an edge), written like a vector of points:
/// "((x,y,z), (x,y,z))". Default: no point. As with every vector text, text
/// after the closing parenthesis is not read.
struct LineType : public SerializableVectorType<Coord, 1> {};

// The spellings of the descriptors above and of the vector descriptors, for
// the signature texts of warnings; their value types are spelled in
// MutableContainer.h.
template <typename VT, int openParen>
struct TypeSpelling<SerializableVectorType<VT, openParen> > {
  static std::string text() {
    return detail::closeTemplate("vlm::SerializableVectorType<" + TypeSpelling<VT>::text() + ", " +
                                 std::to_string(openParen));
  }
};
template <>
struct TypeSpelling<DoubleType> {
  static std::string text() { return "vlm::DoubleType"; }
};
template <>
struct TypeSpelling<IntegerType> {
  static std::string text() { return "vlm::IntegerType"; }
};
template <>
struct TypeSpelling<PointType> {
  static std::string text() { return "vlm::PointType"; }
};
template <>
struct TypeSpelling<SizeType> {
  static std::string text() { return "vlm::SizeType"; }
};
template <>
struct TypeSpelling<LineType> {
  static std::string text() { return "vlm::LineType"; }
};

}  // namespace vlm

#endif  // VELMORA_PROPERTYTYPES_H
