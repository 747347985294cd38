// The data writers on a tree laid out by the plugin: the TSV's view values
// are exactly the framework's text forms, however they are written.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/LayoutPlugin.h"
#include "fixtures/RandomTrees.h"
#include "layout/LayoutRun.h"
#include "layout/PageDrawing.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"
#include "text/TextEncoding.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/SizeProperty.h"
#include "write/DataWriters.h"

namespace hv {
namespace {

using test::randomTree;

std::vector<std::string> tabFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

TEST(DataWriters, TsvWritesTheFrameworksTextFormOfEveryValue) {
  // The larger tree is written by several threads, block by block.
  for (auto [equalWidth, nodes] : {std::pair{false, 400u}, std::pair{true, 40000u}}) {
    ShapedTree shaped = shapeTree(randomTree(nodes), ShapeOptions{});
    LayoutSettings settings;
    settings.equalWidth = equalWidth;
    LaidOutTree out;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(shaped, settings, test::layoutPlugin(), out, refusal, error))
        << refusal << error;
    const Drawing& d = out.drawing;
    std::ostringstream text;
    ASSERT_TRUE(writeTsv(d, text, error)) << error;
    std::istringstream lines(text.str());
    std::string line;
    std::getline(lines, line);
    const vlm::PropertyInterface* properties[] = {d.layout,   d.size,       d.shape,
                                                  d.polygons, d.labelPaths, d.labelSizes};
    std::uint32_t k = 0;
    for (; std::getline(lines, line); ++k) {
      std::vector<std::string> fields = tabFields(line);
      ASSERT_EQ(fields.size(), 9u) << line;
      ASSERT_EQ(fields[0], std::to_string(k)) << "lines in node order";
      // Of a large tree, every 13th node and those at the ends of the blocks.
      if (nodes > 400 && k % 13 != 0 && k % 4096 != 0 && k % 4096 != 4095) continue;
      for (std::size_t p = 0; p < 6; ++p) {
        ASSERT_EQ(fields[3 + p], properties[p]->getNodeStringValue(d.nodeOf(k)))
            << "node " << k << " property " << p;
      }
    }
    EXPECT_EQ(k, d.names.size());
  }
}

/// A name as a CSV field, independently of the writer: quoted, with quotes
/// doubled, when it holds a comma or a quote.
std::string csvQuoted(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

/// A random tree of `nodes` nodes whose names need quoting or are not
/// UTF-8, with a chain deeper than the paths' levels; `reversed` lists it
/// children first, so that no parent comes before its children. Its ids
/// need quoting now and then too; the chain's have none.
TreeData oddTree(std::uint32_t nodes, bool reversed) {
  TreeData t = randomTree(nodes);
  for (std::uint32_t i = 0; i < nodes; i += 7) t.names[i] += i % 2 ? ", \"x\"" : "\xFF";
  for (std::uint32_t i = 0; i < nodes; ++i) {
    t.ids[i] = (i % 5 == 0 ? "\"k\",\\" : "k") + std::to_string(i);
  }
  for (std::uint32_t level = 0; level < PATH_LEVELS + 40; ++level) {
    t.parent.push_back(level == 0 ? 3 : static_cast<std::uint32_t>(t.parent.size() - 1));
    t.names.push_back("d" + std::to_string(level));
    t.weights.push_back(1);
    t.lines.push_back(0);
    t.ids.push_back("");
  }
  if (reversed) {
    const std::uint32_t last = static_cast<std::uint32_t>(t.parent.size() - 1);
    std::reverse(t.parent.begin(), t.parent.end());
    for (std::uint32_t& p : t.parent) p = p == TreeData::NO_PARENT ? p : last - p;
    std::reverse(t.names.begin(), t.names.end());
    std::reverse(t.weights.begin(), t.weights.end());
    std::reverse(t.ids.begin(), t.ids.end());
  }
  return t;
}

/// Node k's path as the CSV output gives it, before quoting.
std::string expectedPath(const Drawing& d, std::uint32_t k) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t m = k; m != Drawing::NO_PARENT; m = d.parent[m]) chain.push_back(m);
  std::string path;
  const bool cut = chain.size() > PATH_LEVELS;
  if (cut) {
    chain.resize(PATH_LEVELS - 1);
    path = toDisplayText(d.names[d.root]) + "/\xE2\x80\xA6";
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += toDisplayText(d.names[*it]);
  }
  return path;
}

