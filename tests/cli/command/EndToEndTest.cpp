// The halvane command run as a user runs it: files and standard input in,
// pictures and data out, every failure with its message and exit status.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>

#include "fixtures/RunHalvane.h"

namespace hv::test {
namespace {

using Point = std::array<double, 3>;

/// One node of the JSON output.
struct OutNode {
  std::uint64_t id = 0;
  std::string name;
  std::int64_t parent = -1;
  std::uint64_t depth = 0;
  double weight = 0;
  std::vector<Point> polygon, labelPath;
  std::vector<double> labelSizes;
};

std::vector<Point> points(simdjson::dom::element list) {
  std::vector<Point> out;
  for (simdjson::dom::element p : list.get_array()) {
    Point q{};
    std::size_t i = 0;
    for (simdjson::dom::element c : p.get_array()) q[i++] = c.get_double();
    out.push_back(q);
  }
  return out;
}

/// Parses the command's JSON output; fails the test when it is not valid JSON.
std::vector<OutNode> parseNodes(const std::string& text) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  auto error = parser.parse(text).get(doc);
  EXPECT_EQ(error, simdjson::SUCCESS) << simdjson::error_message(error);
  std::vector<OutNode> nodes;
  if (error) return nodes;
  for (simdjson::dom::element e : doc["nodes"].get_array()) {
    OutNode n;
    n.id = e["id"].get_uint64();
    n.name = std::string(e["name"].get_string().value());
    if (!e["parent"].is_null()) n.parent = e["parent"].get_int64();
    n.depth = e["depth"].get_uint64();
    n.weight = e["weight"].get_double();
    n.polygon = points(e["viewPolygonCoords"]);
    n.labelPath = points(e["viewLabelPaths"]);
    for (simdjson::dom::element h : e["viewLabelPathsSize"].get_array())
      n.labelSizes.push_back(h.get_double());
    nodes.push_back(n);
  }
  return nodes;
}

double radius(const Point& p) {
  return std::hypot(p[0], p[1]);
}

/// A folder of its own per test.
class HalvaneCommand : public TempFolderTest {};

// The same small tree in every input format: root > (docs > (guide 2, faq 1), src 5).
struct FormatCase {
  const char* file;
  const char* text;
  std::vector<std::string> extra;
};

const FormatCase FORMATS[] = {
    {"t.json",
     R"({"name":"root","children":[{"name":"docs","children":[{"name":"guide","value":2},)"
     R"({"name":"faq","value":1}]},{"name":"src","value":5}]})",
     {}},
    {"flat.json",
     R"([{"id":"r","name":"root"},{"id":"d","parent":"r","name":"docs"},)"
     R"({"id":"g","parent":"d","name":"guide","value":2},{"id":"f","parent":"d","name":"faq",)"
     R"("value":1},{"id":"s","parent":"r","name":"src","value":5}])",
     {}},
    {"t.csv", "id,parent,name,value\n1,,root,\n2,1,docs,\n3,2,guide,2\n4,2,faq,1\n5,1,src,5\n", {}},
    // Listed breadth first, so that the host's order is not the layout's.
    {"bfs.csv",
     "id,parent,name,value\n1,,root,\n2,1,docs,\n5,1,src,5\n3,2,guide,2\n4,2,faq,1\n",
     {}},
    {"t.tsv",
     "id\tparent\tname\tvalue\n1\t\troot\t\n2\t1\tdocs\t\n3\t2\tguide\t2\n4\t2\tfaq\t1\n5\t1\tsrc\t"
     "5\n",
     {}},
    {"t.nwk", "((guide:2,faq:1)docs:0,src:5)root;\n", {"--weight", "length"}},
};

TEST_F(HalvaneCommand, EveryInputFormatGivesTheSameLayout) {
  std::map<std::string, OutNode> first;
  for (const FormatCase& c : FORMATS) {
    std::vector<std::string> args{file(c.file, c.text), "-T", "json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = runHalvane(args);
    ASSERT_EQ(r.status, 0) << c.file << ": " << r.err;
    std::vector<OutNode> nodes = parseNodes(r.out);
    ASSERT_EQ(nodes.size(), 5u) << c.file;
    std::map<std::string, OutNode> byName;
    for (const OutNode& n : nodes) byName[n.name] = n;
    ASSERT_EQ(byName.size(), 5u) << c.file;
    EXPECT_EQ(byName["root"].parent, -1) << c.file;
    EXPECT_DOUBLE_EQ(byName["root"].weight, 8) << c.file;
    EXPECT_DOUBLE_EQ(byName["docs"].weight, 3) << c.file;
    if (first.empty()) {
      first = byName;
      continue;
    }
    for (auto& [name, node] : byName) {
      EXPECT_EQ(node.polygon, first[name].polygon) << c.file << " " << name;
      EXPECT_EQ(node.labelPath, first[name].labelPath) << c.file << " " << name;
      EXPECT_EQ(node.depth, first[name].depth) << c.file << " " << name;
    }
  }
}

TEST_F(HalvaneCommand, SmallTreeMatchesTheGoldenJson) {
  const std::string golden = std::string(HALVANE_GOLDEN_DIR) + "/small.json";
  std::string tree = file("small.csv",
                          "id,parent,name,value\n1,,home,\n2,1,notes.txt,1\n3,1,photos,\n"
                          "4,3,beach.jpg,3\n5,3,\"caf\xC3\xA9 \"\"x\"\".png\",0\n");
  RunResult r = runHalvane({tree, "-T", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  if (const char* again = std::getenv("HALVANE_REGENERATE_GOLDEN"); again && *again == '1') {
    writeFile(golden, r.out);
    GTEST_SKIP() << "wrote " << golden;
  }
  std::string expected = readFile(golden);
  ASSERT_FALSE(expected.empty()) << golden << " is missing; run with HALVANE_REGENERATE_GOLDEN=1";
  EXPECT_EQ(r.out, expected);
}

/// One record of an input with ids: the node's id, its parent's ("" for
/// none), its name and its value ("" for none).
struct Record {
  std::string id, parent, name, value;
};

// Ids that are not the nodes' numbers: 1-based as in many JSON trees, with
// a string among them that CSV quotes; "a" has a value of its own beside its
// children's, "d" and "e" are narrow, "x" is a second root.
const Record RECORDS[] = {
    {"1", "", "root", ""},
    {"2", "1", "alpha", "8"},
    {"7", "2", "beta", "4"},
    {"4", "2", "gamma", "1"},
    {"a,\"b\"", "1", "delta", "0.01"},
    {"6", "1", "eps", "0.01"},
    {"3", "1", "phi", "5"},
    {"8", "3", "chi", "1"},
};

std::string csvQuotedField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

/// The JSON text of an id: a number where it is one, as JSON trees write them.
std::string jsonId(const std::string& id) {
  if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) return id;
  std::string text = "\"";
  for (char c : id) text += c == '"' ? std::string("\\\"") : std::string(1, c);
  return text + "\"";
}

/// The records as a table, as JSON records and as Plotly's parallel lists.
/// `secondRoot` adds a record without a parent, for a made-up root.
std::vector<std::pair<std::string, std::string>> joinInputs(bool secondRoot) {
  std::vector<Record> records(std::begin(RECORDS), std::end(RECORDS));
  if (secondRoot) records.push_back({"x", "", "other", "3"});
  std::string csv = "id,parent,name,value\n", records_json = "[", ids, parents, labels, values;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const std::string comma = i == 0 ? "" : ",";
    csv +=
        csvQuotedField(r.id) + "," + csvQuotedField(r.parent) + "," + r.name + "," + r.value + "\n";
    records_json += comma + "{\"id\":" + jsonId(r.id) +
                    ",\"parent\":" + (r.parent.empty() ? "null" : jsonId(r.parent)) +
                    ",\"name\":\"" + r.name + "\"" +
                    (r.value.empty() ? "" : ",\"size\":" + r.value) + "}";
    ids += comma + jsonId(r.id);
    parents += comma + (r.parent.empty() ? std::string("\"\"") : jsonId(r.parent));
    labels += comma + "\"" + r.name + "\"";
    values += comma + (r.value.empty() ? std::string("null") : r.value);
  }
  return {{"t.csv", csv},
          {"records.json", records_json + "]"},
          {"lists.json", "{\"ids\":[" + ids + "],\"parents\":[" + parents + "],\"labels\":[" +
                             labels + "],\"values\":[" + values + "]}"}};
}

/// A CSV output's rows, each field by its column's name.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
      records.back().back() += c;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      records.back().emplace_back();
    } else if (!quoted && c == '\n') {
      records.emplace_back(1);
    } else {
      records.back().back() += c;
    }
  }
  records.pop_back();  // after the last line break
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    EXPECT_EQ(records[r].size(), records[0].size()) << "row " << r;
    std::map<std::string, std::string>& row = rows.emplace_back();
    for (std::size_t f = 0; f < records[0].size() && f < records[r].size(); ++f)
      row[records[0][f]] = records[r][f];
  }
  return rows;
}

