/*
 * Checks how property classes read and write their values as text, and what clonePrototype carries
 * over, entirely through PropertyInterface. Each table row carries a Factory that the test body
 * calls for fresh heap objects, which a unique_ptr then owns. Inputs and expected results are
 * strings, so one body serves all the classes without knowing their value types.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "TestHelpers.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/PropertyInterface.h"
#include "velmora/SizeProperty.h"

using vlm::edge;
using vlm::node;
using vlm::PropertyInterface;

namespace {

using Factory = std::function<PropertyInterface*()>;

// Factories rather than finished objects, because the tables are built once while each test needs
// unshared properties, and ReadsAndWrites needs two of them.
const Factory coords = [] { return new vlm::CoordVectorProperty(nullptr, "p"); };
const Factory doubles = [] { return new vlm::DoubleVectorProperty(nullptr, "p"); };
const Factory number = [] { return new vlm::DoubleProperty(nullptr, "p"); };
const Factory integer = [] { return new vlm::IntegerProperty(nullptr, "p"); };
const Factory layout = [] { return new vlm::LayoutProperty(nullptr, "p", true); };
const Factory size = [] { return new vlm::SizeProperty(nullptr, "p"); };

// One row: a text, whether the setter accepts it, and what the element reads as afterwards.
struct TextCase {
  const char* name;
  Factory make;
  // Nodes and edges can differ in value type: a layout has one point per node but a list of bends
  // per edge.
  bool onEdge;
  const char* text;
  bool accepted;
  const char* written;  // the element's text afterwards
};

class TextForm : public testing::TestWithParam<TextCase> {};

// The element first holds a value of its own, so a rejected text visibly
// leaves it alone; setAll...StringValue must behave the same.
TEST_P(TextForm, ReadsAndWrites) {
  const TextCase& c = GetParam();
  std::unique_ptr<PropertyInterface> p(c.make());
  // A second object for the set-all calls, so that a value already set on p can't hide what they
  // do.
  std::unique_ptr<PropertyInterface> q(c.make());
  const node n(2);
  const edge e(2);
  // Read before anything is written, so this is the class's own default text.
  const std::string before =
      c.onEdge ? p->getEdgeDefaultStringValue() : p->getNodeDefaultStringValue();
  if (c.onEdge) {
    EXPECT_EQ(p->setEdgeStringValue(e, c.text), c.accepted);
    EXPECT_EQ(p->getEdgeStringValue(e), c.written);
    EXPECT_EQ(q->setAllEdgeStringValue(c.text), c.accepted);
    EXPECT_EQ(q->getEdgeDefaultStringValue(), c.written);
    // Edge 77 was never written, so it shows that unset elements follow the new default.
    EXPECT_EQ(q->getEdgeStringValue(edge(77)), c.written);
  } else {
    EXPECT_EQ(p->setNodeStringValue(n, c.text), c.accepted);
    EXPECT_EQ(p->getNodeStringValue(n), c.written);
    EXPECT_EQ(q->setAllNodeStringValue(c.text), c.accepted);
    EXPECT_EQ(q->getNodeDefaultStringValue(), c.written);
    EXPECT_EQ(q->getNodeStringValue(node(77)), c.written);
  }
  if (!c.accepted) {
    // Ties the table to the class: a rejected row must list the untouched default, such as
    // "(1,1,0)" for sizeGarbage.
    EXPECT_EQ(c.written, before);
  }
}

// Text after the closing parenthesis is ignored for a vector of points but rejected for a size,
// and "1.5x" is rejected for a number. Writing keeps six significant digits, so 3.14159265 comes
// back as 3.14159 and a trip through text can lose precision.
INSTANTIATE_TEST_SUITE_P(
    Property, TextForm,
    testing::Values(
        // Vectors of points and of numbers.
        TextCase{"coordsTwoPoints", coords, false, "((1,2,3), (4,5,6))", true,
                 "((1,2,3), (4,5,6))"},
        TextCase{"coordsUnparenthesisedPoint", coords, false, "(1,2,3)", false, "()"},
        TextCase{"coordsTrailingText", coords, false, "((1,2,3)) and more", true, "((1,2,3))"},
        TextCase{"coordsWrittenAsStreamWrites", coords, true, "( (4.5 , 0 , -1) )", true,
                 "((4.5,0,-1))"},
        TextCase{"coordsEmpty", coords, true, "", false, "()"},
        TextCase{"doubles", doubles, false, "(1, 2.5)", true, "(1, 2.5)"},
        TextCase{"doublesSixDigits", doubles, false, "(3.14159265)", true, "(3.14159)"},
        TextCase{"doublesMissingComma", doubles, true, "(1 2)", false, "()"},
        // The host properties' own text forms.
        TextCase{"double", number, false, " 1.5 ", true, "1.5"},
        TextCase{"doubleDefault", number, true, "0", true, "0"},
        TextCase{"doubleGarbage", number, false, "1.5x", false, "0"},
        TextCase{"doubleEmpty", number, false, "", false, "0"},
        TextCase{"int", integer, false, "-42", true, "-42"},
        TextCase{"intFraction", integer, true, "4.5", false, "0"},
        TextCase{"layoutPoint", layout, false, "(1,2.5,-3)", true, "(1,2.5,-3)"},
        TextCase{"layoutTwoCoordinates", layout, false, "(1,2)", false, "(0,0,0)"},
        TextCase{"layoutBends", layout, true, "((1,2,3), (4,5,6))", true, "((1,2,3), (4,5,6))"},
        TextCase{"layoutNoBends", layout, true, "()", true, "()"},
        TextCase{"size", size, false, "(2,3,4)", true, "(2,3,4)"},
        TextCase{"sizeGarbage", size, true, "(2,3,4) x", false, "(1,1,0)"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct ClassCase {
  const char* name;
  Factory make;
  const char* typeName;
  const char* nodeDefault;
  const char* edgeDefault;
  // Must parse for the class and differ from nodeDefault, or the prototype checks could not tell a
  // default from a copied value.
  const char* other;  // a node value other than the default
};

class PropertyClasses : public testing::TestWithParam<ClassCase> {};

TEST_P(PropertyClasses, TypeNameDefaultsAndPrototype) {
  const ClassCase& c = GetParam();
  std::unique_ptr<PropertyInterface> p(c.make());
  EXPECT_EQ(p->getTypename(), c.typeName);
  EXPECT_EQ(p->getNodeStringValue(node(0)), c.nodeDefault);
  EXPECT_EQ(p->getEdgeStringValue(edge(0)), c.edgeDefault);

  // A prototype: same class and defaults, none of the values, bound to the
  // graph given and not attached to it.
  ASSERT_TRUE(p->setAllNodeStringValue(c.other));
  // Node 0 now differs from the new default. Had the prototype copied values as well, its node 0
  // would read nodeDefault instead of other.
  ASSERT_TRUE(p->setNodeStringValue(node(0), c.nodeDefault));
  auto g = testing_core::makeGraph(1, {});
  // The graph does not own the prototype, so the caller deletes it. It is declared after g and is
  // therefore destroyed first, while its graph still exists.
  std::unique_ptr<PropertyInterface> proto(p->clonePrototype(g.get(), "proto"));
  EXPECT_EQ(proto->getTypename(), c.typeName);
  EXPECT_EQ(proto->getGraph(), g.get());
  EXPECT_EQ(proto->getName(), "proto");
  EXPECT_FALSE(g->hasLocalProperty("proto"));
  EXPECT_EQ(proto->getNodeDefaultStringValue(), c.other);
  EXPECT_EQ(proto->getNodeStringValue(node(0)), c.other);
  // The edge default of p was not changed, so the prototype shows the class's own.
  EXPECT_EQ(proto->getEdgeDefaultStringValue(), c.edgeDefault);
}

// The layout row is the one whose node and edge defaults differ: a zero point against an empty
// list of bends.
INSTANTIATE_TEST_SUITE_P(
    Property, PropertyClasses,
    testing::Values(ClassCase{"coordVector", coords, "vector<coord>", "()", "()", "((1,1,1))"},
                    ClassCase{"doubleVector", doubles, "vector<double>", "()", "()", "(1)"},
                    ClassCase{"double", number, "double", "0", "0", "2"},
                    ClassCase{"integer", integer, "int", "0", "0", "3"},
                    ClassCase{"layout", layout, "layout", "(0,0,0)", "()", "(1,1,1)"},
                    ClassCase{"size", size, "size", "(1,1,0)", "(1,1,0)", "(2,2,2)"}),
    [](const testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.name); });

}  // namespace
