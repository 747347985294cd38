/*
 * Supplies the sample values, readable type names and mode numbers that typed container tests
 * share. A test written once for a type T can take its default and its stored values from
 * Values<T>, while TypeNames labels the instantiations. The primary template is declared without a
 * body, so using a type that has no specialization fails to compile.
 */
#ifndef VELMORA_TESTS_STORAGE_CONTAINERTESTVALUES_H
#define VELMORA_TESTS_STORAGE_CONTAINERTESTVALUES_H

#include <string>
#include <type_traits>
#include <vector>

#include "velmora/MutableContainer.h"
#include "velmora/Vector.h"

namespace storage_test {

/// For each stored type: a default d and three values v, w, x that differ
/// from d and from one another.
template <typename T>
struct Values;

// v is the beginning of w, so a comparison must look at the length as well as the elements. The
// empty vector is x, an ordinary value here, because the default holds one point.
template <>
struct Values<std::vector<vlm::Coord> > {
  typedef std::vector<vlm::Coord> T;
  static T d() { return {vlm::Coord(0, 0, 0)}; }
  static T v() { return {vlm::Coord(1, 2, 3)}; }
  static T w() { return {vlm::Coord(1, 2, 3), vlm::Coord(4, 5, 6)}; }
  static T x() { return {}; }
};

template <>
struct Values<std::vector<double> > {
  typedef std::vector<double> T;
  static T d() { return {0.5}; }
  static T v() { return {1, 2}; }
  static T w() { return {1, 2, 3}; }
  static T x() { return {}; }
};

template <>
struct Values<double> {
  static double d() { return 0.5; }
  static double v() { return 1; }
  static double w() { return -2; }
  static double x() { return 3.25; }
};

// The default is 7 and 0 is a stored value, so zeroed memory cannot pass for the default.
template <>
struct Values<int> {
  static int d() { return 7; }
  static int v() { return 0; }
  static int w() { return -1; }
  static int x() { return 42; }
};

template <>
struct Values<vlm::Coord> {
  static vlm::Coord d() { return vlm::Coord(0, 0, 0); }
  static vlm::Coord v() { return vlm::Coord(1, 0, 0); }
  static vlm::Coord w() { return vlm::Coord(0, 0, -1); }
  static vlm::Coord x() { return vlm::Coord(1, 1, 1); }
};

/// Readable names for the typed test suites.
struct TypeNames {
  // The index argument is ignored; a type missing from the list is named "Other".
  template <typename T>
  static std::string GetName(int) {
    if (std::is_same<T, std::vector<vlm::Coord> >::value) return "CoordVector";
    if (std::is_same<T, std::vector<double> >::value) return "DoubleVector";
    if (std::is_same<T, double>::value) return "Double";
    if (std::is_same<T, int>::value) return "Int";
    if (std::is_same<T, vlm::Coord>::value) return "Coord";
    return "Other";
  }
};

typedef vlm::MutableContainerTestAccess Access;
const int VECT = 0;
const int HASH = 1;

}  // namespace storage_test

#endif  // VELMORA_TESTS_STORAGE_CONTAINERTESTVALUES_H