/// One node of the JSON output as a row: its id, parent and name, and its
/// input ids under the CSV's column names ("" for null).
std::vector<std::map<std::string, std::string>> jsonRows(const std::string& text) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  EXPECT_EQ(parser.parse(text).get(doc), simdjson::SUCCESS);
  std::vector<std::map<std::string, std::string>> rows;
  simdjson::dom::array nodes;
  if (doc["nodes"].get_array().get(nodes) != simdjson::SUCCESS) return rows;
  for (simdjson::dom::element e : nodes) {
    std::map<std::string, std::string>& row = rows.emplace_back();
    row["id"] = std::to_string(e["id"].get_uint64().value());
    row["parent"] = e["parent"].is_null() ? "" : std::to_string(e["parent"].get_uint64().value());
    row["name"] = std::string(e["name"].get_string().value());
    for (auto [key, column] : {std::pair{"inputId", "input_id"}, {"inputParent", "input_parent"}})
      row[column] = e[key].is_null() ? "" : std::string(e[key].get_string().value());
  }
  return rows;
}

TEST_F(HalvaneCommand, DataRowsJoinBackToTheInputsRecordsByTheirIds) {
  // Each option that renumbers nodes, drops them or adds some the input has
  // no record of. `joined`: the rows that carry an input id.
  const struct {
    std::vector<std::string> options;
    bool secondRoot;
    std::size_t joined;
  } cases[] = {
      {{}, false, 8},
      {{"--sort", "name"}, false, 8},
      {{"--sort", "size", "--branch-values", "remainder"}, false, 8},  // and an own part
      {{"--branch-values", "total"}, false, 8},                        // and the rest of a total
      {{"--group-below", "5"}, false, 6},                              // "delta" and "eps" grouped
      {{"--max-depth", "1"}, false, 5},
      {{}, true, 9},  // under a made-up root
  };
  for (const auto& c : cases) {
    for (const auto& [name, text] : joinInputs(c.secondRoot)) {
      const std::string input = file(name, text);
      for (const char* format : {"csv", "json"}) {
        std::vector<std::string> args{input, "-T", format};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string what = name + " -T " + format;
        for (const std::string& o : c.options) what += " " + o;
        RunResult r = runHalvane(args);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        const auto rows = std::string(format) == "csv" ? csvRows(r.out) : jsonRows(r.out);
        std::map<std::string, Record> byId;
        for (const Record& rec : RECORDS) byId[rec.id] = rec;
        if (c.secondRoot) byId["x"] = Record{"x", "", "other", "3"};
        std::map<std::string, const std::map<std::string, std::string>*> rowOf;
        for (const auto& row : rows) rowOf[row.at("id")] = &row;
        std::size_t joined = 0;
        for (const auto& row : rows) {
          const std::string& id = row.at("input_id");
          const std::string parentId =
              row.at("parent").empty() ? "" : rowOf.at(row.at("parent"))->at("input_id");
          // Every node's input parent is its drawn parent's id, so that a
          // group's or an own part's shows where it lies.
          EXPECT_EQ(row.at("input_parent"), parentId) << what << ": " << row.at("name");
          if (id.empty()) {
            EXPECT_TRUE(row.at("name") == "(own part)" ||
                        row.at("name").find(" more)") != std::string::npos ||
                        (c.secondRoot && row.at("parent").empty()))
                << what << ": " << row.at("name") << " has no id";
            continue;
          }
          ++joined;
          ASSERT_EQ(byId.count(id), 1u) << what << ": no record " << id;
          EXPECT_EQ(row.at("name"), byId[id].name) << what << ": " << id;
          EXPECT_EQ(row.at("input_parent"), byId[id].parent) << what << ": " << id;
          byId.erase(id);  // joined once at most
        }
        EXPECT_EQ(joined, c.joined) << what;
      }
    }
  }
}