TEST(DataWriters, CsvPathsNameEveryLevelFromTheRoot) {
  // The larger tree is written by several threads and has its paths built
  // beforehand; its parents come in random order, names need quoting or are
  // not UTF-8, and a chain goes deeper than the paths' levels.
  // Listed children first too, so that no parent comes before its children.
  // The drawing made from the tree itself has its paths made a block of
  // nodes at a time, most parents in another block (in a later one when
  // listed children first), the chain across several.
  for (auto [nodes, reversed] :
       {std::pair{400u, false}, std::pair{40000u, false}, std::pair{40000u, true}}) {
    TreeData t = oddTree(nodes, reversed);
    ShapedTree shaped = shapeTree(t, ShapeOptions{});
    LaidOutTree out;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(shaped, LayoutSettings{}, test::layoutPlugin(), out, refusal, error))
        << refusal << error;
    const Drawing data = dataDrawing(std::move(shaped), LayoutSettings{});
    for (const Drawing* d : {static_cast<const Drawing*>(&out.drawing), &data}) {
      SCOPED_TRACE(d == &data ? "made from the tree" : "laid out");
      std::ostringstream text;
      ASSERT_TRUE(writeCsv(*d, text, error)) << error;
      std::istringstream lines(text.str());
      std::string line;
      std::getline(lines, line);
      std::uint32_t k = 0;
      for (; std::getline(lines, line); ++k) {
        ASSERT_EQ(line.substr(0, line.find(',')), std::to_string(k)) << "rows in node order";
        // The drawing has no input ids: their fields are empty.
        const std::string field = "," + csvQuoted(expectedPath(*d, k)) + ",,";
        ASSERT_GE(line.size(), field.size()) << line;
        ASSERT_EQ(line.substr(line.size() - field.size()), field) << "node " << k;
      }
      EXPECT_EQ(k, d->names.size());
    }
  }
}

/// The shortest text of a number, as std::to_chars gives it.
template <typename T>
std::string shortestText(T v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

/// Node k's CSV row, made from the drawing one field after another.
std::string expectedCsvRow(const Drawing& d, std::uint32_t k) {
  const vlm::node v = d.nodeOf(k);
  std::string row = std::to_string(k) + ",";
  if (d.parent[k] != Drawing::NO_PARENT) row += std::to_string(d.parent[k]);
  row += "," + csvQuoted(toDisplayText(d.names[k])) + "," + std::to_string(d.depth[k]) + "," +
         shortestText(d.weight[k]);
  SectorSpan span;
  sectorSpanOf(d.sectorOf(k), span);
  for (double value : {span.x0, span.x1, span.y0, span.y1}) {
    row += "," + shortestText(static_cast<float>(value));
  }
  const std::size_t labelPoints = d.labelPaths->getNodeValue(v).size();
  row += labelPoints == 0 ? ",none," : labelPoints <= 4 ? ",radial," : ",arc,";
  row += csvQuoted(expectedPath(d, k)) + ",";
  if (k < d.inputIds.size()) row += csvQuoted(d.inputIds[k]);
  row += ",";
  if (d.parent[k] < d.inputIds.size()) row += csvQuoted(d.inputIds[d.parent[k]]);
  return row + "\n";
}

TEST(DataWriters, CsvRowsAreEachNodesOwnInWhateverOrderTheyAreMade) {
  // A large tree's rows are made on several threads, a chunk of the graph's
  // nodes at a time, and copied in node order; every field of every row is
  // the node's own. The same drawing with the graph's nodes not numbered one
  // after the other has its rows made in node order, walking up the tree,
  // and gives the same text.
  for (auto [nodes, reversed] :
       {std::pair{300u, false}, std::pair{70000u, false}, std::pair{70000u, true}}) {
    TreeData t = oddTree(nodes, reversed);
    ShapedTree shaped = shapeTree(t, ShapeOptions{});
    LaidOutTree out;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(shaped, LayoutSettings{}, test::layoutPlugin(), out, refusal, error))
        << refusal << error;
    out.drawing.inputIds = shapedIds(std::move(t.ids), shaped);
    const Drawing& d = out.drawing;
    std::string expected =
        "id,parent,name,depth,value,x0,x1,y0,y1,label_mode,path,input_id,input_parent\n";
    for (std::uint32_t k = 0; k < d.names.size(); ++k) expected += expectedCsvRow(d, k);
    std::ostringstream text;
    ASSERT_TRUE(writeCsv(d, text, error)) << error;
    // No name here holds a line break: a line is a row.
    std::istringstream got(text.str()), want(expected);
    std::string row, wanted;
    for (std::size_t line = 0; std::getline(want, wanted); ++line) {
      std::getline(got, row);
      ASSERT_EQ(row, wanted) << "line " << line << " of " << nodes << " nodes";
    }
    EXPECT_EQ(text.str().size(), expected.size());
    Drawing unnumbered = d;
    unnumbered.graphNodes.push_back(vlm::node());
    std::ostringstream again;
    ASSERT_TRUE(writeCsv(unnumbered, again, error)) << error;
    EXPECT_TRUE(again.str() == text.str()) << "nodes " << nodes;
  }
}

