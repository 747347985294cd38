/*
 * Feeds small CSV, TSV, JSON and Newick texts to the readers in hv and checks the TreeData, or the
 * error message, that comes back. Parameterised tests carry the bulk of it: a struct holds one
 * case, a TEST_P body runs it, and a new case is one more row in the table below that body. The
 * checks follow two stages. readTree returns false with a one-line error when the text itself is
 * bad, while text that reads well but holds several roots or a cycle gives true, and only
 * diagnoseTree then explains what is wrong. The tests share nothing but constants, so they can run
 * in any order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "read/Readers.h"

namespace {

using hv::InputFormat;
using hv::ReadOptions;
using hv::TreeData;
// Marks the root in TreeData::parent, where the other entries are indices of parent nodes.
constexpr std::uint32_t ROOT = TreeData::NO_PARENT;
// Stands for "this node has no weight", which differs from a weight of 0. NaN is unequal even to
// itself, so vectors that hold it must go through expectWeights, not EXPECT_EQ.
const double NONE = std::nan("");

// Makes Newick branch lengths the weights. With default options the lengths are not used and each
// leaf weighs 1.
ReadOptions lengthWeights() {
  ReadOptions options;
  options.weightKey = "length";
  options.weightKeyGiven = true;
  return options;
}

// Sets the flag together with the key, because a key that was asked for must exist: givenKey("w")
// on a table without that column is an error, while default options on a table without any weight
// column just give nodes without weights.
ReadOptions givenKey(const char* key) {
  ReadOptions options;
  options.weightKey = key;
  options.weightKeyGiven = true;
  return options;
}

// The index counts from 1: treeNumber(2) picks the middle one of three Newick trees, and
// treeNumber(3) on an input of two trees is an error.
ReadOptions treeNumber(unsigned int index) {
  ReadOptions options = lengthWeights();
  options.treeIndex = index;
  return options;
}

// Weights are not even looked at with this option, so a column holding "abc" or -1 reads without
// an error.
ReadOptions noWeight() {
  ReadOptions options;
  options.noWeight = true;
  return options;
}

// Compares weights node by node, with NaN matching NaN. The ASSERT needs a void function and
// leaves only this helper when it fails, so the calling test goes on with its remaining checks.
void expectWeights(const std::vector<double>& expected, const std::vector<double>& actual) {
  // Must come before the loop, which indexes both vectors by the size of the expected one.
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // EXPECT_EQ on two NaNs would fail, hence the separate branch. The other weights are compared
    // exactly, without a tolerance, so a reader has to deliver the very double that the literal in
    // the case gives.
    if (std::isnan(expected[k]))
      EXPECT_TRUE(std::isnan(actual[k])) << "node " << k << " weighs " << actual[k];
    else
      EXPECT_EQ(expected[k], actual[k]) << "node " << k;
  }
}

// ---------------------------------------------------------------------------
// Every format describes the same small tree:
//   root ── a ── a1 (1), a2 (2.5)
//        └─ it's, b (4)
struct SameTreeCase {
  // Shown when a case fails and also turned into the test's name, so labels must still differ once
  // their punctuation has become underscores.
  const char* label;
  InputFormat format;
  const char* text;
  ReadOptions options;
};

// Entry k is the index of node k's parent, with nodes in the order root, a, a1, a2, "it's, b".
// Entries 2 and 3 are 1 because a1 and a2 hang below "a", and entry 4 is 0 because the last node
// hangs directly below the root.
const std::vector<std::uint32_t> SAME_PARENTS = {ROOT, 0, 1, 1, 0};
const std::vector<std::string> SAME_NAMES = {"root", "a", "a1", "a2", "it's, b"};
// Inner nodes stay without a weight: the reader does not sum the children, so "a" is NONE and not
// 3.5. NONE is defined further up in the same source file and is therefore initialised before this
// vector copies it.
const std::vector<double> SAME_WEIGHTS = {NONE, NONE, 1, 2.5, 4};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const SameTreeCase& c, std::ostream* os) {
  *os << c.label;
}

class SameTree : public testing::TestWithParam<SameTreeCase> {};

TEST_P(SameTree, GivesTheSameData) {
  const SameTreeCase& c = GetParam();
  TreeData tree;
  std::string error;
  // An ASSERT, since a failed read leaves nothing worth comparing. The second argument is only a
  // name for the input and comes back as tree.source.
  ASSERT_TRUE(hv::readTree(c.text, "in", c.format, c.options, tree, error)) << error;
  EXPECT_EQ(SAME_PARENTS, tree.parent);
  EXPECT_EQ(SAME_NAMES, tree.names);
  expectWeights(SAME_WEIGHTS, tree.weights);
  // Each format has to fill in one line entry per node, not just the line-based tables.
  EXPECT_EQ(tree.size(), tree.lines.size());
  EXPECT_EQ("in", tree.source);
  // An empty diagnosis means that the data is a proper rooted tree.
  EXPECT_EQ("", hv::diagnoseTree(tree));
}

// Several rows cover a rule in passing. In "tsv" the name is empty for a, a1 and a2, so the id
// serves as the name. In "flat json" the number 1 and the text "1" are the same id, which lets
// parent "1" find the root. In Newick a doubled quote inside a quoted label is one apostrophe, and
// the ';' in 'y;z' does not end the first tree. The line breaks inside the raw strings belong to
// the JSON text and count as blanks there.
INSTANTIATE_TEST_SUITE_P(
    Formats, SameTree,
    testing::Values(
        SameTreeCase{"csv",
                     InputFormat::Csv,
                     "id,parent,name,value\nr,,root,\na,r,a,\na1,a,a1,1\na2,a,a2,2.5\n"
                     "b,r,\"it's, b\",4\n",
                     {}},
        // A byte order mark, CRLF, quotes everywhere, the columns in another
        // order, no final line break and the weights under "size".
        SameTreeCase{
            "csv quoted",
            InputFormat::Csv,
            "\xEF\xBB\xBF\"size\",\"name\",\"parent\",\"id\"\r\n\"\",\"root\",\"\",\"r\"\r\n"
            "\"\",\"a\",\"r\",\"a\"\r\n\"1\",\"a1\",\"a\",\"a1\"\r\n\" 2.5 \",\"a2\",\"a\","
            "\"a2\"\r\n4,\"it's, b\",r,b",
            {}},
        SameTreeCase{"tsv",
                     InputFormat::Tsv,
                     "id\tparent\tname\tvalue\nr\t\troot\t\na\tr\t\t\na1\ta\t\t1\na2\ta\t\t2.5\n"
                     "b\tr\tit's, b\t4\n",
                     {}},
        SameTreeCase{"nested json",
                     InputFormat::Json,
                     R"({"name":"root","children":[{"name":"a","children":[{"name":"a1","value":1},
                     {"name":"a2","value":2.5}]},{"name":"it's, b","value":4}]})",
                     {}},
        // Fields in any order, "size" instead of "value", weights as text.
        SameTreeCase{"nested json, size",
                     InputFormat::Json,
                     R"({"children":[{"children":[{"size":"1","name":"a1"},{"name":"a2","size":2.5,
                     "children":null}],"name":"a"},{"size":4e0,"name":"it's, b"}],"name":"root"})",
                     {}},
        SameTreeCase{"flat json",
                     InputFormat::Json,
                     "\xEF\xBB\xBF"
                     R"([{"id":1,"name":"root","parent":null},{"id":"x","parent":1,"name":"a"},
                     {"id":3,"parent":"x","name":"a1","value":1},{"id":4,"parent":"x","name":"a2",
                     "value":2.5},{"id":5,"parent":"1","name":"it's, b","value":4}])",
                     {}},
        SameTreeCase{"newick", InputFormat::Newick, "((a1:1,a2:2.5)a,'it''s, b':4)root;",
                     lengthWeights()},
        SameTreeCase{"newick, comments and lines", InputFormat::Newick,
                     "[&R] (\n  ( a1 : 1 [one], 'a2':2.5 ) a ,\n  'it''s, b':4\n) root ;",
                     lengthWeights()},
        SameTreeCase{"newick, second tree", InputFormat::Newick,
                     "(x:1,'y;z':2);\n[tree two;] ((a1:1,a2:2.5)a,'it''s, b':4)root;\n(q);",
                     treeNumber(2)},
        SameTreeCase{"auto, csv",
                     InputFormat::Auto,
                     "id,parent,name,value\nr,,root,\na,r,a,\na1,a,a1,1\na2,a,a2,2.5\n"
                     "b,r,\"it's, b\",4\n",
                     {}},
        SameTreeCase{"auto, newick after a comment", InputFormat::Auto,
                     "[&R]((a1:1,a2:2.5)a,'it''s, b':4)root;", lengthWeights()}),
    [](const testing::TestParamInfo<SameTreeCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in test names and requires them to
      // be unique. "newick, second tree" becomes "newick__second_tree", with one underscore for
      // the comma and one for the blank.
      std::string name;
      // The cast matters because isalnum is undefined for negative values, which a plain char can
      // hold.
      for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Blanks cannot stand in an unquoted label, so an underscore there is read as one; inside quotes
// it stays an underscore.
TEST(NewickReader, PlainLabelTurnsUnderscoresIntoBlanks) {
  TreeData tree;
  std::string error;
  ASSERT_TRUE(
      hv::readTree("(big_cat,'small_cat')cats;", "in", InputFormat::Newick, {}, tree, error))
      << error;
  // Newick writes the root's label last, after its children, yet the root is node 0. The extra
  // parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ((std::vector<std::string>{"cats", "big cat", "small_cat"}), tree.names);
  // Without the length key every leaf weighs 1 and inner nodes have no value.
  expectWeights({NONE, 1, 1}, tree.weights);
}

// ---------------------------------------------------------------------------
// Which field or column the weights come from.
struct WeightCase {
  const char* label;
  InputFormat format;
  const char* text;
  ReadOptions options;
  // One entry per node in the order of the tree, NONE where the node has no weight.
  std::vector<double> weights;
};

void PrintTo(const WeightCase& c, std::ostream* os) {
  *os << c.label;
}

class WeightChoice : public testing::TestWithParam<WeightCase> {};

// Only the weights are compared here; SameTree covers names and parents.
TEST_P(WeightChoice, TakesTheRightValues) {
  const WeightCase& c = GetParam();
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readTree(c.text, "in", c.format, c.options, tree, error)) << error;
  expectWeights(c.weights, tree.weights);
}

// Tables and JSON choose differently. A table picks one column for all records: in "value before
// size" the root has an empty value and size 7, and still gets no weight. JSON chooses per node,
// so a null value falls back to that node's size of 8. For Newick the expected order is root, c,
// a, b, d, each parent ahead of its children. 1e-400 is too small for a double and becomes 0
// without an error.
INSTANTIATE_TEST_SUITE_P(
    Keys, WeightChoice,
    testing::Values(
        WeightCase{"value before size",
                   InputFormat::Csv,
                   "id,parent,size,value\nr,,7,\nx,r,5,2\n",
                   {},
                   {NONE, 2}},
        WeightCase{
            "size without value", InputFormat::Csv, "id,parent,size\nr,,\nx,r,5\n", {}, {NONE, 5}},
        WeightCase{"given key",
                   InputFormat::Csv,
                   "id,parent,value,bytes\nr,,1,\nx,r,2,9\n",
                   givenKey("bytes"),
                   {NONE, 9}},
        WeightCase{"no weights ignores bad ones",
                   InputFormat::Csv,
                   "id,parent,value\nr,,abc\nx,r,-1\n",
                   noWeight(),
                   {NONE, NONE}},
        WeightCase{"no weight column", InputFormat::Csv, "id,parent\nr,\nx,r\n", {}, {NONE, NONE}},
        // Each node's weight is its "value", else its "size".
        WeightCase{"json value on one node",
                   InputFormat::Json,
                   R"({"name":"r","children":[{"name":"x","value":3},{"name":"y","size":8}]})",
                   {},
                   {NONE, 3, 8}},
        WeightCase{"json value beside a bad size",
                   InputFormat::Json,
                   R"({"name":"r","children":[{"name":"x","value":3,"size":"junk"},
                   {"name":"y","size":8,"value":null}]})",
                   {},
                   {NONE, 3, 8}},
        WeightCase{"json size, null value",
                   InputFormat::Json,
                   R"({"name":"r","children":[{"name":"x","size":3},{"name":"y","size":null}]})",
                   {},
                   {NONE, 3, NONE}},
        WeightCase{"json flat given key",
                   InputFormat::Json,
                   R"([{"id":"r","value":1},{"id":"x","parent":"r","w":6,"value":2}])",
                   givenKey("w"),
                   {NONE, 6}},
        WeightCase{"huge and tiny numbers",
                   InputFormat::Csv,
                   "id,parent,value\nr,,1e-400\nx,r,+1.5e3\n",
                   {},
                   {0, 1500}},
        WeightCase{"newick leaves weigh one",
                   InputFormat::Newick,
                   "((a:5,b:6)c:1,d);",
                   {},
                   {NONE, NONE, 1, 1, 1}},
        WeightCase{"newick lengths",
                   InputFormat::Newick,
                   "((a:5,b)c:1,d:0.25);",
                   lengthWeights(),
                   {NONE, 1, 5, NONE, 0.25}},
        // A negative branch length is fine as long as it is no weight.
        WeightCase{
            "newick negative length unused", InputFormat::Newick, "(a:-1,b:2);", {}, {NONE, 1, 1}}),
    [](const testing::TestParamInfo<WeightCase>& info) {
      // The same mapping as for SameTree: "json size, null value" becomes "json_size__null_value",
      // so labels have to stay distinct within this table too.
      std::string name;
      for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// ---------------------------------------------------------------------------
// Bad inputs: the reader fails with one line that says where and why.
struct BadCase {
  InputFormat format;
  const char* text;
  ReadOptions options;
  const char* message;  // a part of the expected message
};

// These cases have no label, so the input text identifies them. PrintToString quotes it and
// escapes line breaks and tabs, which keeps the description on one line.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.text));
}

class BadInput : public testing::TestWithParam<BadCase> {};

// The input is called "data" here, and each message has to start with that name.
TEST_P(BadInput, FailsWithAClearMessage) {
  const BadCase& c = GetParam();
  TreeData tree;
  std::string error;
  EXPECT_FALSE(hv::readTree(c.text, "data", c.format, c.options, tree, error));
  // Only a part of the message is compared, so a row may leave out the position or the node when
  // that is not its point.
  EXPECT_NE(std::string::npos, error.find(c.message)) << "message: " << error;
  // Searching backwards from position 0 can match only at the very start, so 0 means that the
  // message begins with the name and npos that it does not.
  EXPECT_EQ(0u, error.rfind("data", 0)) << "message: " << error;
  EXPECT_EQ(std::string::npos, error.find('\n')) << "message: " << error;
  EXPECT_EQ(0u, tree.size());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, BadInput,
    testing::Values(
        BadCase{InputFormat::Csv,
                "id,parent\nr,\nb7,x9\n",
                {},
                "data:3: node \"b7\": parent \"x9\" does not exist"},
        BadCase{InputFormat::Csv,
                "id,parent\nr,\na,r\na,r\n",
                {},
                "data:4: node \"a\": duplicate id, first used at line 3"},
        BadCase{InputFormat::Csv,
                "id,parent,value\nr,,abc\n",
                {},
                "data:2: node \"r\": weight \"abc\" is not a number"},
        BadCase{InputFormat::Csv, "id,parent,value\nr,,12kg\n", {}, "is not a number"},
        BadCase{InputFormat::Csv, "id,parent,value\nr,,+-1\n", {}, "is not a number"},
        BadCase{InputFormat::Csv, "id,parent,value\nr,,-3\n", {}, "weight \"-3\" is negative"},
        BadCase{InputFormat::Csv, "id,parent,value\nr,,inf\n", {}, "is not finite"},
        BadCase{InputFormat::Csv, "id,parent,value\nr,,nan\n", {}, "is not finite"},
        BadCase{InputFormat::Csv, "id,parent,value\nr,,1e999\n", {}, "is not finite"},
        BadCase{
            InputFormat::Csv, "id,name\nr,x\n", {}, "data:1: the header has no column \"parent\""},
        BadCase{InputFormat::Csv, "id,parent,value\nr,,1\n", givenKey("w"),
                "data:1: no column \"w\" for the weights"},
        BadCase{InputFormat::Csv,
                "id,parent\nr,\na,r,5\n",
                {},
                "data:3: 3 fields where the header has 2"},
        BadCase{InputFormat::Csv,
                "id,parent\nr,\"oops\n\n",
                {},
                "data:2: a quoted field is never closed"},
        BadCase{InputFormat::Csv,
                "id,parent\nr,\"a\"b\n",
                {},
                "data:2: unexpected \"b\" after a closing quote"},
        BadCase{InputFormat::Csv, "id,parent\n,r\n", {}, "data:2: empty id"},
        BadCase{InputFormat::Csv, "id,parent\r\n\r\n", {}, "data: no records after the header"},
        BadCase{InputFormat::Csv, "", {}, "data: empty input"},
        BadCase{InputFormat::Tsv, "\xEF\xBB\xBF \r\n\t\n", {}, "data: empty input"},
        BadCase{InputFormat::Tsv,
                "id\tparent\nr\t\nb\tq\n",
                {},
                "data:3: node \"b\": parent \"q\" does not exist"},
        BadCase{InputFormat::Json,
                "{\"name\": \"r\", ",
                {},
                "data:1:15: not valid JSON: the text ends inside an object"},
        BadCase{InputFormat::Json,
                "{\n  \"name\": \"r\"\n  \"children\": []\n}",
                {},
                "data:3:3: not valid JSON: expected ',' or '}'"},
        BadCase{InputFormat::Json,
                "[{\"id\":1},\n]",
                {},
                "data:2:1: not valid JSON: unexpected \"]\" where a value should be"},
        BadCase{InputFormat::Json,
                "{\"name\":\"a\\q\"}",
                {},
                "data:1:11: not valid JSON: unknown escape \"\\\\q\""},
        BadCase{InputFormat::Json,
                "{\"name\":\"r\"} x",
                {},
                "data:1:14: not valid JSON: unexpected \"x\" after the end of the data"},
        BadCase{InputFormat::Json,
                "{\"name\":\"r\xff\"}",
                {},
                "data:1:11: not valid JSON: invalid UTF-8 (the byte \"\\xff\")"},
        BadCase{InputFormat::Json, "42", {}, "must be an object (a nested tree) or a list"},
        BadCase{
            InputFormat::Json,
            R"({"name":"r","children":[{"name":"a"},{"name":"b","children":[{"name":"x","value":-1}]}]})",
            {},
            "data:children[1].children[0]: node \"x\": weight -1 is negative"},
        BadCase{InputFormat::Json,
                R"({"name":"r","value":true})",
                {},
                "data:root: node \"r\": weight true is not a number"},
        BadCase{InputFormat::Json,
                R"({"name":"r","children":{"name":"a"}})",
                {},
                "data:root: node \"r\": \"children\" must be a list"},
        BadCase{InputFormat::Json,
                R"({"name":"r","children":[3]})",
                {},
                "data:children[0]: a node must be an object"},
        BadCase{InputFormat::Json,
                R"({"name":"r","children":[{"size":"x"}]})",
                {},
                "data:children[0]: weight \"x\" is not a number"},
        BadCase{InputFormat::Json, R"({"name":"r","value":1})", givenKey("w"),
                "data: no node has the weight key \"w\""},
        BadCase{InputFormat::Json,
                R"([{"id":"a"},{"id":"b","parent":"zz"}])",
                {},
                "data:[1]: node \"b\": parent \"zz\" does not exist"},
        BadCase{InputFormat::Json,
                R"([{"id":1},{"id":"1","parent":1}])",
                {},
                "data:[1]: node \"1\": duplicate id, first used at [0]"},
        BadCase{InputFormat::Json, R"([{"id":1.5}])", {}, "data:[0]: the id must be"},
        BadCase{InputFormat::Json,
                R"([{"name":"a"},{"parent":"a"}])",
                {},
                "data:[0]: the record has no \"id\""},
        BadCase{InputFormat::Json,
                R"({"name":"r","children":[{"name":"x","value":3},{"size":"junk"}]})",
                {},
                "weight \"junk\" is not a number"},
        BadCase{InputFormat::Json, R"([{"id":"a","parent":[1]}])", {}, "the parent must be"},
        BadCase{InputFormat::Json,
                R"([{"id":"a","value":"-2"}])",
                {},
                "data:[0]: node \"a\": weight \"-2\" is negative"},
        BadCase{InputFormat::Json, "[]", {}, "data: the list holds no records"},
        BadCase{InputFormat::Json, "[1]", {}, "data:[0]: a record must be an object"},
        BadCase{InputFormat::Newick, "((a,b);", {}, "data:1: the '(' here is never closed"},
        BadCase{InputFormat::Newick, "(\n(a,\nb)\n", {}, "data:1: the '(' here is never closed"},
        BadCase{InputFormat::Newick, "(a,b));", {}, "data:1: ')' without a matching '('"},
        BadCase{InputFormat::Newick, "a,b;", {}, "',' outside of any parentheses"},
        BadCase{InputFormat::Newick, "(a,\n'b);", {}, "data:2: a quoted label is never closed"},
        BadCase{InputFormat::Newick, "(a[x,b);", {}, "data:1: a [comment] is never closed"},
        BadCase{InputFormat::Newick, "(a,b c);", {}, "data:1: unexpected \"c\""},
        BadCase{
            InputFormat::Newick, "(a:x,b);", {}, "node \"a\": branch length \"x\" is not a number"},
        BadCase{InputFormat::Newick, "(a:--1,b);", {}, "branch length \"--1\" is not a number"},
        BadCase{InputFormat::Newick, "(a:,b);", {}, "':' without a branch length"},
        BadCase{InputFormat::Newick, "(a,\nb:-0.5);", lengthWeights(),
                "data:2: node \"b\": branch length \"-0.5\" is negative"},
        BadCase{InputFormat::Newick, "(a,b);(c,d);", treeNumber(3),
                "tree 3 was asked for, the input has 2 trees"},
        BadCase{InputFormat::Newick, "(a,b);", givenKey("value"), "use \"length\""},
        BadCase{InputFormat::Newick, " [just a comment] ", {}, "data: empty input"},
        BadCase{InputFormat::Auto, "hello\n", {}, "cannot tell the format"}));

// ---------------------------------------------------------------------------
// Hierarchies that are read but are not rooted trees.
struct ShapeCase {
  const char* text;       // CSV
  const char* diagnosis;  // a part of it; "" for a tree
  const char* notNamed;   // a node the diagnosis must not blame, or ""
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.text));
}

class TreeShape : public testing::TestWithParam<ShapeCase> {};

// Reading has to succeed for each of these texts, since a wrong shape is no read error; the
// verdict comes from diagnoseTree alone.
TEST_P(TreeShape, IsExplained) {
  const ShapeCase& c = GetParam();
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readTree(c.text, "data.csv", InputFormat::Csv, {}, tree, error)) << error;
  const std::string diagnosis = hv::diagnoseTree(tree);
  // An empty expectation needs its own exact comparison: find("") matches at position 0 of
  // whatever text it searches, so the check below would accept a proper tree being called broken.
  if (*c.diagnosis == '\0') {
    EXPECT_EQ("", diagnosis);
    return;
  }
  EXPECT_NE(std::string::npos, diagnosis.find(c.diagnosis)) << diagnosis;
  // Skipped when empty for the opposite reason: find("") gives 0 and not npos, so this check would
  // fail each time.
  if (*c.notNamed) {
    EXPECT_EQ(std::string::npos, diagnosis.find(c.notNamed)) << diagnosis;
  }
}

// In the last row t3 leads to t2, t2 to t1 and t1 to c1, where c1 and c2 are each other's parent.
// Walking up from a tail node ends in the cycle too, so the diagnosis has to tell the nodes on the
// cycle from those that merely lead to it. The quotes around t1 make the search match the whole
// name.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TreeShape,
    testing::Values(
        ShapeCase{"id,parent\nc,r\nr,\n", "", ""},  // a child may come before its parent
        ShapeCase{"id,parent\na,\nb,\nc,a\n",
                  "Nodes \"a\" (line 2) and \"b\" (line 3) both have no parent", ""},
        ShapeCase{"id,parent\na,\nb,\nc,\n", "3 nodes have no parent, among them \"a\"", ""},
        ShapeCase{"id,parent\na,b\nb,a\n", "Every node has a parent, so there is no root", ""},
        ShapeCase{"id,parent\nr,\nx,x\n",
                  "Node \"x\" (line 3) is not below the root \"r\" (line 2)", ""},
        // A tail hanging into a cycle: the cycle is to blame, not the tail.
        ShapeCase{"id,parent\nr,\nt3,t2\nt2,t1\nt1,c1\nc1,c2\nc2,c1\n", "its parents form a cycle",
                  "\"t1\""}));

// Covers data that the readers would have refused: they report an unknown parent as an error, so
// an index out of range can only come from a tree built by hand.
TEST(TreeDiagnosis, DataNotFromAReader) {
  TreeData tree;
  EXPECT_NE("", hv::diagnoseTree(tree));  // no nodes is no tree
  // Index 7 is outside the two nodes. The ids, lines and source stay empty, so the diagnosis has
  // to get by with the names.
  tree.parent = {ROOT, 7};
  tree.names = {"r", "lost"};
  EXPECT_NE(std::string::npos, hv::diagnoseTree(tree).find("\"lost\""));
}

// ---------------------------------------------------------------------------
// Line numbers count the lines inside quoted fields and the skipped blank ones.
TEST(CsvReader, LinesOfRecordsSpanningLines) {
  TreeData tree;
  std::string error;
  ASSERT_TRUE(
      hv::readTree("id,parent,name\r\nr,,\"two\r\nlines\"\r\n\r\nc,r,\"say \"\"hi\"\"\"\r\n", "in",
                   InputFormat::Csv, {}, tree, error))
      << error;
  EXPECT_EQ((std::vector<std::uint32_t>{2, 5}), tree.lines);
  // The line break inside the quotes is kept as CRLF, not shortened, and each doubled quote
  // becomes a single one.
  EXPECT_EQ((std::vector<std::string>{"two\r\nlines", "say \"hi\""}), tree.names);
  EXPECT_EQ((std::vector<std::string>{"r", "c"}), tree.ids);
}

// ---------------------------------------------------------------------------
// A chain a million nodes deep reads in every format without exhausting the
// call stack, and the diagnosis walks it as well.
struct ChainCase {
  const char* label;
  InputFormat format;
  // A function instead of a finished text, so that the huge input is built only when its test runs
  // and not while the tests are being registered.
  std::string (*make)(int depth);
};

// Node 0 is the root and node k has parent k - 1. A depth of 3 gives the records "0,", "1,0" and
// "2,1"; the depth counts nodes, not edges.
std::string csvChain(int depth) {
  std::string text = "id,parent\n0,\n";
  for (int k = 1; k < depth; ++k) text += std::to_string(k) + "," + std::to_string(k - 1) + "\n";
  return text;
}

// The same chain as a list of records with numeric ids; a depth of 3 ends with
// {"id":2,"parent":1}.
std::string flatJsonChain(int depth) {
  std::string text = "[{\"id\":0}";
  for (int k = 1; k < depth; ++k)
    text += ",{\"id\":" + std::to_string(k) + ",\"parent\":" + std::to_string(k - 1) + "}";
  return text + "]";
}

// Writes depth - 1 objects that each open a children list, then the leaf, then as many closings.
// The nesting of the text equals the depth of the tree, which a parser recursing per level would
// not survive at a million.
std::string nestedJsonChain(int depth) {
  std::string text;
  for (int k = 1; k < depth; ++k) text += "{\"name\":\"n\",\"children\":[";
  text += "{\"name\":\"leaf\"}";
  for (int k = 1; k < depth; ++k) text += "]}";
  return text;
}

// A depth of 3 gives "((leaf));", two unnamed inner nodes around one leaf. The depth must be at
// least 1, since a negative count would turn into an enormous string length.
std::string newickChain(int depth) {
  return std::string(depth - 1, '(') + "leaf" + std::string(depth - 1, ')') + ";";
}

void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.label;
}

class DeepChain : public testing::TestWithParam<ChainCase> {};

TEST_P(DeepChain, ReadsAMillionLevels) {
  constexpr int DEPTH = 1000000;
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readTree(GetParam().make(DEPTH), "chain", GetParam().format, {}, tree, error))
      << error;
  // Guards the indexing below, which relies on one parent entry for each of the DEPTH nodes.
  ASSERT_EQ(std::size_t(DEPTH), tree.size());
  EXPECT_EQ(ROOT, tree.parent[0]);
  // Counts the wrong links and checks the sum once, because an EXPECT inside the loop could print
  // up to a million failures. The loop starts at 1 as node 0 is the root and has no parent index.
  std::size_t broken = 0;
  for (std::uint32_t k = 1; k < DEPTH; ++k) broken += tree.parent[k] != k - 1;
  EXPECT_EQ(0u, broken);
  EXPECT_EQ("", hv::diagnoseTree(tree));
}

// These labels consist of letters only, so they serve as test names unchanged; a label with a
// blank or a comma would need the mapping used for SameTree.
INSTANTIATE_TEST_SUITE_P(
    Formats, DeepChain,
    testing::Values(ChainCase{"csv", InputFormat::Csv, csvChain},
                    ChainCase{"flatJson", InputFormat::Json, flatJsonChain},
                    ChainCase{"nestedJson", InputFormat::Json, nestedJsonChain},
                    ChainCase{"newick", InputFormat::Newick, newickChain}),
    [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
struct DetectCase {
  const char* path;
  const char* firstBytes;
  // Auto as the expected result means that neither the path nor the bytes settle the format.
  InputFormat expected;
};

void PrintTo(const DetectCase& c, std::ostream* os) {
  *os << c.path << " " << testing::PrintToString(std::string(c.firstBytes));
}

class Detection : public testing::TestWithParam<DetectCase> {};

// Compares the names and not the enum values, so a failure shows readable words. This relies on
// each format having its own name, which the RoundTrip test confirms.
TEST_P(Detection, PicksTheFormat) {
  const DetectCase& c = GetParam();
  EXPECT_EQ(hv::formatName(c.expected),
            std::string(hv::formatName(hv::detectFormat(c.path, c.firstBytes))));
}

// A known extension wins over the content, in upper or lower case: tree.JSON is JSON although its
// text looks like CSV. The dot in "some.v1/data" belongs to the directory and is no extension, so
// the bytes decide. They are judged after a byte order mark and blanks, and a leading '[' is not
// enough, as it opens both a JSON list and a Newick comment. The last row needs "/" to be a real
// directory on the machine running the test.
INSTANTIATE_TEST_SUITE_P(Inputs, Detection,
                         testing::Values(DetectCase{"tree.JSON", "id,parent", InputFormat::Json},
                                         DetectCase{"dir.d/tree.csv", "(", InputFormat::Csv},
                                         DetectCase{"t.tsv", "", InputFormat::Tsv},
                                         DetectCase{"t.nwk", "", InputFormat::Newick},
                                         DetectCase{"t.tre", "", InputFormat::Newick},
                                         DetectCase{"-", " \n{\"name\":1}", InputFormat::Json},
                                         DetectCase{"-", "\xEF\xBB\xBF[ {\"id\":1}]",
                                                    InputFormat::Json},
                                         DetectCase{"-", "[&R] (a,b);", InputFormat::Newick},
                                         DetectCase{"some.v1/data", "(a,b);", InputFormat::Newick},
                                         DetectCase{"-", "id\tparent\n", InputFormat::Tsv},
                                         DetectCase{"-", "id,parent\n", InputFormat::Csv},
                                         DetectCase{"-", "just words", InputFormat::Auto},
                                         DetectCase{"/", "", InputFormat::Directory}));

TEST(FormatNames, RoundTrip) {
  // The formats are listed by hand, so a new one is covered only once it is added here.
  for (InputFormat f : {InputFormat::Auto, InputFormat::Json, InputFormat::Csv, InputFormat::Tsv,
                        InputFormat::Newick, InputFormat::Directory}) {
    InputFormat back = InputFormat::Auto;
    ASSERT_TRUE(hv::parseFormatName(hv::formatName(f), back)) << hv::formatName(f);
    EXPECT_EQ(f, back);
  }
  // Starts with a value other than the expected one, so finding Newick afterwards shows that the
  // alias was recognised, in capitals too, and the result stored.
  InputFormat untouched = InputFormat::Csv;
  EXPECT_TRUE(hv::parseFormatName("NWK", untouched));
  EXPECT_EQ(InputFormat::Newick, untouched);
  // An unknown name must leave the output alone, so it still holds Newick from the call before.
  EXPECT_FALSE(hv::parseFormatName("xml", untouched));
  EXPECT_EQ(InputFormat::Newick, untouched);
}

// ---------------------------------------------------------------------------
TEST(ReadInput, ReadsFilesAndReportsMissingOnes) {
  // mkstemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal. The resulting name has no extension, which leaves it to the content to tell Auto that
  // this is Newick.
  char path[] = "/tmp/readers-input-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "[&R]((a1:1,a2:2.5)a,'it''s, b':4)root;";
  // write returns a signed count, hence the cast; a short write would leave a cut-off tree and
  // make the later checks misleading.
  ASSERT_EQ(ssize_t(text.size()), write(fd, text.data(), text.size()));
  close(fd);

  TreeData tree;
  std::string error;
  EXPECT_TRUE(hv::readInput(path, InputFormat::Auto, lengthWeights(), tree, error)) << error;
  EXPECT_EQ(SAME_NAMES, tree.names);
  // For a file, the path itself is the source name, and it also starts the error messages below.
  EXPECT_EQ(path, tree.source);
  // Named explicitly, the same bytes are not a table.
  EXPECT_FALSE(hv::readInput(path, InputFormat::Csv, {}, tree, error));
  // Read as CSV, the Newick line is taken for the header, and none of its comma-separated pieces
  // is a required column.
  EXPECT_NE(std::string::npos, error.find(std::string(path) + ":1: the header has no column"))
      << error;
  // Has to come after the reads above and before the next one, which uses the same path as a file
  // that is known to be missing.
  unlink(path);

  EXPECT_FALSE(hv::readInput(path, InputFormat::Auto, {}, tree, error));
  // The whole message is compared, including the system's own text for a missing file, so the test
  // expects the usual English wording.
  EXPECT_EQ(std::string(path) + ": cannot open: No such file or directory", error);
  // Naming a format does not make a directory readable as a file; it has to be refused with a
  // message of its own.
  EXPECT_FALSE(hv::readInput("/tmp", InputFormat::Json, {}, tree, error));
  EXPECT_NE(std::string::npos, error.find("is a directory")) << error;
}

}  // namespace
