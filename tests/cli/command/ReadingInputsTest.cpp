// The command on the inputs people hold: what it reads, what it refuses, and
// the notes it gives on standard error.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <simdjson.h>

#include "fixtures/RunHalvane.h"
#include "fixtures/Sanitized.h"

namespace hv::test {
namespace {

/// A folder of its own per test.
class ReadingInputs : public TempFolderTest {
 protected:
};

/// Runs the command on `input` with a time and a memory limit, so that a
/// hang fails the test instead of the machine; the exit status (124 on the
/// time limit) and standard error.
std::pair<int, std::string> runBounded(const std::string& input, const std::string& errPath) {
  // AddressSanitizer reserves more address space than any such limit allows.
#ifdef HALVANE_TEST_SANITIZED
  const std::string limit = "";
#else
  const std::string limit = "ulimit -v 2000000; ";
#endif
  const std::string command = "timeout 20 sh -c '" + limit + "exec \"" +
                              std::string(HALVANE_BINARY) + "\" \"" + input +
                              "\" -T json -o /dev/null' 2>'" + errPath + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errPath)};
}

// The records of a parent cycle without a root, in every order, in every
// format with id/parent links: refused at once, the cycle named.
TEST_F(ReadingInputs, ACycleWithoutARootIsRefusedInAnyOrder) {
  struct Row {
    const char* id;
    const char* parent;
  };
  std::vector<Row> rows = {{"1", "2"}, {"2", "1"}, {"3", "1"}};
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return std::string(a.id) < b.id; });
  do {
    std::string csv = "id,parent\n", tsv = "id\tparent\n", json = "[";
    std::string order;
    for (const Row& r : rows) {
      csv += std::string(r.id) + "," + r.parent + "\n";
      tsv += std::string(r.id) + "\t" + r.parent + "\n";
      json += std::string(json.size() > 1 ? "," : "") + "{\"id\":" + r.id +
              ",\"parent\":" + r.parent + "}";
      order += r.id;
    }
    json += "]";
    for (const auto& [name, text] :
         {std::pair{"c.csv", csv}, std::pair{"t.tsv", tsv}, std::pair{"f.json", json}}) {
      const auto [status, err] = runBounded(file(name, text), dir + "/err");
      EXPECT_EQ(1, status) << name << " in order " << order << ": " << err;
      EXPECT_NE(std::string::npos, err.find("The graph is not a tree")) << err;
      // The cycle is to blame, not the record hanging from it.
      const std::size_t cycle = err.find("form a cycle");
      ASSERT_NE(std::string::npos, cycle) << order << ": " << err;
      EXPECT_NE(std::string::npos, err.find("\"1\"", cycle)) << err;
      EXPECT_NE(std::string::npos, err.find("\"2\"", cycle)) << err;
      EXPECT_EQ(std::string::npos, err.find("\"3\"")) << err;
    }
  } while (std::next_permutation(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::string(a.id) < b.id;
  }));
}

/// The root's weight in the command's JSON output, and the number of nodes.
std::pair<double, std::size_t> rootWeight(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (parser.parse(json).get(doc) != simdjson::SUCCESS) return {-1, 0};
  double weight = -1;
  std::size_t count = 0;
  for (simdjson::dom::element node : doc["nodes"].get_array()) {
    ++count;
    if (node["parent"].is_null()) weight = node["weight"].get_double();
  }
  return {weight, count};
}