TEST_F(HalvaneCommand, DataOfInputsWithoutIdsHaveNone) {
  const std::pair<const char*, const char*> inputs[] = {
      {"t.json", R"({"name":"r","children":[{"name":"a","value":1},{"name":"b","value":2}]})"},
      {"t.paths", "path\nr/a\nr/b\n"},
      {"t.nwk", "(a:1,b:2)r;\n"},
  };
  for (const auto& [name, text] : inputs) {
    const std::string input = file(name, text);
    for (const char* format : {"csv", "json"}) {
      std::vector<std::string> args{input, "-T", format};
      if (std::string(name) == "t.paths") args.insert(args.end(), {"-I", "paths"});
      RunResult r = runHalvane(args);
      ASSERT_EQ(r.status, 0) << name << ": " << r.err;
      const auto rows = std::string(format) == "csv" ? csvRows(r.out) : jsonRows(r.out);
      EXPECT_EQ(rows.size(), 3u) << name << " " << format;
      for (const auto& row : rows) {
        EXPECT_EQ(row.at("input_id"), "") << name << " " << format << ": " << row.at("name");
        EXPECT_EQ(row.at("input_parent"), "") << name << " " << format << ": " << row.at("name");
      }
      if (std::string(format) == "json") {
        EXPECT_NE(r.out.find("\"inputId\":null,\"inputParent\":null}"), std::string::npos);
      }
    }
  }
}

