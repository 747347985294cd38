// The command's pictures read back: numbers, labels, title and legend from
// the SVG and the PDF's text; every new option against a golden file; the
// CSV layout data against the JSON.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "fixtures/RunHalvane.h"

namespace hv::test {
namespace {

constexpr double PI = 3.141592653589793;

class HalvanePictures : public TempFolderTest {
 protected:
};

// home (2,657,297,066) > docs > (guide, faq), src, and two small leaves.
// Each node has a kind and an age, for --color-by.
const char* const SMALL_TREE =
    "id,parent,name,value,kind,age\n1,,home,,,\n2,1,docs,,,\n3,2,guide,1200000000,text,3\n"
    "4,2,faq,357297066,text,12\n5,1,src,1000000000,code,1\n6,1,a,50000000,data,30\n"
    "7,1,b,50000000,code,\n";

/// The texts of the SVG's <text> and <textPath> elements, in order.
std::vector<std::string> svgTexts(const std::string& svg) {
  std::vector<std::string> texts;
  // Only elements holding plain text match. A <text> that merely wraps a <textPath> fails at the
  // inner tag, and the search then finds the <textPath> itself. Entities stay as written, so an
  // ampersand comes back as &amp;.
  std::regex text(R"(<(?:text|textPath)\b[^>]*>([^<]+)</(?:text|textPath)>)");
  for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
    texts.push_back((*it)[1]);
  }
  return texts;
}

/// The sectors of an SVG: tooltip text -> fill.
std::map<std::string, std::string> sectorFills(const std::string& svg) {
  std::map<std::string, std::string> fills;
  // The tooltip must follow its path directly and the fill must be six lowercase hex digits; a
  // sector written otherwise drops out of the map.
  std::regex sector(
      R"re(<path d="[^"]*"(?: fill-rule="evenodd")? fill="(#[0-9a-f]{6})"><title>([^<]*)</title>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), sector), end; it != end; ++it) {
    std::string tip = (*it)[2];
    // The tooltip's first line is the path from the root, which serves as the key; the value and
    // share on the next line are cut off. Of two sectors with the same path the later one wins.
    fills[tip.substr(0, tip.find('\n'))] = (*it)[1];
  }
  return fills;
}

// Compares whole texts, not parts of them, so a number passes only if it stands alone in its
// element, without a unit or further digits.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(HalvanePictures, SvgCarriesTheTotalValuesTitleAndLegendWithoutExponents) {
  std::string tree = file("small.csv", SMALL_TREE);
  RunResult r = runHalvane({tree, "-T", "svg", "--title", "Home & away", "--legend"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> texts = svgTexts(r.out);
  EXPECT_TRUE(contains(texts, "home")) << "the root's name in the centre";
  EXPECT_TRUE(contains(texts, "2,657,297,066")) << "its exact total";
  EXPECT_TRUE(contains(texts, "Home &amp; away")) << "the title";
  EXPECT_TRUE(contains(texts, "1,200,000,000")) << "a value on a label's second line";
  // docs has no value of its own: 1,200,000,000 + 357,297,066 = 1,557,297,066, which is 58.6% of
  // the total 2,657,297,066.
  EXPECT_TRUE(contains(texts, "docs  1,557,297,066  58.6%")) << "a legend row";
  EXPECT_EQ(r.out.find("e+"), std::string::npos) << "no exponent notation";
  // This is the total rounded to six significant digits, as a stream's default precision would
  // leave it.
  EXPECT_EQ(r.out.find("2657300000"), std::string::npos);
  // Tooltips: the path from the root, the value and the share.
  EXPECT_NE(r.out.find("<title>home/docs/guide\n1,200,000,000 (45.2%)</title>"), std::string::npos);

  RunResult unit = runHalvane({tree, "-T", "svg", "--unit", "kg"});
  ASSERT_EQ(unit.status, 0) << unit.err;
  EXPECT_TRUE(contains(svgTexts(unit.out), "2,657,297,066 kg"));
}

TEST_F(HalvanePictures, PdfTextCarriesTheSameNumbersAndNames) {
  // The shell's exit status tells whether the tool is installed; without it the test is skipped,
  // not failed.
  if (std::system("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  std::string tree = file("small.csv", SMALL_TREE);
  std::string pdf = dir + "/small.pdf";
  RunResult r = runHalvane({tree, "-o", pdf, "--title", "Home and away", "--legend"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = dir + "/small.txt";
  ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + text + "'").c_str()), 0);
  // Labels are set glyph by glyph along their paths: compare without spaces.
  auto squeezed = [](std::string t) {
    // The lambda takes an unsigned char because std::isspace is undefined for negative values,
    // which bytes above 127 become where char is signed.
    t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c); }),
            t.end());
    return t;
  };
  // Both sides lose their white space, so "Home and away" is looked up as "Homeandaway". Line
  // breaks that pdftotext puts between glyphs vanish the same way.
  std::string words = squeezed(readFile(text));
  for (const char* expected :
       {"Home and away", "home", "2,657,297,066", "1,200,000,000", "docs", "58.6%", "guide"}) {
    EXPECT_NE(words.find(squeezed(expected)), std::string::npos) << expected << " in:\n" << words;
  }
}

