// The hierarchies people already hold: path lists as du and find print them,
// tables of paths or levels, Krona's text form, Plotly's parallel lists,
// forests; and the table columns found by their usual names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "read/Readers.h"

namespace {

using hv::InputFormat;
using hv::ReadOptions;
using hv::TreeData;
constexpr std::uint32_t ROOT = TreeData::NO_PARENT;
const double NONE = std::nan("");

std::string label(const char* text) {
  std::string name;
  for (const char* p = text; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

void expectWeights(const std::vector<double>& expected, const std::vector<double>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (std::isnan(expected[k]))
      EXPECT_TRUE(std::isnan(actual[k])) << "node " << k << " weighs " << actual[k];
    else
      EXPECT_DOUBLE_EQ(expected[k], actual[k]) << "node " << k;
  }
}

ReadOptions with(void (*change)(ReadOptions&)) {
  ReadOptions options;
  change(options);
  return options;
}

// ---------------------------------------------------------------------------
// Each input is read into the expected nodes, in the order of first mention.
struct InputCase {
  const char* label;
  InputFormat format;  // Auto: detected from the text
  std::string text;
  ReadOptions options;
  std::vector<std::uint32_t> parents;
  std::vector<std::string> names;
  std::vector<double> weights;
  TreeData::InnerValues innerValues = TreeData::InnerValues::Unknown;
  bool bytes = false;
};

void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.label;
}

class HierarchyInput : public testing::TestWithParam<InputCase> {};

TEST_P(HierarchyInput, IsReadAsItMeans) {
  const InputCase& c = GetParam();
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readTree(c.text, "in", c.format, c.options, tree, error)) << error;
  EXPECT_EQ(c.parents, tree.parent);
  EXPECT_EQ(c.names, tree.names);
  expectWeights(c.weights, tree.weights);
  EXPECT_EQ(tree.size(), tree.lines.size());
  EXPECT_EQ(int(c.innerValues), int(tree.innerValues));
  EXPECT_EQ(c.bytes, tree.weightsAreBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HierarchyInput,
    testing::Values(
        // du -a: a folder after its contents, its size the total, in
        // 1024-byte blocks; detected from the text.
        InputCase{"du -a",
                  InputFormat::Auto,
                  "8\tproj/src/main.c\n4\tproj/src/a.h\n12\tproj/src\n4\tproj/README\n20\tproj\n",
                  {},
                  {ROOT, 0, 1, 1, 0},
                  {"proj", "src", "main.c", "a.h", "README"},
                  {20480, 12288, 8192, 4096, 4096},
                  TreeData::InnerValues::Totals,
                  true},
        // du -ab: byte counts, most of them not multiples of 4.
        InputCase{"du -ab",
                  InputFormat::Paths,
                  "5001\tproj/src/main.c\n99\tproj/src/a.h\n9196\tproj/src\n3\tproj/README\n"
                  "13295\tproj\n",
                  {},
                  {ROOT, 0, 1, 1, 0},
                  {"proj", "src", "main.c", "a.h", "README"},
                  {13295, 9196, 5001, 99, 3},
                  TreeData::InnerValues::Totals,
                  true},
        // find -printf '%s\t%p\n': a folder before its contents, its own size.
        InputCase{"find",
                  InputFormat::Paths,
                  "4096\t./d\n4096\t./d/s\n1001\t./d/s/x\n7\t./d/y\n",
                  {},
                  {ROOT, 0, 1, 0},
                  {"./d", "s", "x", "y"},
                  {4096, 4096, 1001, 7},
                  TreeData::InnerValues::Own,
                  true},
        // Absolute paths: the folders above the first one listed are one root.
        InputCase{"du of an absolute path",
                  InputFormat::Paths,
                  "4\t/usr/include/a.h\r\n8\t/usr/include/net/b.h\r\n8\t/usr/include/net\r\n"
                  "12\t/usr/include\r\n",
                  {},
                  {ROOT, 0, 0, 2},
                  {"/usr/include", "a.h", "net", "b.h"},
                  {12288, 4096, 8192, 8192},
                  TreeData::InnerValues::Totals,
                  true},
        // find over files whose sizes all happen to be multiples of 4: the
        // folder named before its contents says it is not du's blocks.
        InputCase{"find, sizes multiples of 4",
                  InputFormat::Paths,
                  "4096\t./d\n4096\t./d/s\n1000\t./d/s/x\n8\t./d/y\n",
                  {},
                  {ROOT, 0, 1, 0},
                  {"./d", "s", "x", "y"},
                  {4096, 4096, 1000, 8},
                  TreeData::InnerValues::Own,
                  true},
        // "/" names the file-system root: du lists it last, with the total.
        InputCase{"du of /",
                  InputFormat::Paths,
                  "4\t/x\n8\t/y/z\n8\t/y\n16\t/\n",
                  {},
                  {3, 3, 1, ROOT},
                  {"x", "y", "z", "/"},
                  {4096, 8192, 8192, 16384},
                  TreeData::InnerValues::Totals,
                  true},
        InputCase{"du of / with one folder",
                  InputFormat::Paths,
                  "4\t/x\n8\t/\n",
                  {},
                  {1, ROOT},
                  {"x", "/"},
                  {4096, 8192},
                  TreeData::InnerValues::Totals,
                  true},
        // find / lists it first, with its own size.
        InputCase{"find /",
                  InputFormat::Paths,
                  "4096\t/\n4096\t/etc\n12\t/etc/hosts\n",
                  {},
                  {2, 0, ROOT},
                  {"etc", "hosts", "/"},
                  {4096, 12, 4096},
                  TreeData::InnerValues::Own,
                  true},
        // A forest of nested trees, the first a single leaf.
        InputCase{"a forest whose first tree is a leaf",
                  InputFormat::Json,
                  R"([{"name":"a","value":1},{"name":"b","children":[{"name":"c","value":2}]}])",
                  {},
                  {ROOT, ROOT, 1},
                  {"a", "b", "c"},
                  {1, NONE, 2}},
        InputCase{"a forest of leaves",
                  InputFormat::Json,
                  R"([{"name":"a","size":1},{"name":"b","size":2}])",
                  {},
                  {ROOT, ROOT},
                  {"a", "b"},
                  {1, 2}},
        InputCase{"a table of paths with /",
                  InputFormat::Csv,
                  "path,size\n/,10\n/a,4\n",
                  with([](ReadOptions& o) { o.unit = "B"; }),
                  {1, ROOT},
                  {"a", "/"},
                  {4, 10},
                  TreeData::InnerValues::Unknown,
                  true},
        // --unit names a byte unit: the numbers are that many bytes each.
        InputCase{"du -m",
                  InputFormat::Paths,
                  "3\tp/a\n5\tp\n",
                  with([](ReadOptions& o) { o.unit = "MiB"; }),
                  {ROOT, 0},
                  {"p", "a"},
                  {5 * 1048576.0, 3 * 1048576.0},
                  TreeData::InnerValues::Totals,
                  true},
        // Any other unit only names the numbers.
        InputCase{"a unit that is no byte unit",
                  InputFormat::Paths,
                  "3\tp/a\n5\tp\n",
                  with([](ReadOptions& o) { o.unit = "files"; }),
                  {ROOT, 0},
                  {"p", "a"},
                  {5, 3},
                  TreeData::InnerValues::Totals,
                  false},
        InputCase{"--path-sep",
                  InputFormat::Paths,
                  "2\tcom.example.api\n3\tcom.example.web\n",
                  with([](ReadOptions& o) {
                    o.pathSeparator = ".";
                    o.unit = "B";
                  }),
                  {ROOT, 0, 0},
                  {"com.example", "api", "web"},
                  {NONE, 2, 3},
                  TreeData::InnerValues::Own,
                  true},
        // A table with a path column, as a query over a listing writes it;
        // equal paths add up.
        InputCase{"csv path column",
                  InputFormat::Paths,
                  "path,bytes\nsrc/a.c,10\nsrc/b.c,5\ndocs/x.md,2\nsrc/a.c,1\n",
                  with([](ReadOptions& o) {
                    o.weightKey = "bytes";
                    o.weightKeyGiven = true;
                  }),
                  {ROOT, 0, 0, ROOT, 3},
                  {"src", "a.c", "b.c", "docs", "x.md"},
                  {NONE, 11, 5, NONE, 2}},
        // Without id and parent columns, a path column says what the table is.
        InputCase{"a table of paths detected",
                  InputFormat::Auto,
                  "Path,Size\na/b,1\na/c,2\n",
                  {},
                  {ROOT, 0, 0},
                  {"a", "b", "c"},
                  {NONE, 1, 2}},
        InputCase{"--path-column in a tsv",
                  InputFormat::Tsv,
                  "File\tsize\nr/a\t1\nr/b\t2\n",
                  with([](ReadOptions& o) { o.pathColumn = "file"; }),
                  {ROOT, 0, 0},
                  {"r", "a", "b"},
                  {NONE, 1, 2}},
        // Level columns: an empty level ends the path; equal paths add up.
        InputCase{"--levels",
                  InputFormat::Csv,
                  "continent,country,city,pop\nEurope,France,Paris,2\nEurope,France,,1\n"
                  "Europe,Spain,Madrid,3\nEurope,France,Paris,1\n",
                  with([](ReadOptions& o) {
                    o.levels = {"continent", "country", "city"};
                    o.weightKey = "pop";
                    o.weightKeyGiven = true;
                  }),
                  {ROOT, 0, 1, 0, 3},
                  {"Europe", "France", "Paris", "Spain", "Madrid"},
                  {NONE, 1, 3, NONE, 3}},
        // Krona: COUNT and the levels; a count on a short lineage is the
        // node's own.
        InputCase{"krona",
                  InputFormat::Auto,
                  "# from a classifier\n5\tBacteria\tFirmicutes\tBacillus\n2\tBacteria\t"
                  "Firmicutes\n3\tBacteria\tProteobacteria\n",
                  {},
                  {ROOT, 0, 1, 0},
                  {"Bacteria", "Firmicutes", "Bacillus", "Proteobacteria"},
                  {NONE, 2, 5, 3},
                  TreeData::InnerValues::Own},
        InputCase{"krona, an empty level ends the lineage",
                  InputFormat::Krona,
                  "4\tA\t\tC\n1\tA\tB\n",
                  {},
                  {ROOT, 0},
                  {"A", "B"},
                  {4, 1},
                  TreeData::InnerValues::Own},
        // Plotly's parallel lists.
        InputCase{"plotly columns",
                  InputFormat::Json,
                  R"({"ids":["r","a","b"],"labels":["Root","A",null],"parents":["","r","r"],)"
                  R"("values":[0,3,"4"]})",
                  {},
                  {ROOT, 0, 0},
                  {"Root", "A", "b"},
                  {0, 3, 4}},
        InputCase{"plotly names without ids",
                  InputFormat::Json,
                  R"({"names":["Eve","Cain","Seth"],"parents":[null,"Eve","Eve"]})",
                  {},
                  {ROOT, 0, 0},
                  {"Eve", "Cain", "Seth"},
                  {NONE, NONE, NONE}},
        // A list of nested trees is a forest: every tree a root.
        InputCase{"list of nested trees",
                  InputFormat::Json,
                  R"([{"name":"a","children":[{"name":"x","value":1}]},{"name":"b","value":2}])",
                  {},
                  {ROOT, 0, ROOT},
                  {"a", "x", "b"},
                  {NONE, 1, 2}},
        // Headers by their usual names, in any case.
        InputCase{"ID,Parent,Label",
                  InputFormat::Csv,
                  "ID,Parent,Label,Count\n1,,root,\n2,1,leaf,3\n",
                  {},
                  {ROOT, 0},
                  {"root", "leaf"},
                  {NONE, 3}},
        InputCase{"parentId and title",
                  InputFormat::Json,
                  R"([{"id":1,"name":"r"},{"id":2,"parent":1,"name":"x","value":5}])",
                  {},
                  {ROOT, 0},
                  {"r", "x"},
                  {NONE, 5}},
        InputCase{"parent_id, title, weight",
                  InputFormat::Tsv,
                  "id\tparent_id\ttitle\tweight\nr\t\tRoot\t\nx\tr\tX\t2.5\n",
                  {},
                  {ROOT, 0},
                  {"Root", "X"},
                  {NONE, 2.5}},
        InputCase{"--id --parent --name",
                  InputFormat::Csv,
                  "key,up,label,name\nk1,,first,no\nk2,k1,second,no\n",
                  with([](ReadOptions& o) {
                    o.idColumn = "key";
                    o.parentColumn = "up";
                    o.nameColumn = "name";
                  }),
                  {ROOT, 0},
                  {"no", "no"},
                  {NONE, NONE}},
        // The separator from the header; with ';' a decimal comma.
        InputCase{"semicolons and decimal commas",
                  InputFormat::Csv,
                  "id;parent;name;value\n1;;root;\n2;1;\"a;b\";2,5\n3;1;c;1000\n",
                  {},
                  {ROOT, 0, 0},
                  {"root", "a;b", "c"},
                  {NONE, 2.5, 1000}},
        // There a dot between groups of three digits separates thousands; a
        // dot anywhere else is a decimal point.
        InputCase{"decimal commas with thousands separators",
                  InputFormat::Csv,
                  "id;parent;value\nr;;\na;r;1.250,50\nb;r;+12.000\nc;r;3.5\nd;r;1.25\n"
                  "e;r;1.000.000\n",
                  {},
                  {ROOT, 0, 0, 0, 0, 0},
                  {"r", "a", "b", "c", "d", "e"},
                  {NONE, 1250.5, 12000, 3.5, 1.25, 1000000}},
        InputCase{"pipes",
                  InputFormat::Auto,
                  "id|parent|value\n1||\n2|1|1.5\n",
                  {},
                  {ROOT, 0},
                  {"1", "2"},
                  {NONE, 1.5}},
        InputCase{"--delimiter",
                  InputFormat::Csv,
                  "id:parent:value\n1::\n2,x:1:4\n",
                  with([](ReadOptions& o) { o.delimiter = ':'; }),
                  {ROOT, 0},
                  {"1", "2,x"},
                  {NONE, 4}}),
    [](const testing::TestParamInfo<InputCase>& info) { return label(info.param.label); });

// ---------------------------------------------------------------------------
// A disk-usage export: a folder's own size is its own value, a file with
// several links counts once per device, unreadable and excluded entries are
// counted. (Written by hand in the export's form; examples/disk-usage holds
// real ones.)
TEST(DiskUsageExport, CountsAsTheToolCounted) {
  const std::string text =
      R"([1,2,{"progname":"x"},
      [{"name":"/r","asize":10,"dsize":4096,"dev":1},
       {"name":"f","asize":5,"dsize":4096,"ino":7,"hlnkc":true},
       [{"name":"d","asize":10,"dsize":4096,"read_error":true}],
       [{"name":"m","asize":10,"dsize":4096,"dev":2},
        {"name":"g","asize":5,"dsize":4096,"ino":7,"hlnkc":true}],
       {"name":"h","asize":5,"dsize":4096,"ino":7,"hlnkc":true},
       {"name":"x","excluded":"pattern"}]])";
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readTree(text, "in", InputFormat::Auto, {}, tree, error)) << error;
  EXPECT_EQ((std::vector<std::uint32_t>{ROOT, 0, 0, 0, 3, 0, 0}), tree.parent);
  EXPECT_EQ((std::vector<std::string>{"/r", "f", "d", "m", "g", "h", "x"}), tree.names);
  // g is inode 7 on another device: a file of its own; h is f again.
  expectWeights({4096, 4096, 4096, 4096, 4096, 0, 0}, tree.weights);
  EXPECT_EQ(1u, tree.unreadable);
  EXPECT_TRUE(tree.weightsAreBytes);
  EXPECT_EQ(int(TreeData::InnerValues::Own), int(tree.innerValues));
  EXPECT_EQ((std::vector<std::string>{"1 entry was excluded from the scan",
                                      "1 more name of a hard-linked file counts as empty"}),
            tree.notes);

  ReadOptions apparent;
  apparent.apparentSize = true;
  ASSERT_TRUE(hv::readTree(text, "in", InputFormat::Json, apparent, tree, error)) << error;
  expectWeights({10, 5, 10, 10, 5, 0, 0}, tree.weights);
}