/// The number of elements an XPath expression counts in `path`, by xmllint;
/// -1 when xmllint finds the file is not well-formed XML.
int xpathCount(const std::string& path, const std::string& expression) {
  std::string command = "xmllint --noout '" + path + "' 2>/dev/null && xmllint --xpath \"" +
                        expression + "\" '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  char text[64] = {0};
  std::size_t n = std::fread(text, 1, sizeof text - 1, pipe);
  int status = ::pclose(pipe);
  if (status != 0 || n == 0) return -1;
  return std::atoi(text);
}

TEST_F(HalvaneCommand, SvgIsValidXmlWithOnePathPerVisibleSector) {
  // Names with markup, quotes and bytes that are not UTF-8; one sector far
  // too thin to see.
  std::string tree = file("odd.csv",
                          "id,parent,name,value\n1,,\"<root> & \"\"co\"\"\",\n"
                          "2,1,\"a\xFF\xFE b\",400000\n3,1,\"]]> <!-- \x01\",300000\n"
                          "4,1,'single',300000\n5,1,speck,0.001\n");
  std::string svg = dir + "/odd.svg";
  RunResult r = runHalvane({tree, "-o", svg});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 of 5 sectors"), std::string::npos) << r.err;
  const std::string sectors = "count(//*[local-name()='g'][@id='sectors']/*[local-name()='path'])";
  EXPECT_EQ(xpathCount(svg, sectors), 4);
  EXPECT_GE(xpathCount(svg, "count(//*[local-name()='textPath'])"), 1);

  RunResult quiet = runHalvane({tree, "-o", svg, "-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");

  // Every sector of the bundled example shows at the default size.
  std::string example = dir + "/project.svg";
  RunResult p = runHalvane({std::string(HALVANE_EXAMPLES) + "/project.json", "-o", example});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(xpathCount(example, sectors), 62);
}

TEST_F(HalvaneCommand, SvgDrawsTheRootRingAsTwoCirclesWithoutASeam) {
  std::string tree = file("ring.csv", "id,parent,value\n1,,\n2,1,3\n3,1,\n4,3,1\n");
  std::string svg = dir + "/ring.svg";
  RunResult r = runHalvane({tree, "-o", svg});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string paths = "//*[local-name()='g'][@id='sectors']/*[local-name()='path']";
  EXPECT_EQ(xpathCount(svg, "count(" + paths + ")"), 4);
  // Only the root's path is filled by the even-odd rule, and it holds two
  // closed figures, the inner and the outer circle, with no step between them.
  EXPECT_EQ(xpathCount(svg, "count(" + paths + "[@fill-rule='evenodd'])"), 1);
  const std::string root = paths + "[1]";
  EXPECT_EQ(xpathCount(svg, "count(" + root + "[@fill-rule='evenodd'])"), 1);
  for (const char* letter : {"M", "Z"}) {
    EXPECT_EQ(xpathCount(svg, "string-length(" + root + "/@d) - string-length(translate(" + root +
                                  "/@d, '" + letter + "', ''))"),
              2)
        << letter;
  }
  EXPECT_EQ(xpathCount(svg, "string-length(" + paths + "[2]/@d) - string-length(translate(" +
                                paths + "[2]/@d, 'M', ''))"),
            1);
}

struct BadCase {
  const char* what;
  std::vector<std::string> args;  // "IN" is replaced by the input file, if any
  const char* input;              // the input file's text; null for none
  int status;
  const char* message;  // a regular expression the one-line diagnostic must match
};

const BadCase BAD_CASES[] = {
    {"malformed JSON", {"IN"}, R"({"name":"r","children":[{"name":"a",}]})", 1, R"(in\.json)"},
    {"missing parent", {"IN", "-I", "csv"}, "id,parent,name\n1,,r\n2,9,a\n", 1, R"(in\.json.*9)"},
    // Two roots make a forest under a made-up root; beside a cycle they are no tree.
    {"two roots and a cycle",
     {"IN", "-I", "csv"},
     "id,parent,name\n1,,r\n2,,s\n3,4,a\n4,3,b\n",
     1,
     "The graph is not a tree: .+"},
    {"a cycle",
     {"IN", "-I", "csv"},
     "id,parent,name\n1,,r\n2,3,a\n3,2,b\n",
     1,
     "The graph is not a tree: .+"},
    {"empty input", {"IN", "-I", "json"}, "", 1, R"(in\.json)"},
    {"bad weight",
     {"IN", "-I", "csv"},
     "id,parent,name,value\n1,,r,\n2,1,a,-3\n",
     1,
     R"(in\.json:3)"},
    {"weight key not there",
     {"IN", "-I", "csv", "--weight", "bytes"},
     "id,parent,name,value\n1,,r,\n2,1,a,3\n",
     1,
     "bytes"},
    {"weights beyond a double",
     {"IN", "-I", "csv"},
     "id,parent,name,value\n1,,r,\n2,1,a,1e308\n3,1,b,1e308\n",
     1,
     "weights add up"},
    {"no such file", {"/nonexistent/tree.json"}, nullptr, 1, "/nonexistent/tree.json"},
    {"unknown option", {"IN", "--colour"}, R"({"name":"r"})", 2, "colour"},
    {"unknown output format", {"IN", "-T", "gif"}, R"({"name":"r"})", 2, "gif"},
    {"negative ring width", {"IN", "--ring-width", "-1"}, R"({"name":"r"})", 2, "ring-width"},
    {"ring width not a number", {"IN", "--ring-width", "nan"}, R"({"name":"r"})", 2, "ring-width"},
    {"angle beyond a turn", {"IN", "--group-below", "400"}, R"({"name":"r"})", 2, "group-below"},
};

TEST_F(HalvaneCommand, BadInputsAreReportedAndTheOutputFileIsUntouched) {
  for (const BadCase& c : BAD_CASES) {
    std::string output = file("out.json", "precious");
    std::string input = c.input ? file("in.json", c.input) : "";
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "IN" ? input : a);
    args.insert(args.end(), {"-o", output});
    RunResult r = runHalvane(args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.rfind("halvane: ", 0), 0u) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(readFile(output), "precious") << c.what;
    std::vector<std::string> expected{"out.json"};
    if (c.input) expected.insert(expected.begin(), "in.json");
    EXPECT_EQ(entries(), expected) << c.what << ": a temporary file was left behind";
    ::unlink(input.c_str());
  }
}

