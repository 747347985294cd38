// Points: the tolerant equality and order, arithmetic, and the point text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "velmora/SerializableType.h"
#include "velmora/Vector.h"

namespace {

using vlm::Coord;

TEST(VectorTest, RunTimeNamesSpellTheTemplateArguments) {
  static_assert(std::is_same<Coord, vlm::Size>::value, "a size is a point");
  static_assert(std::is_base_of<vlm::Array<float, 3>, Coord>::value, "a point is an array");
  EXPECT_STREQ(typeid(Coord).name(), "N3vlm6VectorIfLj3EdEE");
  EXPECT_STREQ(typeid(vlm::SerializableVectorType<Coord, 1>).name(),
               "N3vlm22SerializableVectorTypeINS_6VectorIfLj3EdEELi1EEE");
  EXPECT_STREQ(typeid(vlm::SerializableVectorType<double, 0>).name(),
               "N3vlm22SerializableVectorTypeIdLi0EEE");
}

TEST(VectorTest, EpsilonIsTheRootOfTheFloatEpsilon) {
  EXPECT_EQ(vlm::VECTOR_EPSILON,
            std::sqrt(static_cast<double>(std::numeric_limits<float>::epsilon())));
}

struct ToleranceCase {
  const char* name;
  Coord a, b;
  bool equal;
  bool less;     // a < b
  bool greater;  // b < a
};

void PrintTo(const ToleranceCase& c, std::ostream* os) {
  *os << '"' << c.name << '"';
}

class ToleranceTest : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(ToleranceTest, EqualityAndOrderAgree) {
  const ToleranceCase& c = GetParam();
  EXPECT_EQ(c.a == c.b, c.equal);
  EXPECT_EQ(c.a != c.b, !c.equal);
  EXPECT_EQ(c.b == c.a, c.equal);
  EXPECT_EQ(c.a < c.b, c.less);
  EXPECT_EQ(c.b < c.a, c.greater);
}

const float NAN_F = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Points, ToleranceTest,
    ::testing::Values(
        ToleranceCase{"Same", Coord(1, 2, 3), Coord(1, 2, 3), true, false, false},
        ToleranceCase{"WithinTolerance", Coord(0.0003f, 0, 0), Coord(0, 0, 0), true, false, false},
        ToleranceCase{"EveryComponentWithin", Coord(5, 5.0003f, 4.9997f), Coord(5, 5, 5), true,
                      false, false},
        ToleranceCase{"JustInside", Coord(0.000345f, 0, 0), Coord(0, 0, 0), true, false, false},
        ToleranceCase{"JustOutside", Coord(0.000346f, 0, 0), Coord(0, 0, 0), false, false, true},
        ToleranceCase{"BeyondTolerance", Coord(0, 0, 0.0004f), Coord(0, 0, 0), false, false, true},
        ToleranceCase{"FirstCoordinateDecides", Coord(1, 0, 0), Coord(0, 5, 5), false, false, true},
        // x ties within the tolerance although 0.0002 > 0: y decides.
        ToleranceCase{"TiedCoordinateSkipped", Coord(0.0002f, 1, 0), Coord(0, 2, 0), false, true,
                      false},
        ToleranceCase{"LastCoordinateDecides", Coord(0, 0.0003f, 1), Coord(0, 0, 5), false, true,
                      false},
        ToleranceCase{"LargeValuesOneStepApart", Coord(1000, 0, 0), Coord(1000.0004f, 0, 0), false,
                      true, false},
        ToleranceCase{"NanNeverEqual", Coord(NAN_F, 0, 0), Coord(NAN_F, 0, 0), false, false,
                      false}),
    [](const ::testing::TestParamInfo<ToleranceCase>& info) { return info.param.name; });

TEST(VectorTest, ArithmeticIsComponentWise) {
  const Coord a(1, 2, 3);
  const Coord b(4, 6, 12);
  EXPECT_EQ(a + b, Coord(5, 8, 15));
  EXPECT_EQ(b - a, Coord(3, 4, 9));
  EXPECT_EQ(a * b, Coord(4, 12, 36));
  EXPECT_EQ(b / a, Coord(4, 3, 4));
  EXPECT_EQ(a + 1.0f, Coord(2, 3, 4));
  EXPECT_EQ(1.0f + a, Coord(2, 3, 4));
  EXPECT_EQ(a - 1.0f, Coord(0, 1, 2));
  EXPECT_EQ(a * 2.0f, Coord(2, 4, 6));
  EXPECT_EQ(2.0f * a, Coord(2, 4, 6));
  EXPECT_EQ(b / 2.0f, Coord(2, 3, 6));
  EXPECT_EQ(-a, Coord(-1, -2, -3));
  Coord c = a;
  c += b;
  c -= 1.0f;
  c *= 2.0f;
  c /= Coord(1, 7, 2);
  EXPECT_EQ(c, Coord(8, 2, 14));
  EXPECT_DOUBLE_EQ(Coord(3, 4, 0).norm(), 5.0);
  EXPECT_DOUBLE_EQ(a.dist(Coord(1, 5, 7)), 5.0);
  EXPECT_DOUBLE_EQ(a.dotProduct(b), 52.0);
}