TEST(DataWriters, AppendStreamNumberWritesAsAStreamDoes) {
  std::mt19937 random(3);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t b = bits(random);
    float f;
    std::memcpy(&f, &b, sizeof f);
    std::ostringstream stream;
    stream << f;
    std::string text;
    appendStreamNumber(text, f);
    EXPECT_EQ(text, stream.str()) << b;
  }
  // Floats of the sizes a layout writes, many of them.
  std::uniform_real_distribution<float> coordinate(-100, 100);
  std::uniform_real_distribution<float> small(0, 1e-3f);
  for (int i = 0; i < 200000; ++i) {
    for (float f : {coordinate(random), small(random)}) {
      std::ostringstream stream;
      stream << f;
      std::string text;
      appendStreamNumber(text, f);
      ASSERT_EQ(text, stream.str()) << f;
    }
  }
  std::uniform_int_distribution<std::uint64_t> wide;
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t b = wide(random);
    double d;
    std::memcpy(&d, &b, sizeof d);
    // And values of the size a layout writes, with few digits, near ties.
    for (double v : {d, static_cast<double>(b % 2000000) / 8.0, static_cast<double>(b % 100000)}) {
      std::ostringstream stream;
      stream << v;
      std::string text;
      appendStreamNumber(text, v);
      EXPECT_EQ(text, stream.str()) << b;
    }
  }
  for (double v : {0.0, -0.0, 1e-5, 123456.5, 1234565.0, 1234575.0, 999999.5, 9999995.0, 0.00012345,
                   0.000123455, 1e-4, 99999.95, 0.1, 1e300, -2.5e-7, 1e6, 999999.0}) {
    std::ostringstream stream;
    stream << v;
    std::string text;
    appendStreamNumber(text, v);
    EXPECT_EQ(text, stream.str());
  }
}

/// The fields of one CSV record, quotes undone.
std::vector<std::string> csvRecord(std::istream& in) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c; in.get(c);) {
    if (quoted && c == '"' && in.peek() == '"') {
      fields.back() += '"';
      in.get();
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      fields.emplace_back();
    } else if (!quoted && c == '\n') {
      return fields;
    } else {
      fields.back() += c;
    }
  }
  return fields.size() == 1 && fields[0].empty() ? std::vector<std::string>{} : fields;
}

TEST(DataWriters, JsonGivesTheCsvsSectorsAndInputIdsForEveryNode) {
  // A generated tree, sorted, cut at a depth, with groups and own parts, so
  // that its nodes are renumbered and some have no record in the input; the
  // larger one is written by several threads. Its ids need quoting in CSV
  // and escapes in JSON now and then.
  for (std::uint32_t nodes : {500u, 40000u}) {
    TreeData t = randomTree(nodes);
    for (std::uint32_t i = 0; i < nodes; ++i) {
      t.ids[i] = (i % 3 == 0 ? "\"q\", \\" : "n") + std::to_string(i + 1);
    }
    ShapeOptions options;
    options.order = ChildOrder::Size;
    options.maxDepth = 9;
    options.groupBelowDegrees = 0.01;
    options.branchValues = BranchValues::Remainder;
    ShapedTree shaped = shapeTree(t, options);
    ASSERT_NE(std::count(shaped.filler.begin(), shaped.filler.end(), 1), 0);
    std::size_t groups = 0;
    for (std::uint32_t k = 0; k < shaped.size(); ++k) {
      groups += shaped.source[k] == ShapedTree::NO_PARENT && !shaped.filler[k];
    }
    ASSERT_NE(groups, 0u);
    LaidOutTree out;
    std::string refusal, error;
    ASSERT_TRUE(runLayout(shaped, LayoutSettings{}, test::layoutPlugin(), out, refusal, error))
        << refusal << error;
    out.drawing.inputIds = shapedIds(std::vector<std::string>(t.ids), shaped);
    const Drawing& d = out.drawing;
    std::ostringstream csvText, jsonText;
    ASSERT_TRUE(writeCsv(d, csvText, error)) << error;
    ASSERT_TRUE(writeJson(d, jsonText, error)) << error;

    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    ASSERT_EQ(parser.parse(jsonText.str()).get(doc), simdjson::SUCCESS);
    simdjson::dom::array json = doc["nodes"].get_array();
    ASSERT_EQ(json.size(), d.names.size());
    std::istringstream csv(csvText.str());
    const std::vector<std::string> header = csvRecord(csv);
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(header[11], "input_id");
    EXPECT_EQ(header[12], "input_parent");
    auto inputId = [&](std::uint32_t k) {
      return k < shaped.size() && shaped.source[k] != ShapedTree::NO_PARENT
                 ? t.ids[shaped.source[k]]
                 : std::string();
    };
    std::uint32_t k = 0;
    for (simdjson::dom::element node : json) {
      const std::vector<std::string> row = csvRecord(csv);
      ASSERT_EQ(row.size(), 13u) << "node " << k;
      const char* keys[] = {"x0", "x1", "y0", "y1"};
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(node[keys[i]].get_double().value(), std::stod(row[5 + i]))
            << keys[i] << " of node " << k;
      }
      auto idField = [&](const char* key) {
        simdjson::dom::element value = node[key];
        return value.is_null() ? std::string() : std::string(value.get_string().value());
      };
      const std::string id = idField("inputId"), parentId = idField("inputParent");
      EXPECT_EQ(id, row[11]) << "node " << k;
      EXPECT_EQ(parentId, row[12]) << "node " << k;
      // The input's own ids: a group's or an own part's is none, its
      // parent's that of the node it lies in.
      EXPECT_EQ(id, inputId(k)) << "node " << k;
      EXPECT_EQ(parentId, d.parent[k] == Drawing::NO_PARENT ? "" : inputId(d.parent[k]))
          << "node " << k;
      ++k;
    }
    EXPECT_TRUE(csvRecord(csv).empty());
  }
}