// An output over the input, by its name, a link or a hard link, would lose
// the tree: refused before anything is read or written.
TEST_F(HalvaneCommand, AnOutputOverTheInputIsRefused) {
  const std::string tree = "id,parent,name,value\n1,,r,\n2,1,a,3\n";
  const std::string input = file("tree.csv", tree);
  const std::string old = file("old.csv", tree);
  ASSERT_EQ(::symlink(input.c_str(), path("link.csv").c_str()), 0);
  ASSERT_EQ(::link(input.c_str(), path("hard.csv").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{input, "-o", input}, "is the input file"},
      {{input, "-o", path("link.csv")}, "is the input file"},
      {{path("link.csv"), "-o", path("hard.csv"), "-T", "csv"}, "is the input file"},
      {{input, "--compare", old, "-o", old, "-T", "csv"}, "is the file given to --compare"},
  };
  for (const auto& c : cases) {
    RunResult r = runHalvane(c.args);
    EXPECT_EQ(r.status, 2) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("halvane: -o ", 0), 0u) << r.err;
    EXPECT_EQ(readFile(input), tree);
    EXPECT_EQ(readFile(old), tree);
  }
  // Another file in the same folder is written as before.
  EXPECT_EQ(runHalvane({input, "-o", path("tree.svg")}).status, 0);
}

