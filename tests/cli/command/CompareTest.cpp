// Two states of one tree compared: every node's old weight and change in the
// data outputs, the notes on how the trees were matched, and the refusal of
// trees in different units; the page of a comparison and --sort change.

#include <gtest/gtest.h>
#include <simdjson.h>
#include <algorithm>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include "fixtures/RunHalvane.h"

namespace hv::test {
namespace {

class Compare : public TempFolderTest {};

/// A table of paths and values as the command reads it with --path-column path.
std::string table(const std::string& rows) {
  return "path,value\n" + rows;
}

/// By path: value, old value and change, as the CSV output gives them.
using Changes = std::map<std::string, std::tuple<double, double, double>>;

Changes changesOf(const std::string& csv) {
  Changes out;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "id,parent,name,depth,value,old_value,change,items,x0,x1,y0,y1,label_mode,path,"
            "input_id,input_parent");
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) f.push_back(cell);
    if (f.size() < 14) {  // the input's ids may be empty at the end
      ADD_FAILURE() << "row " << line;
      continue;
    }
    out[f[13]] = {std::stod(f[4]), std::stod(f[5]), std::stod(f[6])};
  }
  return out;
}

TEST_F(Compare, EachNodeHasItsOldWeightAndChangeInEveryDataOutput) {
  struct Case {
    const char* what;
    const char* before;
    const char* now;
    Changes expected;  // the rows looked at, by path
  };
  const Case cases[] = {
      {"a leaf grew",
       "r/a,5\nr/b,1\n",
       "r/a,9\nr/b,1\n",
       {{"r", {10, 6, 4}}, {"r/a", {9, 5, 4}}, {"r/b", {1, 1, 0}}}},
      {"a leaf shrank",
       "r/a,5\nr/b,1\n",
       "r/a,2\nr/b,1\n",
       {{"r", {3, 6, -3}}, {"r/a", {2, 5, -3}}}},
      {"a new leaf",
       "r/a,5\nr/k,1\n",
       "r/a,5\nr/b,3\nr/k,1\n",
       {{"r", {9, 6, 3}}, {"r/b", {3, 0, 3}}}},
      {"a leaf gone",
       "r/a,5\nr/b,3\nr/k,1\n",
       "r/a,5\nr/k,1\n",
       {{"r", {6, 9, -3}}, {"r/b", {0, 3, -3}}}},
      {"a new folder",
       "r/a,5\nr/k,1\n",
       "r/a,5\nr/d/x,2\nr/d/y,1\nr/k,1\n",
       {{"r", {9, 6, 3}}, {"r/d", {3, 0, 3}}, {"r/d/x", {2, 0, 2}}, {"r/d/y", {1, 0, 1}}}},
      {"a folder gone",
       "r/a,5\nr/d/x,2\nr/d/y,1\nr/k,1\n",
       "r/a,5\nr/k,1\n",
       {{"r", {6, 9, -3}}, {"r/d", {0, 3, -3}}, {"r/d/x", {0, 2, -2}}, {"r/d/y", {0, 1, -1}}}},
      {"a folder moved",
       "r/d/x,2\nr/e,1\nr/k,1\n",
       "r/e/x,2\nr/e,1\nr/k,1\n",
       {{"r/d", {0, 2, -2}}, {"r/d/x", {0, 2, -2}}, {"r/e/x", {2, 0, 2}}}},
      {"renamed roots",
       "old/a,5\nold/b,1\n",
       "new/a,7\nnew/b,1\n",
       {{"new", {8, 6, 2}}, {"new/a", {7, 5, 2}}, {"new/b", {1, 1, 0}}}},
      {"an empty old tree",
       "r,\n",
       "r/a,5\nr/b,1\n",
       {{"r", {6, 0, 6}}, {"r/a", {5, 0, 5}}, {"r/b", {1, 0, 1}}}},
      {"identical trees",
       "r/a,5\nr/b/c,1\n",
       "r/a,5\nr/b/c,1\n",
       {{"r", {6, 6, 0}}, {"r/a", {5, 5, 0}}, {"r/b", {1, 1, 0}}, {"r/b/c", {1, 1, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = file("before.csv", table(c.before));
    const std::string now = file("now.csv", table(c.now));
    const std::vector<std::string> args{now, "--compare", before, "--path-column", "path", "-q"};
    auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> all = args;
      all.insert(all.end(), more.begin(), more.end());
      return runHalvane(all);
    };
    RunResult csv = with({"-T", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const Changes got = changesOf(csv.out);
    for (const auto& [path, expected] : c.expected) {
      ASSERT_EQ(got.count(path), 1u) << path << "\n" << csv.out;
      EXPECT_EQ(got.at(path), expected) << path;
    }
    // JSON and TSV carry the same numbers for the same nodes, in the same order.
    RunResult json = with({"-T", "json", "--fields", "name,weight"});
    RunResult tsv = with({"-T", "tsv"});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    std::istringstream csvRows(csv.out), tsvRows(tsv.out);
    std::string csvRow, tsvRow;
    std::getline(csvRows, csvRow);
    std::getline(tsvRows, tsvRow);
    EXPECT_EQ(tsvRow.rfind("id\tname\tparent\tweight\toldWeight\tchange\titems\tviewLayout", 0),
              0u);
    std::size_t at = 0;
    while (std::getline(csvRows, csvRow) && std::getline(tsvRows, tsvRow)) {
      std::vector<std::string> f, t;
      std::stringstream s(csvRow), u(tsvRow);
      for (std::string cell; std::getline(s, cell, ',');) f.push_back(cell);
      for (std::string cell; std::getline(u, cell, '\t');) t.push_back(cell);
      ASSERT_GE(t.size(), 6u);
      EXPECT_EQ(t[1] + " " + t[3] + " " + t[4] + " " + t[5],
                f[2] + " " + f[4] + " " + f[5] + " " + f[6]);
      const std::string object = "{\"name\":\"" + f[2] + "\",\"weight\":" + f[4] +
                                 ",\"oldWeight\":" + f[5] + ",\"change\":" + f[6] +
                                 ",\"items\":" + f[7] + "}";
      at = json.out.find(object, at);
      EXPECT_NE(at, std::string::npos) << object << "\n" << json.out;
    }
  }
}

TEST_F(Compare, RootsOfOtherNamesAreMatchedWithANote) {
  const std::string before = file("before.csv", table("monday/a,5\nmonday/b,1\n"));
  const std::string now = file("now.csv", table("tuesday/a,6\ntuesday/b,1\n"));
  RunResult r = runHalvane({now, "--compare", before, "--path-column", "path", "-T", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("note: the roots are named differently (monday in " + before +
                       ", tuesday in " + now + "); they are compared as the roots"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::get<1>(changesOf(r.out).at("tuesday/a")), 5);
}

TEST_F(Compare, SiblingsOfOneNameAreComparedInOrderWithANoteNamingTheFirst) {
  const std::string header = "id,parent,name,value\n1,,r,\n";
  const std::string before = file("before.csv", header + "2,1,a,1\n3,1,a,5\n4,1,b,1\n");
  const std::string now = file("now.csv", header + "2,1,b,1\n3,1,a,2\n4,1,a,3\n5,1,b,4\n");
  RunResult r = runHalvane({now, "--compare", before, "-T", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("note: " + now +
                       ": two siblings are named r/a; siblings of one name are compared in "
                       "their order"),
            std::string::npos)
      << r.err;
  // Every node keeps its row: the first a is compared with the first, the
  // second with the second, the second b with none.
  EXPECT_NE(r.out.find("\n1,0,b,1,1,1,0,1,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n2,0,a,1,2,1,1,1,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n3,0,a,1,3,5,-2,1,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n4,0,b,1,4,0,4,1,"), std::string::npos) << r.out;
}

TEST_F(Compare, TreesInOtherUnitsAreRefusedOnOneLine) {
  const std::string counts = file("counts.csv", table("r/a,5\n"));
  const std::string bytes = file("bytes.txt", "5\tr/a\n6\tr\n");
  const std::string bare = file("bare.csv", "path\nr/a\nr/b\n");
  struct Case {
    std::string now, before, expected;
  };
  const Case cases[] = {
      {counts, bytes,
       "halvane: cannot compare " + counts + " (numbers that are not sizes in bytes) with " +
           bytes + " (sizes in bytes)\n"},
      {bare, counts,
       "halvane: cannot compare " + bare + " (leaf counts) with " + counts +
           " (numbers that are not sizes in bytes)\n"},
  };
  for (const Case& c : cases) {
    RunResult r =
        runHalvane({c.now, "--compare", c.before, "--path-column", "path", "-q", "-T", "csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.expected);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Compare, ItemsCountTheLeavesUnderEachNodeButNotThoseGone) {
  const std::string before = file("before.csv", table("r/a,1\nr/d/x,1\nr/d/y,1\nr/d/z,1\n"));
  const std::string now = file("now.csv", table("r/a,1\nr/d/x,1\nr/d/w,1\nr/d/v/u,1\n"));
  RunResult r = runHalvane({now, "--compare", before, "--path-column", "path", "-q", "-T", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> items;  // by path
  std::istringstream lines(r.out);
  std::string line;
  for (std::getline(lines, line); std::getline(lines, line);) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) f.push_back(cell);
    items[f[13]] = f[7];  // the path; the input's ids after it are empty here
  }
  const std::map<std::string, std::string> expected = {
      {"r", "4"},     {"r/a", "1"},     {"r/d", "3"},   {"r/d/x", "1"}, {"r/d/w", "1"},
      {"r/d/v", "1"}, {"r/d/v/u", "1"}, {"r/d/y", "0"}, {"r/d/z", "0"}};
  EXPECT_EQ(items, expected);

  // Without a comparison they are counted for --color-by items, and shown in tooltips.
  RunResult json = runHalvane({now, "--path-column", "path", "--color-by", "items", "-T", "json",
                               "--fields", "name,weight"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("{\"name\":\"d\",\"weight\":3,\"items\":3}"), std::string::npos)
      << json.out;
  RunResult svg = runHalvane({now, "--path-column", "path", "--color-by", "items", "-T", "svg"});
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_NE(svg.out.find("\n3 items</title>"), std::string::npos);
  EXPECT_NE(svg.out.find("\n1 item</title>"), std::string::npos);
  RunResult plain = runHalvane({now, "--path-column", "path", "-T", "svg"});
  EXPECT_EQ(plain.out.find(" items</title>"), std::string::npos);
}

TEST_F(Compare, PicturesShowTheTotalsChangeInTheCentreAndEachNodesInItsTooltip) {
  const std::string before = file("before.csv", table("r/a,100\nr/b,50\nr/g,10\n"));
  const std::string now = file("now.csv", table("r/a,150\nr/b,20\nr/n,30\n"));
  RunResult r = runHalvane({now, "--compare", before, "--path-column", "path", "-q", "-T", "svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Shown {
    const char* what;
    std::string text;
  };
  const Shown shown[] = {
      {"the centre", ">200, +40, +25.0%</text>"},
      {"a grown leaf", "r/a\n150 (75.0%)\nwas 100, +50, +50.0%\n1 item</title>"},
      {"a shrunk leaf", "r/b\n20 (10.0%)\nwas 50, \u221230, \u221260.0%\n1 item</title>"},
      {"a new leaf", "r/n\n30 (15.0%)\nwas 0, +30, new\n1 item</title>"},
      {"the legend", ">change</text>"},
      {"the legend's new", ">new</text>"},
      {"the legend's gone", ">gone</text>"},
  };
  for (const Shown& s : shown) EXPECT_NE(r.out.find(s.text), std::string::npos) << s.what;
  // What is gone has no area to show in a picture: only the data outputs list it.
  EXPECT_EQ(r.out.find("r/g\n"), std::string::npos);
  // The colours are the change's: the grown, shrunk and new leaves differ.
  RunResult plain = runHalvane({now, "--path-column", "path", "-q", "-T", "svg"});
  EXPECT_EQ(plain.out.find(">change</text>"), std::string::npos);
}

/// The page's data block, parsed into `data` by `parser`.
void pageData(const std::string& html, simdjson::dom::parser& parser,
              simdjson::dom::element& data) {
  const std::string open = "<script type=\"application/json\" id=\"tree-data\">";
  const std::size_t from = html.find(open);
  ASSERT_NE(from, std::string::npos);
  const std::size_t to = html.find("</script>", from);
  ASSERT_EQ(parser.parse(html.substr(from + open.size(), to - from - open.size())).get(data),
            simdjson::SUCCESS);
}

/// The little-endian values of type T (4 or 8 bytes) in the page's base64 field `key`.
template <typename T>
std::vector<T> pageValues(simdjson::dom::element data, const char* key) {
  static const std::string ALPHABET =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string_view text;
  EXPECT_EQ(data[key].get(text), simdjson::SUCCESS) << key;
  std::string bytes;
  unsigned bits = 0, value = 0;
  for (char c : text) {
    if (c == '=') break;
    value = (value << 6) | static_cast<unsigned>(ALPHABET.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;  // the machines this runs on are little-endian, as the page's data is
}

std::vector<std::string> pageNames(simdjson::dom::element data) {
  std::vector<std::string> names;
  simdjson::dom::array list;
  EXPECT_EQ(data["names"].get(list), simdjson::SUCCESS);
  for (simdjson::dom::element e : list) names.emplace_back(std::string_view(e));
  return names;
}

TEST_F(Compare, ThePageCarriesEachNodesOldWeightItemsAndTheColoursOfChange) {
  const std::string before = file("before.csv", table("r/a,100\nr/b,50\nr/g,10\n"));
  const std::string now = file("now.csv", table("r/a,150\nr/b,20\nr/n,30\n"));
  const std::vector<std::string> args{now,    "--compare", before, "--path-column",
                                      "path", "-q",        "-T",   "html"};
  RunResult r = runHalvane(args);
  ASSERT_EQ(r.status, 0) << r.err;
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  pageData(r.out, parser, data);
  const std::vector<std::string> names = pageNames(data);
  const std::vector<double> weight = pageValues<double>(data, "weight");
  const std::vector<double> old = pageValues<double>(data, "oldWeight");
  const std::vector<std::int32_t> items = pageValues<std::int32_t>(data, "items");
  ASSERT_EQ(old.size(), names.size());
  ASSERT_EQ(items.size(), names.size());
  // By name: weight, old weight and items. What is gone stays on the page,
  // of weight 0, to be listed and found.
  std::map<std::string, std::tuple<double, double, std::int32_t>> got;
  for (std::size_t i = 0; i < names.size(); ++i) got[names[i]] = {weight[i], old[i], items[i]};
  const std::map<std::string, std::tuple<double, double, std::int32_t>> expected = {
      {"r", {200, 160, 3}},
      {"a", {150, 100, 1}},
      {"b", {20, 50, 1}},
      {"n", {30, 0, 1}},
      {"g", {0, 10, 0}}};
  EXPECT_EQ(got, expected);
  std::string_view colorBy;
  ASSERT_EQ(data["colorBy"].get(colorBy), simdjson::SUCCESS);
  EXPECT_EQ(colorBy, "change");
  EXPECT_NE(r.out.find("\"changeScale\":{"), std::string::npos);

  // --sort change: the page's siblings, the largest growth first.
  std::vector<std::string> sorted = args;
  sorted.insert(sorted.end(), {"--sort", "change"});
  RunResult byChange = runHalvane(sorted);
  ASSERT_EQ(byChange.status, 0) << byChange.err;
  simdjson::dom::parser again;
  pageData(byChange.out, again, data);
  EXPECT_EQ(pageNames(data), (std::vector<std::string>{"r", "a", "n", "g", "b"}));

  // The members of a "(N more)" group carry theirs too, for the list the
  // page shows when the group is opened.
  std::vector<std::string> grouped = args;
  grouped.insert(grouped.end(), {"--group-below", "90"});
  RunResult inGroups = runHalvane(grouped);
  ASSERT_EQ(inGroups.status, 0) << inGroups.err;
  simdjson::dom::parser third;
  pageData(inGroups.out, third, data);
  const std::vector<std::string> groupedNames = pageNames(data);
  const std::vector<double> groupedOld = pageValues<double>(data, "oldWeight");
  const std::vector<std::int32_t> groupedItems = pageValues<std::int32_t>(data, "items");
  ASSERT_EQ(groupedOld.size(), groupedNames.size());
  ASSERT_EQ(groupedItems.size(), groupedNames.size());
  std::size_t members = 0;
  for (std::size_t i = 0; i < groupedNames.size(); ++i) {
    if (groupedNames[i] != "b" && groupedNames[i] != "n" && groupedNames[i] != "g") continue;
    ++members;
    // Old weight and items as above; a member's weight is the one it is laid
    // out with when the group opens (a leaf of 0 raised to the smallest).
    EXPECT_EQ(groupedOld[i], std::get<1>(expected.at(groupedNames[i]))) << groupedNames[i];
    EXPECT_EQ(groupedItems[i], std::get<2>(expected.at(groupedNames[i]))) << groupedNames[i];
  }
  EXPECT_EQ(members, 3u);
  EXPECT_NE(std::find(groupedNames.begin(), groupedNames.end(), "(3 more)"), groupedNames.end());

  // Items counted for their colours alone reach the page without a comparison.
  RunResult counted =
      runHalvane({now, "--path-column", "path", "--color-by", "items", "-T", "html"});
  ASSERT_EQ(counted.status, 0) << counted.err;
  EXPECT_NE(counted.out.find("\"items\":\""), std::string::npos);
  EXPECT_EQ(counted.out.find("\"oldWeight\""), std::string::npos);
}

TEST_F(Compare, SortByChangeOrdersEveryOutputAndNeedsAComparison) {
  const std::string before = file("before.csv", table("r/a,100\nr/b,50\nr/g,10\n"));
  const std::string now = file("now.csv", table("r/a,150\nr/b,20\nr/n,30\n"));
  RunResult csv = runHalvane(
      {now, "--compare", before, "--path-column", "path", "-q", "--sort", "change", "-T", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The rows of the root's children by where their sectors start.
  std::map<double, std::string> byStart;
  std::istringstream lines(csv.out);
  std::string line;
  for (std::getline(lines, line); std::getline(lines, line);) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) f.push_back(cell);
    if (f[3] == "1") byStart[std::stod(f[8])] += f[2];
  }
  std::string order;
  for (const auto& [start, name] : byStart) order += name;
  EXPECT_EQ(order, "angb");  // g, gone, shrank less than b; it has no area, only a start

  RunResult alone = runHalvane({now, "--path-column", "path", "--sort", "change", "-T", "csv"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err,
            "halvane: --sort change orders by the change since OLD; give --compare OLD\n"
            "Run with --help for more information.\n");
  EXPECT_EQ(alone.out, "");
}

}  // namespace
}  // namespace hv::test