TEST_F(HalvanePictures, BranchesKeepTheirColoursWhateverTheOrderAndGroups) {
  std::string tree = file("small.csv", SMALL_TREE);
  std::map<std::string, std::string> input, bySize, byName, grouped;
  // Each pair holds the map to fill and the value for --sort, so three runs over one tree leave
  // three maps to compare.
  for (auto [fills, extra] :
       {std::pair{&input, "input"}, std::pair{&bySize, "size"}, std::pair{&byName, "name"}}) {
    RunResult r = runHalvane({tree, "-T", "svg", "--sort", extra});
    ASSERT_EQ(r.status, 0) << r.err;
    *fills = sectorFills(r.out);
  }
  // Seven sectors for the seven rows of the table. Without this check three empty maps would agree
  // with one another and the comparisons below would prove nothing.
  ASSERT_EQ(input.size(), 7u);
  EXPECT_EQ(bySize, input);
  EXPECT_EQ(byName, input);
  // The two small leaves a and b merge into one sector here, so the checks below cover only
  // sectors that keep their own path.
  RunResult g = runHalvane({tree, "-T", "svg", "--sort", "size", "--group-below", "10"});
  ASSERT_EQ(g.status, 0) << g.err;
  grouped = sectorFills(g.out);
  for (const char* kept : {"home/docs", "home/docs/guide", "home/src"}) {
    EXPECT_EQ(grouped[kept], input[kept]) << kept;
  }
  // "(2 more)": grey, and its tooltip names the largest members.
  ASSERT_EQ(grouped.count("home/(2 more)"), 1u) << g.out;
  const std::string grey = grouped["home/(2 more)"];
  // The fill reads #rrggbb: the pairs at offsets 1, 3 and 5 are red, green and blue, and equal
  // parts make a grey.
  EXPECT_TRUE(grey.substr(1, 2) == grey.substr(3, 2) && grey.substr(3, 2) == grey.substr(5, 2))
      << grey;
  EXPECT_NE(g.out.find("largest: a (50,000,000), b (50,000,000)"), std::string::npos);
}