TEST_F(HalvaneCommand, AWriteErrorIsAFailure) {
  std::string tree = std::string(HALVANE_EXAMPLES) + "/project.csv";
  RunResult toFile = runHalvane({tree, "-T", "json", "-o", "/dev/full"});
  EXPECT_EQ(toFile.status, 1);
  EXPECT_NE(toFile.err.find("/dev/full"), std::string::npos) << toFile.err;
  RunResult toStdout = runHalvane({tree, "-T", "svg"}, "", "/dev/full");
  EXPECT_EQ(toStdout.status, 1);
  EXPECT_NE(toStdout.err.find("standard output"), std::string::npos) << toStdout.err;
}

TEST_F(HalvaneCommand, ReadsStandardInputAndWritesTsv) {
  RunResult r = runHalvane({"-", "-T", "tsv"}, "id,parent,name,value\n1,,r,\n2,1,\"a\tb\",1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header, root, child;
  std::getline(lines, header);
  std::getline(lines, root);
  std::getline(lines, child);
  EXPECT_EQ(header.substr(0, 15), "id\tname\tparent\t");
  EXPECT_EQ(child.substr(0, 10), "1\ta\\tb\t0\t(");
  EXPECT_EQ(std::count(child.begin(), child.end(), '\t'), 8);
}

/// The inner and outer radius of a node's sector.
std::pair<double, double> ring(const OutNode& n) {
  return {radius(n.polygon.front()), radius(n.polygon.back())};
}

TEST_F(HalvaneCommand, RingOptionsReachTheLayout) {
  std::string tree =
      file("t.json", R"({"name":"r","children":[{"name":"a","children":[{"name":"b"}]}]})");
  struct Case {
    std::vector<std::string> args;
    double ring1Inner, ring1Outer, ring2Inner;
  } cases[] = {
      {{}, 21, std::sqrt(741.0), std::sqrt(741.0) + 1},
      {{"--equal-width"}, 21, 31, 32},
      {{"--equal-width", "--ring-width", "5", "--ring-gap", "2"}, 17, 22, 24},
      {{"--ring-gap", "0"}, 20, std::sqrt(700.0), std::sqrt(700.0)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{tree, "-T", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = runHalvane(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<OutNode> nodes = parseNodes(r.out);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_NEAR(ring(nodes[1]).first, c.ring1Inner, 1e-3) << c.args.size();
    EXPECT_NEAR(ring(nodes[1]).second, c.ring1Outer, 1e-3) << c.args.size();
    EXPECT_NEAR(ring(nodes[2]).first, c.ring2Inner, 1e-3) << c.args.size();
    EXPECT_NEAR(ring(nodes[0]).first, 10, 1e-3) << "the first ring always starts at 10";
  }
}

/// The angle where a sector starts, in turns from the layout's start (the
/// negative y axis), in [0, 1).
double startTurn(const OutNode& n) {
  double a = std::atan2(n.polygon.front()[1], n.polygon.front()[0]) + M_PI / 2;
  double t = a / (2 * M_PI);
  t -= std::floor(t);
  return t > 1 - 1e-6 ? 0 : t;
}

TEST_F(HalvaneCommand, ShapingOptionsChangeTheTree) {
  std::string tree = file("t.csv",
                          "id,parent,name,value\n1,,r,\n2,1,b,1\n3,1,a,\n4,1,c,0.1\n5,1,d,0.1\n"
                          "6,3,a1,20\n");
  auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{tree, "-T", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runHalvane(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, OutNode> byName;
    for (OutNode& n : parseNodes(r.out)) byName[n.name] = n;
    return byName;
  };
  auto plain = run({});
  EXPECT_LT(startTurn(plain["b"]), startTurn(plain["a"])) << "input order: b first";
  auto sized = run({"--sort", "size"});
  EXPECT_NEAR(startTurn(sized["a"]), 0, 1e-6) << "largest first";
  auto named = run({"--sort", "name"});
  EXPECT_NEAR(startTurn(named["a"]), 0, 1e-6);
  EXPECT_LT(startTurn(named["b"]), startTurn(named["c"]));

  auto folded = run({"--max-depth", "1"});
  EXPECT_EQ(folded.count("a1"), 0u);
  EXPECT_DOUBLE_EQ(folded["a"].weight, 20) << "a keeps the weight of its leaf";

  auto grouped = run({"--group-below", "5"});
  EXPECT_EQ(grouped.count("c"), 0u);
  ASSERT_EQ(grouped.count("(2 more)"), 1u);
  EXPECT_NEAR(grouped["(2 more)"].weight, 0.2, 1e-12);

  auto equal = run({"--weight", "none"});
  EXPECT_DOUBLE_EQ(equal["r"].weight, 4) << "four leaves of weight 1";
}

TEST_F(HalvaneCommand, AMillionDeepChainLaysOut) {
  const int n = 1000000;
  std::string csv = "id,parent,name,value\n1,,n1,\n";
  csv.reserve(static_cast<std::size_t>(n) * 24);
  for (int i = 2; i <= n; ++i) {
    csv += std::to_string(i) + "," + std::to_string(i - 1) + ",n" + std::to_string(i) +
           (i == n ? ",1\n" : ",\n");
  }
  std::string svg = dir + "/chain.svg";
  RunResult r = runHalvane({file("chain.csv", csv), "-o", svg});
  ASSERT_EQ(r.status, 0) << r.err;
  // A million rings, each at least the gap wide, are far too many for one
  // picture: it draws the levels whose rings are legible, framed on them.
  EXPECT_NE(r.err.find("the tree is 1000000 levels deep"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--max-depth 133"), std::string::npos) << r.err;
  EXPECT_EQ(xpathCount(svg, "count(//*[local-name()='g'][@id='sectors']/*)"), 134);
  EXPECT_EQ(xpathCount(svg, "count(//*[local-name()='text'][.='n1'])"), 1) << "the centre";
}

TEST_F(HalvaneCommand, ScansAFolderLikeADiskUsageTool) {
  std::string root = dir + "/scan";
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
  writeFile(root + "/small.txt", std::string(100, 'x'));
  writeFile(root + "/sub/big.bin", std::string(5000, 'y'));
  writeFile(root + "/sub/mid.bin", std::string(900, 'z'));
  RunResult r = runHalvane({root, "--apparent-size", "-T", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A folder's own size counts beside its entries', as du counts it; it is
  // drawn as the folder's "(own part)", a part of its sector.
  std::map<std::string, OutNode> byName;
  for (OutNode& n : parseNodes(r.out)) byName[n.name] = n;
  ASSERT_EQ(byName.size(), 6u);
  ASSERT_EQ(byName.count("(own part)"), 1u) << "the folders' own sizes";
  struct stat rootInfo, subInfo;
  ASSERT_EQ(::stat(root.c_str(), &rootInfo), 0);
  ASSERT_EQ(::stat((root + "/sub").c_str(), &subInfo), 0);
  EXPECT_DOUBLE_EQ(byName[root].weight, 6000.0 + rootInfo.st_size + subInfo.st_size);
  EXPECT_DOUBLE_EQ(byName["sub"].weight, 5900.0 + subInfo.st_size);
  EXPECT_NEAR(startTurn(byName["sub"]), 0, 1e-6) << "folders sort largest first";
  EXPECT_NEAR(startTurn(byName["big.bin"]), 0, 1e-6);

  std::string svg = dir + "/scan.svg";
  RunResult picture = runHalvane({root, "--apparent-size", "-o", svg, "--si"});
  ASSERT_EQ(picture.status, 0) << picture.err;
  EXPECT_NE(readFile(svg).find("5.00 kB"), std::string::npos) << "sizes in human units";
}

TEST_F(HalvaneCommand, PictureFormatsFollowTheOutputName) {
  std::string tree = std::string(HALVANE_EXAMPLES) + "/project.csv";
  struct Case {
    const char* name;
    std::string magic;  // how the file starts
  } cases[] = {{"p.html", "<!DOCTYPE"}, {"p.png", "\x89PNG\r\n"}, {"p.pdf", "%PDF-"}};
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name;
    RunResult r = runHalvane({tree, "-o", path});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(readFile(path).substr(0, c.magic.size()), c.magic) << c.name;
  }
}

// -T wins over the name, with a note when the name tells another format;
// standard output by its device name is SVG without -T, as '-' is.
TEST_F(HalvaneCommand, TheFormatAndTheOutputName) {
  const std::string tree = std::string(HALVANE_EXAMPLES) + "/project.csv";
  struct Case {
    const char* name;
    const char* format;
    std::string magic;
    const char* note;  // "" for none
  } cases[] = {
      {"p.png", "svg", "<?xml", ": written as svg (-T svg), though its name says png"},
      {"p.HTM", "html", "<!DOCTYPE", ""},
      {"p.data", "json", "{", ""},
      {"p.svg", "svg", "<?xml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    RunResult r = runHalvane({tree, "-o", path, "-T", c.format});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path).substr(0, c.magic.size()), c.magic);
    if (*c.note) {
      EXPECT_EQ(r.err, "halvane: note: " + path + c.note + "\n");
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  RunResult quiet = runHalvane({tree, "-o", dir + "/q.png", "-T", "svg", "-q"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  RunResult device = runHalvane({tree, "-o", "/dev/stdout"});
  ASSERT_EQ(device.status, 0) << device.err;
  EXPECT_EQ(device.out.rfind("<?xml", 0), 0u) << device.out.substr(0, 40);
  EXPECT_EQ(device.out, runHalvane({tree}).out);
}

// The page is named by --title, else by its root; it lays subtrees out
// again with the rings of the run, so it carries their settings, and the
// rings it shows below its centre.
TEST_F(HalvaneCommand, PageTakesItsTitleAndTheRunsRings) {
  const std::string tree = std::string(HALVANE_EXAMPLES) + "/project.csv";
  struct Case {
    std::vector<std::string> options;
    std::string title;
    std::string rings;
  } cases[] = {
      {{},
       "<h1>lanternfish</h1>",
       "\"depth\":4,\"equalSurface\":true,\"ringWidth\":10,\"ringGap\":1,"},
      {{"--title", "Q3 <draft>", "--equal-width", "--ring-width", "6.5", "--ring-gap", "0.25",
        "--depth", "7"},
       "<title>Q3 &lt;draft&gt;</title>",
       "\"depth\":7,\"equalSurface\":false,\"ringWidth\":6.5,\"ringGap\":0.25,"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/titled.html";
    std::vector<std::string> arguments{tree, "-o", path};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    RunResult r = runHalvane(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = readFile(path);
    EXPECT_NE(page.find(c.title), std::string::npos) << c.title;
    EXPECT_NE(page.find(c.rings), std::string::npos) << c.rings;
  }
}

TEST_F(HalvaneCommand, HelpVersionAndPluginList) {
  RunResult help = runHalvane({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--ring-width"), std::string::npos);
  RunResult version = runHalvane({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("halvane ", 0), 0u) << version.out;
  RunResult list = runHalvane({"--list-plugins"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("HalVane\tTree\tAlgorithm\t"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace hv::test