TEST(VectorTest, AccessorsNameTheThreeComponents) {
  vlm::Size s(1, 2, 3);
  EXPECT_EQ(s.width(), 1.0f);
  EXPECT_EQ(s.height(), 2.0f);
  EXPECT_EQ(s.depth(), 3.0f);
  s.setWidth(4);
  s.setHeight(5);
  s.setDepth(6);
  EXPECT_EQ(s.x(), 4.0f);
  EXPECT_EQ(s.y(), 5.0f);
  EXPECT_EQ(s.z(), 6.0f);
  s.setX(7);
  s.setY(8);
  s.setZ(9);
  EXPECT_EQ(s.array[0], 7.0f);
  EXPECT_EQ(s[1], 8.0f);
  EXPECT_EQ(s[2], 9.0f);
  EXPECT_EQ(Coord(), Coord(0, 0, 0));
  EXPECT_EQ(Coord(2.5f), Coord(2.5f, 2.5f, 2.5f));
}

TEST(PointTextTest, WritesThreeNumbersWithoutBlanks) {
  std::ostringstream os;
  os << Coord(1, 2, 3) << Coord(4.5f, 0, -1) << Coord(3.14159265f, 1e-7f, 123456789.0f);
  EXPECT_EQ(os.str(), "(1,2,3)(4.5,0,-1)(3.14159,1e-07,1.23457e+08)");
}

struct PointReadCase {
  const char* text;
  bool ok;
  Coord point;       // when ok
  const char* rest;  // what the stream still holds afterwards
};

void PrintTo(const PointReadCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class PointReadTest : public ::testing::TestWithParam<PointReadCase> {};

TEST_P(PointReadTest, ReadsOnePoint) {
  const PointReadCase& c = GetParam();
  std::istringstream is(c.text);
  vlm::Array<float, 3> a = {{-7, -7, -7}};
  is >> a;
  ASSERT_EQ(!is.fail(), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(Coord(a), c.point);
  }
  is.clear();
  std::string rest;
  std::getline(is, rest, '\0');
  EXPECT_EQ(rest, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PointReadTest,
    ::testing::Values(PointReadCase{"(1,2,3)", true, Coord(1, 2, 3), ""},
                      PointReadCase{" \t( -1.5 ,\n2e3 , +0.25 )x", true, Coord(-1.5f, 2000, 0.25f),
                                    "x"},
                      PointReadCase{"(1,2,3)(4,5,6)", true, Coord(1, 2, 3), "(4,5,6)"},
                      // A malformed point puts the stream back where the read began.
                      PointReadCase{"(1,2)", false, Coord(), "(1,2)"},
                      PointReadCase{"(1,2,3,4)", false, Coord(), "(1,2,3,4)"},
                      PointReadCase{"(1;2;3)", false, Coord(), "(1;2;3)"},
                      PointReadCase{"1,2,3)", false, Coord(), "1,2,3)"},
                      PointReadCase{"[1,2,3]", false, Coord(), "[1,2,3]"}));

TEST(PointTextTest, FailsOnTextThatIsNoPoint) {
  // Empty input, a missing number, a number that is not one, unclosed input.
  for (const char* text :
       {"", "   ", "(", "(,2,3)", "(a,2,3)", "(1,,3)", "(1,2,3", "(1e,2,3)", "(1,2,1e99)"}) {
    std::istringstream is(text);
    vlm::Array<float, 3> a = {{0, 0, 0}};
    is >> a;
    EXPECT_TRUE(is.fail()) << text;
  }
}

TEST(PointTextTest, FailedReadReturnsToWhereItBegan) {
  std::istringstream is("ab (1 2 3)");
  char skipped[3] = {};
  is.read(skipped, 2);
  vlm::Array<float, 3> a = {{0, 0, 0}};
  is >> a;
  EXPECT_TRUE(is.fail());
  is.clear();
  EXPECT_EQ(is.tellg(), std::streampos(2));
}

TEST(PointTextTest, ReadClearsAnEarlierFailure) {
  std::istringstream is("(1,2,3)");
  is.setstate(std::ios::failbit);
  vlm::Array<float, 3> a = {{0, 0, 0}};
  is >> a;
  EXPECT_FALSE(is.fail());
  EXPECT_EQ(Coord(a), Coord(1, 2, 3));
}

}  // namespace