// ---------------------------------------------------------------------------
// --max-depth applies while a path list is read: deeper paths are not kept.
TEST(PathList, MaxDepthKeepsOnlyTheTop) {
  ReadOptions options;
  options.maxDepth = 1;
  TreeData tree;
  std::string error;
  // find-style, own values: what is cut adds to the deepest node kept.
  ASSERT_TRUE(hv::readTree("1\t/r\n2\t/r/a\n3\t/r/a/b\n4\t/r/a/b/c\n5\t/r/d\n", "in",
                           InputFormat::Paths, options, tree, error))
      << error;
  EXPECT_EQ((std::vector<std::string>{"/r", "a", "d"}), tree.names);
  expectWeights({1, 9, 5}, tree.weights);
  // du-style totals: what is cut is in its ancestor's total already.
  ASSERT_TRUE(hv::readTree("4\tr/a/b/c\n8\tr/a/b\n12\tr/a\n4\tr/d\n20\tr\n", "in",
                           InputFormat::Paths, options, tree, error))
      << error;
  EXPECT_EQ((std::vector<std::string>{"r", "a", "d"}), tree.names);
  expectWeights({20480, 12288, 4096}, tree.weights);
  EXPECT_EQ((std::vector<std::uint32_t>{ROOT, 0, 0}), tree.parent);
}