TEST_F(HalvanePictures, ColoursComeFromAColumnOfEveryTableAndJsonInput) {
  // The same tree and kinds as CSV, flat JSON and nested JSON.
  std::string csv = file("small.csv", SMALL_TREE);
  // Both JSON forms leave out the ages, which only the CSV run further down needs. The kinds must
  // stay the same in all three inputs, or the comparison of their fills fails.
  std::string flat =
      file("flat.json", R"([{"id":1,"name":"home"},{"id":2,"parent":1,"name":"docs"},)"
                        R"({"id":3,"parent":2,"name":"guide","value":1200000000,"kind":"text"},)"
                        R"({"id":4,"parent":2,"name":"faq","value":357297066,"kind":"text"},)"
                        R"({"id":5,"parent":1,"name":"src","value":1000000000,"kind":"code"},)"
                        R"({"id":6,"parent":1,"name":"a","value":50000000,"kind":"data"},)"
                        R"({"id":7,"parent":1,"name":"b","value":50000000,"kind":"code"}])");
  std::string nested = file(
      "nested.json",
      R"({"name":"home","children":[{"name":"docs","children":[)"
      R"({"name":"guide","value":1200000000,"kind":"text"},)"
      R"({"name":"faq","value":357297066,"kind":"text"}]},)"
      R"({"name":"src","value":1000000000,"kind":"code"},{"name":"a","value":50000000,"kind":"data"},)"
      R"({"name":"b","value":50000000,"kind":"code"}]})");
  // Holds the fills of the first input, the CSV; the two JSON inputs must then give the same
  // colour for every path.
  std::map<std::string, std::string> first;
  for (const std::string& tree : {csv, flat, nested}) {
    RunResult r = runHalvane({tree, "-T", "svg", "--color-by", "kind", "--legend"});
    ASSERT_EQ(r.status, 0) << tree << ": " << r.err;
    std::map<std::string, std::string> fills = sectorFills(r.out);
    // By kind, guide and faq are text, src and b are code, and a is data. The inner nodes home and
    // docs have no kind and are compared only between the inputs.
    EXPECT_EQ(fills["home/docs/guide"], fills["home/docs/faq"]) << tree << ": one kind, one colour";
    EXPECT_EQ(fills["home/src"], fills["home/b"]) << tree;
    EXPECT_NE(fills["home/src"], fills["home/a"]) << tree;
    EXPECT_NE(fills["home/src"], fills["home/docs/guide"]) << tree;
    // The legend names the column and its categories.
    std::vector<std::string> texts = svgTexts(r.out);
    for (const char* word : {"kind", "text", "code", "data"}) {
      EXPECT_TRUE(contains(texts, word)) << tree << ": " << word;
    }
    if (first.empty()) {
      first = fills;
    } else {
      EXPECT_EQ(fills, first) << tree;
    }
  }
  // Numbers: a scale from the lowest to the highest, shown in the legend.
  RunResult ages = runHalvane({csv, "-T", "svg", "--color-by", "age", "--legend"});
  ASSERT_EQ(ages.status, 0) << ages.err;
  std::vector<std::string> texts = svgTexts(ages.out);
  // Ages from 1 to 30 in round steps of 5.
  for (const char* age : {"5", "10", "15", "20", "25", "30"}) {
    EXPECT_TRUE(contains(texts, age)) << age;
  }
  // The ages run from 1 to 30, so plain quarters of the range would put a mark at 1 + 29 / 4 =
  // 8.25.
  EXPECT_FALSE(contains(texts, "8.25")) << "a quarter of the range is no round step";
  std::map<std::string, std::string> fills = sectorFills(ages.out);
  // src has the lowest age, 1, and a the highest, 30, so their colours come from opposite ends of
  // the scale.
  EXPECT_NE(fills["home/src"], fills["home/a"]);

  // A column that this table lacks ends with status 1 and is named in the message. A format
  // without any columns ends with status 2, like an unknown name in --fields.
  RunResult missing = runHalvane({csv, "-T", "svg", "--color-by", "colour"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("\"colour\""), std::string::npos) << missing.err;
  RunResult newick = runHalvane({file("t.nwk", "(a,b)r;"), "-T", "svg", "--color-by", "kind"});
  EXPECT_EQ(newick.status, 2);
  EXPECT_NE(newick.err.find("no columns"), std::string::npos) << newick.err;
}

/// One node of the JSON output, as much as the CSV holds.
struct JsonNode {
  std::string name;
  // Stays -1 where the JSON has null, at the root. The walk that builds a node's path stops at
  // this value.
  std::int64_t parent = -1;
  std::uint64_t depth = 0;
  double weight = 0;
  std::vector<std::array<double, 2>> polygon;
  // Only the number of points is kept; the CSV test derives the label mode from it.
  std::size_t labelPoints = 0;
  std::array<double, 4> span{};      // x0, x1, y0, y1
  std::string inputId, inputParent;  // "" for null
};

std::vector<JsonNode> jsonNodes(const std::string& text) {
  // The parser owns the parsed document and strings come out as views into it, so names and input
  // ids are copied into std::string before the parser goes away.
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  EXPECT_EQ(parser.parse(text).get(doc), simdjson::SUCCESS);
  std::vector<JsonNode> nodes;
  for (simdjson::dom::element e : doc["nodes"].get_array()) {
    JsonNode n;
    n.name = std::string(e["name"].get_string().value());
    // Null has to be tested first, since reading it as an integer is an error in simdjson.
    if (!e["parent"].is_null()) n.parent = e["parent"].get_int64();
    n.depth = e["depth"].get_uint64();
    n.weight = e["weight"].get_double();
    for (simdjson::dom::element p : e["viewPolygonCoords"].get_array()) {
      simdjson::dom::array xyz = p.get_array();
      // Only the first two coordinates are kept, as the outline is checked in the plane.
      n.polygon.push_back({xyz.at(0).get_double(), xyz.at(1).get_double()});
    }
    n.labelPoints = e["viewLabelPaths"].get_array().size();
    const char* spans[] = {"x0", "x1", "y0", "y1"};
    for (int i = 0; i < 4; ++i) n.span[i] = e[spans[i]].get_double();
    if (!e["inputId"].is_null()) n.inputId = std::string(e["inputId"].get_string().value());
    if (!e["inputParent"].is_null())
      n.inputParent = std::string(e["inputParent"].get_string().value());
    // Nodes keep the order of the document. The CSV test relies on that when it uses a row's id as
    // the index into this vector.
    nodes.push_back(n);
  }
  return nodes;
}

/// The fields of one CSV record, quotes undone.
std::vector<std::string> csvFields(std::istream& in) {
  // A record starts with one empty field and each unquoted comma adds another, so n commas give n
  // + 1 fields, and empty ones such as the root's parent are kept.
  std::vector<std::string> fields(1);
  bool quoted = false;
  char c;
  while (in.get(c)) {
    if (quoted) {
      if (c == '"') {
        // Inside quotes a doubled quote stands for one, and a single quote closes the field. The
        // input name "r, ""root""" thus reads as r, "root", its comma kept as text.
        if (in.peek() == '"') {
          fields.back() += '"';
          in.get();
        } else {
          quoted = false;
        }
      } else {
        // Commas and line breaks within quotes are plain text, so a record may span lines, as the
        // name made of c, a line break and d does.
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      // Only a line break outside quotes ends the record, and the stream is left at the start of
      // the next one.
      return fields;
    } else {
      fields.back() += c;
    }
  }
  // Reached only at the end of the input. A lone empty field means that no record was left, and
  // the empty vector ends the caller's loop. A blank line in the middle returns one empty field
  // instead, which fails the caller's check for 13.
  return fields.size() == 1 && fields[0].empty() ? std::vector<std::string>{} : fields;
}

TEST_F(HalvanePictures, CsvAgreesWithTheJsonForEveryNode) {
  for (const std::string& tree :
       {std::string(HALVANE_EXAMPLES) + "/project.json",
        file("odd.csv",
             "id,parent,name,value\n1,,\"r, \"\"root\"\"\",\n2,1,a,3\n3,1,b,1\n4,3,\"c\nd\",1\n"
             "5,3,e,0.5\n"),
        // Listed breadth first: no node follows its parent.
        file("bfs.csv",
             "id,parent,name,value\n1,,root,\n2,1,docs,\n5,1,src,\n3,2,guide,2\n4,2,faq,1\n"
             "6,5,lib,\n7,6,main.c,1\n8,5,io.c,2\n9,6,util.c,1\n")}) {
    RunResult json = runHalvane({tree, "-T", "json"});
    RunResult csv = runHalvane({tree, "-T", "csv"});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<JsonNode> nodes = jsonNodes(json.out);
    std::istringstream in(csv.out);
    // Reading the header here also moves the stream past it, so that the loop below starts at the
    // first node.
    EXPECT_EQ(csvFields(in),
              (std::vector<std::string>{"id", "parent", "name", "depth", "value", "x0", "x1", "y0",
                                        "y1", "label_mode", "path", "input_id", "input_parent"}));
    std::size_t rows = 0;
    for (std::vector<std::string> f = csvFields(in); !f.empty(); f = csvFields(in), ++rows) {
      ASSERT_EQ(f.size(), 13u) << tree << " row " << rows;
      std::size_t id = std::stoul(f[0]);
      // Stops before the id is used as an index; an id past the end would read outside the vector.
      ASSERT_LT(id, nodes.size());
      const JsonNode& n = nodes[id];
      EXPECT_EQ(f[1], n.parent < 0 ? "" : std::to_string(n.parent)) << id;
      EXPECT_EQ(f[2], n.name) << id;
      EXPECT_EQ(std::stoul(f[3]), n.depth) << id;
      // Compared exactly, without tolerance: both outputs must write digits that parse to the same
      // double, also for fractions such as 0.5.
      EXPECT_EQ(std::stod(f[4]), n.weight) << id;
      // The angles and radii of the outline: inner arc first, outer arc back.
      double x0 = std::stod(f[5]), x1 = std::stod(f[6]), y0 = std::stod(f[7]), y1 = std::stod(f[8]);
      EXPECT_EQ((std::array<double, 4>{x0, x1, y0, y1}), n.span) << id;
      EXPECT_EQ(f[11], n.inputId) << id;
      EXPECT_EQ(f[12], n.inputParent) << id;
      // Angles span one full turn from -PI/2 to 3 PI/2; the slack of 1e-6 allows for rounding in
      // the written numbers.
      EXPECT_GE(x0, -PI / 2 - 1e-6) << id;
      EXPECT_LE(x1, 3 * PI / 2 + 1e-6) << id;
      // Each arc holds half of the points (an even count), evenly spaced.
      const std::size_t arcPoints = n.polygon.size() / 2;
      for (std::size_t i = 0; i < n.polygon.size(); ++i) {
        bool inner = i < arcPoints;
        // The outer arc runs backwards. With 8 points, arcPoints is 4: points 0 to 3 get k = 0 to
        // 3, then points 4 to 7 get k = 3 down to 0.
        std::size_t k = inner ? i : n.polygon.size() - 1 - i;
        // Dividing by arcPoints - 1 puts the first point of an arc at x0 and the last at x1, as 4
        // points leave 3 steps between them.
        double angle = x0 + (x1 - x0) * static_cast<double>(k) / static_cast<double>(arcPoints - 1);
        double r = inner ? y0 : y1;
        // The tolerance grows with the radius. At radius 0 it is 0 as well, so such points must
        // lie exactly at the origin.
        EXPECT_NEAR(n.polygon[i][0], r * std::cos(angle), 1e-4 * r) << id << " point " << i;
        EXPECT_NEAR(n.polygon[i][1], r * std::sin(angle), 1e-4 * r) << id << " point " << i;
      }
      // No points mean no label, one to four a radial label, more than four a label along an arc.
      EXPECT_EQ(f[9], n.labelPoints == 0 ? "none" : n.labelPoints <= 4 ? "radial" : "arc") << id;
      // The path ends in the node's name and has one name per level.
      std::string path = n.name;
      // Climbs from the parent to the root and puts each name in front. In bfs.csv, util.c gains
      // lib, then src, then root: root/src/lib/util.c.
      for (std::int64_t p = n.parent; p >= 0; p = nodes[static_cast<std::size_t>(p)].parent) {
        path = nodes[static_cast<std::size_t>(p)].name + "/" + path;
      }
      EXPECT_EQ(f[10], path) << id;
    }
    // The loop checks only rows that are there; the count catches nodes that the CSV left out.
    EXPECT_EQ(rows, nodes.size()) << tree;
  }
}

TEST_F(HalvanePictures, FieldsChooseTheJsonFields) {
  std::string tree = file("small.csv", SMALL_TREE);
  RunResult r = runHalvane({tree, "-T", "json", "--fields", "id,name,weight"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The string pins the chosen fields, their order, the compact form and a weight written in full.
  // The root comes first with id 0, not its input id 1.
  EXPECT_NE(r.out.find("{\"id\":0,\"name\":\"home\",\"weight\":2657297066}"), std::string::npos)
      << r.out;
  // The name of any view field would contain this word, so its absence shows that unchosen fields
  // are gone.
  EXPECT_EQ(r.out.find("view"), std::string::npos);
  RunResult bad = runHalvane({tree, "-T", "json", "--fields", "id,colour"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("colour"), std::string::npos) << bad.err;
}

// Each option of the pictures and of the data against its golden file,
// regenerated only on purpose (HALVANE_REGENERATE_GOLDEN=1).
struct GoldenCase {
  const char* golden;
  std::vector<std::string> args;
  // Cases that name no input use the small tree, so most rows of the table give just a file name
  // and arguments.
  std::string input = SMALL_TREE;
};

// A chain a thousand levels deep, more than a picture has legible rings for.
std::string deepChain() {
  std::string csv = "id,parent,name,value\n1,,n1,\n";
  for (int i = 2; i <= 1000; ++i) {
    // Row i has row i - 1 as its parent, and only the last one has a value, 1, which every level
    // above gets from its single child.
    csv += std::to_string(i) + "," + std::to_string(i - 1) + ",n" + std::to_string(i) +
           (i == 1000 ? ",1\n" : ",\n");
  }
  return csv;
}

// A root with a value of its own and thirty branches, for a legend longer
// than a small chart is tall.
std::string ownPartAndManyBranches() {
  std::string csv = "id,parent,name,value\n1,,root,40\n";
  for (int i = 2; i <= 31; ++i) {
    // Branches 2 to 31 have their own number as value, 495 together, beside the 40 that the root
    // holds itself.
    csv += std::to_string(i) + ",1,branch " + std::to_string(i) + "," + std::to_string(i) + "\n";
  }
  return csv;
}

// Names too long for their sectors at the largest font.
const char* const LONG_NAMES =
    "id,parent,name,value\n1,,include,\n2,1,x86_64-linux-gnu,650000\n"
    "3,1,c++,5200000\n4,1,linux,2100000\n5,1,python3.11-config,900000\n";

TEST_F(HalvanePictures, EachOptionMatchesItsGoldenFile) {
  const GoldenCase cases[] = {
      {"plain.svg", {"-T", "svg", "-s", "400"}},
      {"title.svg", {"-T", "svg", "-s", "400", "--title", "Small tree"}},
      {"legend.svg", {"-T", "svg", "-s", "400", "--legend"}},
      {"start-angle.svg", {"-T", "svg", "-s", "400", "--start-angle", "90"}},
      {"counterclockwise.svg", {"-T", "svg", "-s", "400", "--counterclockwise"}},
      {"color-by-depth.svg", {"-T", "svg", "-s", "400", "--color-by", "depth"}},
      {"theme-dark.svg", {"-T", "svg", "-s", "400", "--theme", "dark"}},
      {"background-none.svg", {"-T", "svg", "-s", "400", "--background", "none"}},
      {"unit.svg", {"-T", "svg", "-s", "400", "--unit", "kg"}},
      {"color-by-column.svg", {"-T", "svg", "-s", "400", "--color-by", "kind", "--legend"}},
      {"color-by-numbers.svg", {"-T", "svg", "-s", "400", "--color-by", "age", "--legend"}},
      {"layout.csv", {"-T", "csv"}},
      {"fields.json", {"-T", "json", "--fields", "id,parent,depth,weight,viewLayout"}},
      {"deep-chain.svg", {"-T", "svg"}, deepChain()},
      {"legend-own-part-small.svg",
       {"-T", "svg", "-s", "200", "--legend"},
       ownPartAndManyBranches()},
      {"long-names.svg", {"-T", "svg", "-s", "400"}, LONG_NAMES},
  };
  const char* again = std::getenv("HALVANE_REGENERATE_GOLDEN");
  for (const GoldenCase& c : cases) {
    // From standard input, so that no temporary name gets into the files.
    std::vector<std::string> args{"-", "-I", "csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = runHalvane(args, c.input);
    // Checked before anything is written, so a failed run cannot replace a golden file while
    // regenerating.
    ASSERT_EQ(r.status, 0) << c.golden << ": " << r.err;
    const std::string golden = std::string(HALVANE_GOLDEN_DIR) + "/" + c.golden;
    // Only a value starting with 1 regenerates; unset, empty or 0 still compares. A regenerating
    // run checks nothing but the exit status.
    if (again && *again == '1') {
      writeFile(golden, r.out);
      continue;
    }
    std::string expected = readFile(golden);
    // An empty expectation stops here and says how to create the file, instead of printing the
    // whole picture as a difference.
    ASSERT_FALSE(expected.empty()) << golden << " is missing; run with HALVANE_REGENERATE_GOLDEN=1";
    EXPECT_EQ(r.out, expected) << c.golden;
  }
}

}  // namespace
}  // namespace hv::test