// Real exports of one small folder (examples/disk-usage): each totals what
// the tool that wrote it said, and the reader says how it read the sizes.
TEST_F(ReadingInputs, DiskUsageExportsTotalWhatTheirToolSaid) {
  struct Case {
    const char* file;
    std::vector<std::string> extra;
    double total;  // as `du -sB1`, `du -sb` or the tool's own total says
    const char* note;
  } cases[] = {
      {"du-a.txt", {}, 126976, "sizes read as 1024-byte blocks"},
      {"du-a.txt", {"-I", "du", "--unit", "B"}, 124, "read as du output"},
      {"du-ab.txt", {}, 107931, "sizes read as bytes (5 of 10"},
      {"ncdu.json", {}, 53248, "1 entry was excluded"},
      {"ncdu.json", {"--apparent-size"}, 37931, "1 more name of a hard-linked file"},
      // gdu marks only the second name of the linked file, so counts both.
      {"gdu.json", {}, 110592, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{std::string(HALVANE_EXAMPLES) + "/disk-usage/" + c.file, "-T",
                                  "json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = runHalvane(args);
    ASSERT_EQ(0, r.status) << c.file << ": " << r.err;
    EXPECT_EQ(c.total, rootWeight(r.out).first) << c.file;
    if (*c.note) {
      EXPECT_NE(std::string::npos, r.err.find(c.note)) << c.file << ": " << r.err;
    }
  }
}

// A folder's own blocks are its own part, without a note on inner values.
TEST_F(ReadingInputs, AFolderScanSaysNothingOfInnerValues) {
  ASSERT_EQ(
      0, std::system(("mkdir -p '" + dir + "/f/sub' && echo x > '" + dir + "/f/sub/a'").c_str()));
  RunResult r = runHalvane({dir + "/f", "-T", "json"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("values on inner nodes")) << r.err;
}

// The misreadings of everyday inputs: each row was read wrongly or refused.
TEST_F(ReadingInputs, EverydayInputsAreReadAsTheyMean) {
  struct Case {
    const char* what;
    std::string input;  // on standard input
    std::vector<std::string> extra;
    double total;
    std::size_t nodes;
    const char* shown;  // a text the TSV output must hold
    const char* note;   // "" for none
  } cases[] = {
      {"du -a on standard input", "8\tp/a\n4\tp/b\n16\tp\n", {}, 16384, 4, "\ta\t", ""},
      {"a label column", "id,parent,label\n1,,Top\n2,1,Leaf\n", {}, 1, 2, "\tLeaf\t", ""},
      {"ID,Parent headers", "ID,Parent,Size\nr,,\nx,r,2\n", {}, 2, 2, "\tx\t", ""},
      {"semicolons", "id;parent;value\n1;;\n2;1;2,5\n", {}, 2.5, 2, "\t2\t", ""},
      {"inner values",
       "id,parent,value\n1,,4\n2,1,1\n",
       {},
       5,
       3,
       "\t2\t",
       "values on inner nodes are read as their own part"},
      {"inner totals",
       "id,parent,value\n1,,4\n2,1,1\n",
       {"--branch-values", "total"},
       4,
       3,
       "\t2\t",
       ""},
      {"plotly columns",
       R"({"ids":["a","b"],"parents":["","a"],"values":[0,3]})",
       {},
       3,
       2,
       "\tb\t",
       ""},
      {"a forest",
       "id,parent,value\na,,1\nb,,2\n",
       {},
       3,
       3,
       "(standard input)",
       "2 nodes have no parent"},
      {"a leaf lighter than the layout's least",
       "id,parent,value\n1,,\n2,1,0\n3,1,2\n",
       {},
       2,
       3,
       "\t3\t",
       ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"-", "-T", "json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = runHalvane(args, c.input);
    ASSERT_EQ(0, r.status) << c.what << ": " << r.err;
    const auto [total, nodes] = rootWeight(r.out);
    EXPECT_EQ(c.total, total) << c.what;
    EXPECT_EQ(c.nodes, nodes) << c.what;
    EXPECT_EQ(std::string::npos, r.out.find("\"weight\":1e-05"))
        << c.what << ": the least weight shows";
    if (*c.note) {
      EXPECT_NE(std::string::npos, r.err.find(c.note)) << c.what << ": " << r.err;
      EXPECT_EQ(r.err.find(c.note), r.err.rfind(c.note)) << c.what << ": said once";
    } else {
      EXPECT_EQ(std::string::npos, r.err.find("values on inner nodes")) << c.what << ": " << r.err;
    }
    args[2] = "tsv";
    RunResult tsv = runHalvane(args, c.input);
    EXPECT_NE(std::string::npos, tsv.out.find(c.shown)) << c.what << ": " << tsv.out.substr(0, 200);
  }
}

// Inputs that hold no value at all: every leaf counts 1 as with --weight
// none, the numbers shown are leaf counts (never a "0" that was not read),
// and one note says which columns were taken for what.
TEST_F(ReadingInputs, InputsWithoutValuesCountLeavesAndSaySo) {
  struct Case {
    const char* what;
    std::string input;  // on standard input
    std::vector<std::string> extra;
    double total;      // the root's weight in the JSON output
    const char* name;  // the name of the first leaf
    const char* note;
  } cases[] = {
      {"a header in another language",
       "Id;Parent;Bezeichnung;Betrag\n1;;Wurzel;\n2;1;A;10\n3;1;B;20\n",
       {},
       2,
       "2",
       "ids from \"Id\", parents from \"Parent\"; no name or value column among \"Id\", "
       "\"Parent\", \"Bezeichnung\", \"Betrag\": sectors are named by their ids and every leaf "
       "counts 1; name the columns with --name and --weight"},
      {"names given, values not",
       "Id;Parent;Bezeichnung;Betrag\n1;;Wurzel;\n2;1;A;10\n3;1;B;20\n",
       {"--name", "Bezeichnung"},
       2,
       "A",
       "names from \"Bezeichnung\"; no value column among \"Id\", \"Parent\", \"Bezeichnung\", "
       "\"Betrag\": every leaf counts 1; name one with --weight"},
      {"a value column left empty",
       "id,parent,value\n1,,\n2,1,\n3,1,\n",
       {},
       2,
       "2",
       "the column \"value\" holds no values: every leaf counts 1"},
      {"a column of paths without sizes",
       "path,owner\na/b,x\na/c,y\n",
       {},
       2,
       "b",
       "paths from \"path\"; no value column among \"path\", \"owner\""},
      {"plotly lists without values",
       R"({"ids":["r","a","b"],"parents":["","r","r"],"labels":["R","A","B"]})",
       {},
       2,
       "A",
       "no list \"values\": every leaf counts 1; name the list of the values with --weight"},
      {"nested JSON without values",
       R"({"name":"r","children":[{"name":"a"},{"name":"b"}]})",
       {},
       2,
       "a",
       "no node has a value (\"value\" or \"size\"): every leaf counts 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"-", "-T", "json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = runHalvane(args, c.input);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.total, rootWeight(r.out).first);
    EXPECT_NE(std::string::npos, r.out.find("\"name\":\"" + std::string(c.name) + "\""));
    EXPECT_NE(std::string::npos, r.err.find(c.note)) << r.err;
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << "one note: " << r.err;
    args[2] = "svg";
    RunResult svg = runHalvane(args, c.input);
    ASSERT_EQ(0, svg.status) << svg.err;
    EXPECT_EQ(std::string::npos, svg.out.find(">0</text")) << "a number not read shows";
    EXPECT_NE(std::string::npos, svg.out.find(">1</text")) << "the leaf counts show";
  }
  // A table that names both has nothing to say.
  RunResult named = runHalvane({"-", "-T", "json"}, "id,parent,name,size\n1,,r,\n2,1,a,3\n");
  ASSERT_EQ(0, named.status) << named.err;
  EXPECT_EQ("", named.err);
  EXPECT_EQ(3, rootWeight(named.out).first);
}

TEST_F(ReadingInputs, ChildrenAboveTheirTotalAreRefused) {
  RunResult r =
      runHalvane({"-", "-T", "json", "--branch-values", "total"}, "id,parent,value\n1,,2\n2,1,3\n");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
            r.err.find("node \"1\" (line 2): its children add up to 3, more than its total 2"))
      << r.err;
}

}  // namespace
}  // namespace hv::test