// From a file, a path list is read a block at a time: lines across blocks,
// CRLF and a last line without a break give what the whole text gives.
TEST(PathList, AFileIsReadAsItComes) {
  std::string text;
  for (int k = 0; text.size() < 300000; ++k)
    text += std::to_string(4 * (k % 7)) + "\tr/d" + std::to_string(k % 13) + "/f" +
            std::to_string(k) + (k % 3 ? "\n" : "\r\n");
  text += "4000\tr";
  char path[] = "/tmp/readers-paths-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ssize_t(text.size()), write(fd, text.data(), text.size()));
  close(fd);
  TreeData whole, streamed;
  std::string error;
  ASSERT_TRUE(hv::readTree(text, path, InputFormat::Paths, {}, whole, error)) << error;
  ASSERT_TRUE(hv::readInput(path, InputFormat::Auto, {}, streamed, error)) << error;
  unlink(path);
  EXPECT_EQ(whole.parent, streamed.parent);
  EXPECT_EQ(whole.names, streamed.names);
  EXPECT_EQ(whole.lines, streamed.lines);
  expectWeights(whole.weights, streamed.weights);
  EXPECT_EQ(whole.notes, streamed.notes);
  EXPECT_EQ("r", streamed.names[0]);
}

// A size is read the same whatever its length, in a short line or a long
// one: up to 19 digits as an exact count, longer ones and other numbers as
// numbers are read.
TEST(PathList, SizesAreReadWhateverTheirLength) {
  const std::pair<const char*, double> SIZES[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"1234567", 1234567},
      {"12345678", 12345678},
      {"123456789", 123456789},
      {"98765432109876543", 98765432109876543.0},
      {"9999999999999999999", 9999999999999999999.0},
      {"18446744073709551616", 18446744073709551616.0},  // 2^64: no count holds it
      {"123456789012345678901", 123456789012345678901.0},
      {"1.5", 1.5},
      {"12345678.25", 12345678.25},
  };
  ReadOptions options;
  options.unit = "B";
  for (const auto& [size, value] : SIZES) {
    for (const char* path : {"r", "r/a-long-name"}) {
      TreeData tree;
      std::string error;
      const std::string text = std::string(size) + "\t" + path + "\n";
      ASSERT_TRUE(hv::readTree(text, "in", InputFormat::Paths, options, tree, error)) << error;
      EXPECT_EQ(value, tree.weights.back()) << testing::PrintToString(text);
    }
  }
}

