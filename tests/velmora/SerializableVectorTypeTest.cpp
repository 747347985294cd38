// The text form of vector values: the reader's accepted and rejected texts
// for both descriptors, and the writer.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "velmora/SerializableType.h"
#include "velmora/Vector.h"

namespace {

using vlm::Coord;
// The two descriptors accept different element forms. A point must have its own parentheses, so
// "(1,2,3)" is rejected as points, while a double must be bare, so "((1))" is rejected as doubles.
typedef vlm::SerializableVectorType<Coord, 1> PointsType;
typedef vlm::SerializableVectorType<double, 0> DoublesType;

enum Descriptor { DOUBLES, POINTS };

// One row of the table. For a rejected text only the result is checked, so numbers and rest are
// mere fillers there. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
struct ReadCase {
  const char* name;
  Descriptor descriptor;
  const char* text;
  bool ok;
  // The numbers read: the doubles, or the points' coordinates one after another.
  std::vector<double> numbers;
  // What the stream still holds after a successful read.
  const char* rest;
};

// Puts points into the same form as doubles, so one expected list serves both descriptors: two
// points become {1, 2, 3, 4, 5, 6}. It also makes the comparison exact, without the tolerance of
// Coord's own equality.
std::vector<double> flatten(const std::vector<Coord>& points) {
  std::vector<double> out;
  for (const Coord& p : points)
    for (unsigned int i = 0; i < 3; ++i) out.push_back(p[i]);
  return out;
}

// GoogleTest finds this function through the namespace of ReadCase, so it has to stay beside that
// type. Failures then show the text being read.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class VectorReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(VectorReadTest, ReadsOrRejects) {
  const ReadCase& c = GetParam();
  std::istringstream is(c.text);
  std::vector<double> numbers;
  bool ok = false;
  if (c.descriptor == DOUBLES) {
    // The 99 exposes a reader that appends: "(1,2)" would give {99, 1, 2}, and "()" would give
    // {99}.
    std::vector<double> v(1, 99.0);  // the reader starts from an empty vector
    ok = DoublesType::read(is, v);
    numbers = v;
    std::vector<double> again(1, 99.0);
    // Only the verdict of fromString is compared, not its values. It has to match read even with
    // text left over, so "(1,2) and more" is accepted by both.
    EXPECT_EQ(DoublesType::fromString(again, c.text), ok);
  } else {
    std::vector<Coord> v(1, Coord(99, 99, 99));
    ok = PointsType::read(is, v);
    numbers = flatten(v);
    std::vector<Coord> again(1, Coord(99, 99, 99));
    EXPECT_EQ(PointsType::fromString(again, c.text), ok);
  }
  // A wrong verdict ends the test here, since the numbers and the remaining text mean nothing
  // without a successful read.
  ASSERT_EQ(ok, c.ok);
  if (!c.ok) return;
  EXPECT_EQ(numbers, c.numbers);
  std::string rest;
  // With the null character as delimiter, line breaks do not end the read and the whole remainder
  // is taken. If nothing is left, rest stays empty.
  std::getline(is, rest, '\0');
  EXPECT_EQ(rest, c.rest);
}