/// Whether `text` holds a control byte other than tab, line feed and
/// carriage return.
bool holdsControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F;
  });
}

TEST(DataWriters, CsvAndTsvCarryNoControlBytesFromNames) {
  const std::string FFFD = "\xEF\xBF\xBD";
  // Each row: a child's name, then its CSV field and its TSV field.
  const struct {
    std::string name, csv, tsv;
  } cases[] = {
      {std::string("nul\0x", 5), "nul" + FFFD + "x", "nul" + FFFD + "x"},
      {"esc\x1B[0m", "esc" + FFFD + "[0m", "esc" + FFFD + "[0m"},
      {"del\x7F,", "\"del" + FFFD + ",\"", "del" + FFFD + ","},
      {"bell\x07\xFF", "bell" + FFFD + FFFD, "bell" + FFFD + FFFD},
      {"line\nbreak\x01", "\"line\nbreak" + FFFD + "\"", "line\\nbreak" + FFFD},
  };
  TreeData t;
  auto add = [&t](std::uint32_t parent, std::string name) {
    t.parent.push_back(parent);
    t.names.push_back(std::move(name));
    t.weights.push_back(1);
    t.lines.push_back(0);
    t.ids.push_back("");
  };
  add(TreeData::NO_PARENT, std::string("root\x1B", 5));
  for (const auto& c : cases) add(0, c.name);
  // Each child's id is its name, and mended as it is.
  t.ids = t.names;
  t.ids[0].clear();
  ShapedTree shaped = shapeTree(t, ShapeOptions{});
  LaidOutTree out;
  std::string refusal, error;
  ASSERT_TRUE(runLayout(shaped, LayoutSettings{}, test::layoutPlugin(), out, refusal, error))
      << refusal << error;
  out.drawing.inputIds = shapedIds(std::move(t.ids), shaped);
  const Drawing& d = out.drawing;
  std::ostringstream csv, tsv;
  ASSERT_TRUE(writeCsv(d, csv, error)) << error;
  ASSERT_TRUE(writeTsv(d, tsv, error)) << error;
  EXPECT_FALSE(holdsControlByte(csv.str()));
  EXPECT_FALSE(holdsControlByte(tsv.str()));
  for (std::uint32_t k = 1; k < d.names.size(); ++k) {
    const auto c = std::find_if(std::begin(cases), std::end(cases),
                                [&](const auto& c) { return c.name == d.names[k]; });
    ASSERT_NE(c, std::end(cases)) << "node " << k;
    const std::string id = std::to_string(k);
    EXPECT_NE(csv.str().find("\n" + id + ",0," + c->csv + ","), std::string::npos) << c->csv;
    EXPECT_NE(csv.str().find("," + c->csv + ",\n"), std::string::npos) << "id " << c->csv;
    EXPECT_NE(tsv.str().find("\n" + id + "\t" + c->tsv + "\t0\t"), std::string::npos) << c->tsv;
  }
}

}  // namespace
}  // namespace hv