TEST(PathList, UnitWordsAreTheByteUnits) {
  const std::pair<const char*, double> UNITS[] = {{"B", 1},
                                                  {"bytes", 1},
                                                  {"Byte", 1},
                                                  {"k", 1024},
                                                  {"KiB", 1024},
                                                  {"KB", 1000},
                                                  {"kb", 1000},
                                                  {"M", 1048576},
                                                  {"MiB", 1048576},
                                                  {"MB", 1e6},
                                                  {"G", 1073741824.0},
                                                  {"GB", 1e9},
                                                  {"TiB", 1099511627776.0},
                                                  {"files", 0},
                                                  {"", 0},
                                                  {"KiBs", 0}};
  for (const auto& [word, factor] : UNITS) EXPECT_EQ(factor, hv::byteUnitFactor(word)) << word;
}

// ---------------------------------------------------------------------------
// Bad path lists and tables fail with one line naming the place.
struct BadCase {
  InputFormat format;
  std::string text;
  ReadOptions options;
  const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class BadHierarchy : public testing::TestWithParam<BadCase> {};

TEST_P(BadHierarchy, FailsWithAClearMessage) {
  const BadCase& c = GetParam();
  TreeData tree;
  std::string error;
  EXPECT_FALSE(hv::readTree(c.text, "data", c.format, c.options, tree, error));
  EXPECT_NE(std::string::npos, error.find(c.message)) << "message: " << error;
  EXPECT_EQ(std::string::npos, error.find('\n')) << error;
  EXPECT_EQ(0u, tree.size());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, BadHierarchy,
    testing::Values(
        BadCase{InputFormat::Paths, "4\ta\n12kb\tb\n", {}, "data:2: size \"12kb\" is not a number"},
        BadCase{InputFormat::Paths, "4\ta\n7 b\n", {}, "data:2: expected SIZE, a tab and a path"},
        BadCase{InputFormat::Paths, "4\t\n", {}, "data:1: an empty path"},
        BadCase{InputFormat::Paths,
                "path,value\na,-1\n",
                {},
                "data:2: path \"a\": weight \"-1\" is negative"},
        BadCase{InputFormat::Paths, "file,value\na,1\n", {}, "the header has no column \"path\""},
        BadCase{InputFormat::Krona, "x\tA\tB\n", {}, "data:1: count \"x\" is not a number"},
        BadCase{
            InputFormat::Krona, "3\n", {}, "data:1: expected COUNT, a tab and at least one level"},
        BadCase{InputFormat::Csv, "a,b\n1,2\n", with([](ReadOptions& o) {
                  o.levels = {"a", "c"};
                }),
                "data:1: the header has no column \"c\""},
        // The separator tried is named, and a path column is pointed at.
        BadCase{InputFormat::Csv,
                "name;size\nx;1\n",
                {},
                "(columns: \"name\", \"size\", split at ';')"},
        BadCase{
            InputFormat::Csv, "path,parent\nx,\n", {}, "a column of paths is read with -I paths"},
        BadCase{InputFormat::Csv, "id,parent\n1,\n",
                with([](ReadOptions& o) { o.nameColumn = "nm"; }),
                "the header has no column \"nm\""},
        BadCase{InputFormat::Json,
                R"({"ids":["a","b"],"parents":[""]})",
                {},
                "data:parents: 1 entries where ids has 2"},
        BadCase{InputFormat::Json,
                R"({"ids":["a"],"parents":[""],"values":[-1]})",
                {},
                "data:ids[0]: node \"a\": weight -1 is negative"},
        BadCase{InputFormat::Json,
                R"({"ids":["a","b"],"parents":["","zz"]})",
                {},
                "data:[1]: node \"b\": parent \"zz\" does not exist"},
        // A field to colour by that no node has.
        BadCase{InputFormat::Json, R"({"name":"r","children":[{"name":"a","value":1}]})",
                with([](ReadOptions& o) { o.extraColumn = "owner"; }),
                "data: no node has the field \"owner\""},
        BadCase{InputFormat::Json, R"([{"id":"r"},{"id":"a","parent":"r"}])",
                with([](ReadOptions& o) { o.extraColumn = "owner"; }),
                "data: no node has the field \"owner\""},
        BadCase{InputFormat::Json, R"({"parents":[""]})", {}, "need \"ids\" or \"labels\""}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::to_string(info.index); });

// ---------------------------------------------------------------------------
// A forest is laid out under one made-up root named after the input.
TEST(Forest, GathersTheRootsUnderOneMadeUpRoot) {
  TreeData tree;
  std::string error;
  ASSERT_TRUE(
      hv::readTree("id,parent,value\na,,\nb,,2\nc,a,1\n", "in", InputFormat::Csv, {}, tree, error));
  ASSERT_TRUE(hv::joinForest(tree, hv::forestRootName("/data/trees.csv")));
  EXPECT_EQ((std::vector<std::uint32_t>{ROOT, 0, 0, 1}), tree.parent);
  EXPECT_EQ((std::vector<std::string>{"trees.csv", "a", "b", "c"}), tree.names);
  expectWeights({NONE, NONE, 2, 1}, tree.weights);
  EXPECT_EQ((std::vector<std::string>{"", "a", "b", "c"}), tree.ids);
  EXPECT_EQ((std::vector<std::uint32_t>{0, 2, 3, 4}), tree.lines);
  ASSERT_EQ(1u, tree.notes.size());
  EXPECT_NE(std::string::npos, tree.notes[0].find("2 nodes have no parent")) << tree.notes[0];
  EXPECT_EQ("", hv::diagnoseTree(tree));
  EXPECT_EQ("(standard input)", hv::forestRootName("-"));
  EXPECT_EQ("dir", hv::forestRootName("a/dir/"));
}

TEST(Forest, OtherShapesAreLeftForTheDiagnosis) {
  TreeData tree;
  std::string error;
  for (const char* text : {"id,parent\na,\n", "id,parent\na,\nb,\nc,d\nd,c\n"}) {
    ASSERT_TRUE(hv::readTree(text, "in", InputFormat::Csv, {}, tree, error)) << error;
    const TreeData before = tree;
    EXPECT_FALSE(hv::joinForest(tree, "in")) << text;
    EXPECT_EQ(before.parent, tree.parent);
    EXPECT_EQ(before.names, tree.names);
    EXPECT_EQ(before.notes, tree.notes);  // none on a forest
  }
}

TEST(Forest, ReadInputJoinsIt) {
  char path[] = "/tmp/readers-forest-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = R"({"ids":["a","b"],"parents":["",""]})";
  ASSERT_EQ(ssize_t(text.size()), write(fd, text.data(), text.size()));
  close(fd);
  TreeData tree;
  std::string error;
  EXPECT_TRUE(hv::readInput(path, InputFormat::Json, {}, tree, error)) << error;
  unlink(path);
  EXPECT_EQ(3u, tree.size());
  EXPECT_EQ(std::string(path).substr(5), tree.names[0]);
  EXPECT_EQ("", hv::diagnoseTree(tree));
}

}  // namespace