// The reader stops at the parenthesis that closes the list: in "((1,2,3)))" the first closes the
// point, the second the list, and the third stays in the stream.
INSTANTIATE_TEST_SUITE_P(
    Texts, VectorReadTest,
    ::testing::Values(
        ReadCase{"EmptyDoubles", DOUBLES, "()", true, {}, ""},
        ReadCase{"EmptyPoints", POINTS, "()", true, {}, ""},
        ReadCase{"BlankInsideEmptyDoubles", DOUBLES, "( )", true, {}, ""},
        ReadCase{"BlankInsideEmptyPoints", POINTS, " \t( \r)", true, {}, ""},
        ReadCase{"LineBreaksDoubles", DOUBLES, "\n(\n1\n,\n2\n)", true, {1, 2}, ""},
        ReadCase{"LineBreaksPoints",
                 POINTS,
                 "(\n(1,\n2,3)\n,\v(4,5,6)\f)",
                 true,
                 {1, 2, 3, 4, 5, 6},
                 ""},
        ReadCase{"NothingDoubles", DOUBLES, "", false, {}, ""},
        ReadCase{"NothingPoints", POINTS, "", false, {}, ""},
        ReadCase{"OnlyBlanks", DOUBLES, " \n\t ", false, {}, ""},
        ReadCase{"TextBefore", DOUBLES, "x(1)", false, {}, ""},
        ReadCase{"TwoDoubles", DOUBLES, "(1,2)", true, {1, 2}, ""},
        ReadCase{"BlanksAround", DOUBLES, "( 1 , 2 )", true, {1, 2}, ""},
        ReadCase{"SignsAndExponents",
                 DOUBLES,
                 "(-1.5, +2e3, .25, 1E-2)",
                 true,
                 {-1.5, 2000, 0.25, 0.01},
                 ""},
        ReadCase{"NoComma", DOUBLES, "(1 2)", false, {}, ""},
        ReadCase{"CommaBeforeClose", DOUBLES, "(1,)", false, {}, ""},
        ReadCase{"CommaFirst", DOUBLES, "(,1)", false, {}, ""},
        ReadCase{"OnlyComma", POINTS, "(,)", false, {}, ""},
        ReadCase{"TwoCommas", DOUBLES, "(1,,2)", false, {}, ""},
        ReadCase{"TrailingTextDoubles", DOUBLES, "(1,2) and more", true, {1, 2}, " and more"},
        ReadCase{"TrailingTextPoints", POINTS, "((1,2,3)))", true, {1, 2, 3}, ")"},
        ReadCase{"GroupAsDouble", DOUBLES, "((1))", false, {}, ""},
        ReadCase{"NotANumber", DOUBLES, "(1, x)", false, {}, ""},
        ReadCase{"NumberOutOfRange", DOUBLES, "(1e999)", false, {}, ""},
        ReadCase{"UnclosedDoubles", DOUBLES, "(1, 2", false, {}, ""},
        ReadCase{"OnePoint", POINTS, "((1,2,3))", true, {1, 2, 3}, ""},
        ReadCase{"TwoPoints", POINTS, "((1,2,3),(4,5,6))", true, {1, 2, 3, 4, 5, 6}, ""},
        ReadCase{"TwoPointsBlanks",
                 POINTS,
                 "( ( 1 , 2 , 3 ) , ( 4 , 5 , 6 ) )",
                 true,
                 {1, 2, 3, 4, 5, 6},
                 ""},
        ReadCase{"BarePoint", POINTS, "(1,2,3)", false, {}, ""},
        ReadCase{"TwoCoordinates", POINTS, "((1,2))", false, {}, ""},
        ReadCase{"FourCoordinates", POINTS, "((1,2,3,4))", false, {}, ""},
        ReadCase{"PointsWithoutComma", POINTS, "((1,2,3) (4,5,6))", false, {}, ""},
        ReadCase{"PointsUnclosed", POINTS, "((1,2,3)", false, {}, ""},
        ReadCase{"PointUnclosed", POINTS, "((1,2,3", false, {}, ""},
        ReadCase{"PointBadNumber", POINTS, "((1,y,3))", false, {}, ""},
        ReadCase{"PointsCommaBeforeClose", POINTS, "((1,2,3),)", false, {}, ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Numbers come out with six significant digits, so 1234567 becomes 1.23457e+06. The blank follows
// only the commas between elements, not those inside a point.
TEST(VectorWriteTest, WritesElementsSeparatedByCommaAndBlank) {
  EXPECT_EQ(DoublesType::toString({}), "()");
  EXPECT_EQ(PointsType::toString({}), "()");
  EXPECT_EQ(DoublesType::toString({1, 2.5}), "(1, 2.5)");
  EXPECT_EQ(DoublesType::toString({3.14159265}), "(3.14159)");
  EXPECT_EQ(DoublesType::toString({-0.5, 1e-9, 1234567}), "(-0.5, 1e-09, 1.23457e+06)");
  EXPECT_EQ(PointsType::toString({Coord(1, 2, 3), Coord(4.5f, 0, -1)}), "((1,2,3), (4.5,0,-1))");
  std::ostringstream os;
  // Text already in the stream must survive, as write adds to it.
  os << "x";
  PointsType::write(os, {Coord(1, 1, 1)});
  EXPECT_EQ(os.str(), "x((1,1,1))");
}

// A round trip is exact only for values that fit in six digits: 3.14159265 comes back as 3.14159,
// while the points below are chosen to lose nothing.
TEST(VectorWriteTest, ReadingWrittenTextKeepsSixDigits) {
  std::vector<double> v;
  ASSERT_TRUE(DoublesType::fromString(v, DoublesType::toString({3.14159265, -2})));
  EXPECT_EQ(v, (std::vector<double>{3.14159, -2}));
  std::vector<Coord> p;
  const std::vector<Coord> points = {Coord(0.1f, -7, 1e6f), Coord(), Coord(3, 2, 1)};
  ASSERT_TRUE(PointsType::fromString(p, PointsType::toString(points)));
  EXPECT_EQ(p, points);
  EXPECT_TRUE(DoublesType::defaultValue().empty());
  EXPECT_TRUE(PointsType::defaultValue().empty());
}

}  // namespace
