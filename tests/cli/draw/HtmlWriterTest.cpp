#include <gtest/gtest.h>
#include <simdjson.h>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SectorFixture.h"
#include "draw/ChangeScale.h"
#include "draw/PictureWriters.h"
#include "draw/Sha256.h"
#include "rules/LayoutRules.h"
#include "rules/SectorConstants.h"
#include "text/TextEncoding.h"

namespace hv {
namespace {

using testing_fixture::SmallTree;

std::string page(const SmallTree& tree, const PictureOptions& options = PictureOptions()) {
  std::ostringstream out;
  std::string error;
  EXPECT_TRUE(writeHtml(tree.drawing, options, out, error)) << error;
  return out.str();
}

// The text between <script type="application/json" ...> and the next </script>.
std::string embeddedJson(const std::string& html) {
  std::string open = "<script type=\"application/json\" id=\"tree-data\">";
  std::size_t from = html.find(open);
  if (from == std::string::npos) return "";
  from += open.size();
  std::size_t to = html.find("</script>", from);
  return html.substr(from, to - from);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The bytes of a base64 text (standard alphabet, padded).
std::string fromBase64(const std::string& text) {
  static const std::string ALPHABET =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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
  return bytes;
}

// The page lays the tree out itself: it carries names, parents and weights,
// a dozen bytes a node before base64, and no outline at all.
TEST(HtmlWriterTest, CarriesTheTreeNotItsGeometry) {
  SmallTree tree;
  std::string small = page(tree);
  // Markup and data, without the script that draws.
  std::string markup = small.substr(0, small.find("<script>"));
  for (const char* drawn : {"<path", "<svg", "\"box\"", "<textPath"}) {
    EXPECT_EQ(markup.find(drawn), std::string::npos) << drawn;
  }
  EXPECT_EQ(occurrences(markup, "<canvas id=\"chart\""), 1u);

  // A wide tree of many nodes: what the page needs besides the names.
  Drawing wide;
  const std::uint32_t count = 60000;
  std::size_t nameBytes = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    wide.names.push_back("n" + std::to_string(k));
    nameBytes += wide.names.back().size() + 3;  // quotes and comma
    wide.parent.push_back(k == 0 ? Drawing::NO_PARENT : (k - 1) / 8);
    wide.weight.push_back(1.0 + k % 7);
  }
  std::string big = page(SmallTree());
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(writeHtml(wide, PictureOptions(), out, error)) << error;
  double perNode = static_cast<double>(out.str().size() - big.size() - nameBytes) / count;
  EXPECT_LE(perNode, 40.0);
  EXPECT_GE(perNode, 12.0);  // parent and weight are there
}

TEST(HtmlWriterTest, AsksForNothingFromElsewhere) {
  std::string html = page(SmallTree());
  // The only addresses in the page are the SVG and XLink namespaces (of the
  // view it saves), which are names, not requests.
  std::regex address("(https?:|ftp:|//[a-z0-9.-]+\\.[a-z]{2,})", std::regex::icase);
  std::string withoutNamespace = std::regex_replace(
      html, std::regex("xmlns(:xlink)?=\"http://www.w3.org/(2000/svg|1999/xlink)\""), "");
  EXPECT_FALSE(std::regex_search(withoutNamespace, address));
  for (const char* request : {"src=", "@import", "url(", "<link", "fetch(", "XMLHttpRequest"}) {
    EXPECT_EQ(withoutNamespace.find(request), std::string::npos) << request;
  }
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(html.find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(html.find("unsafe-eval"), std::string::npos);
}

// The policy lets exactly the page's own script and style run, named by
// their digests: a page whose script changed without its digest would be
// dead in every browser.
TEST(HtmlWriterTest, PolicyNamesTheInlineScriptAndStyle) {
  std::string html = page(SmallTree());
  auto between = [&](const std::string& open, const std::string& close) {
    std::size_t from = html.find(open);
    EXPECT_NE(from, std::string::npos) << open;
    from += open.size();
    return html.substr(from, html.find(close, from) - from);
  };
  const std::string script = between("<script>", "</script>");
  const std::string style = between("<style>", "</style>");
  EXPECT_GT(script.size(), 1000u);
  const std::string policy = between("Content-Security-Policy\" content=\"", "\"");
  EXPECT_NE(policy.find("script-src 'sha256-" + sha256Base64(script) + "'"), std::string::npos)
      << policy;
  EXPECT_NE(policy.find("style-src 'sha256-" + sha256Base64(style) + "'"), std::string::npos)
      << policy;
}

// Names that would end the data block, open a comment, break a JavaScript
// string or become markup if written as they are.
const std::vector<std::string> HOSTILE = {
    "</script><script>alert(1)</script>",
    "<!--<script>",
    "</SCRIPT >",
    "a\u2028b\u2029c",  // line and paragraph separators end a JavaScript string
    "\"quoted\" & 'single' \\ back",
    "<img src=x onerror=alert(1)>",
};

TEST(HtmlWriterTest, HostileNamesStayInertData) {
  SmallTree tree(
      std::vector<std::string>{"root", HOSTILE[0], HOSTILE[1], HOSTILE[2], HOSTILE[3], HOSTILE[4]});
  tree.drawing.names.push_back(HOSTILE[5]);  // a node without geometry still has a name
  tree.drawing.parent.push_back(0);
  tree.drawing.depth.push_back(1);
  tree.drawing.weight.push_back(0);
  tree.drawing.branch.push_back(2);
  std::string html = page(tree);

  std::string json = embeddedJson(html);
  for (const char* never : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    EXPECT_EQ(json.find(never), std::string::npos) << never;
  }
  // Exactly the page's own two scripts, and the names come back intact.
  EXPECT_EQ(occurrences(html, "<script"), 2u);
  EXPECT_EQ(occurrences(html, "</script>"), 2u);
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  ASSERT_EQ(parser.parse(json).get(data), simdjson::SUCCESS) << json;
  simdjson::dom::array names;
  ASSERT_EQ(data["names"].get(names), simdjson::SUCCESS);
  std::size_t i = 0;
  for (simdjson::dom::element name : names) {
    std::string_view text;
    ASSERT_EQ(name.get(text), simdjson::SUCCESS);
    EXPECT_EQ(std::string(text), tree.drawing.names[i]) << i;
    ++i;
  }
  EXPECT_EQ(i, tree.drawing.names.size());
  // Outside the data block no name appears at all: the script draws them as text.
  EXPECT_EQ(html.find("<img"), std::string::npos);
  std::string rest = html;
  rest.erase(rest.find(json), json.size());
  for (const std::string& name : HOSTILE) EXPECT_EQ(rest.find(name), std::string::npos) << name;
}

// Names are looked at eight bytes at a time and their last few bytes
// together: a byte to escape is found at every place of a name of every
// length, and a name without one comes back as it is.
TEST(HtmlWriterTest, EveryByteOfANameIsLookedAt) {
  const std::string escaped[] = {"\"", "\\", "<", ">", "&", "\x1f", "\x7f", "\xc3\xa9"};
  std::vector<std::string> names;
  for (std::size_t length = 1; length <= 20; ++length) {
    names.push_back(std::string(length, 'a'));
    for (std::size_t at = 0; at < length; ++at)
      for (const std::string& byte : escaped)
        names.push_back(std::string(at, 'b') + byte + std::string(length - at - 1, 'c'));
  }
  SmallTree tree;
  for (const std::string& name : names) {
    tree.drawing.names.push_back(name);
    tree.drawing.parent.push_back(0);
    tree.drawing.depth.push_back(1);
    tree.drawing.weight.push_back(0);
    tree.drawing.branch.push_back(0);
  }
  const std::string json = embeddedJson(page(tree));
  for (const char* never : {"<", ">", "&", "\x1f"}) EXPECT_EQ(json.find(never), std::string::npos);
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  ASSERT_EQ(parser.parse(json).get(data), simdjson::SUCCESS);
  simdjson::dom::array list;
  ASSERT_EQ(data["names"].get(list), simdjson::SUCCESS);
  std::vector<std::string> back;
  for (simdjson::dom::element name : list) back.emplace_back(std::string_view(name));
  ASSERT_EQ(back.size(), tree.drawing.names.size());
  // Control bytes are no text: the page shows the names without them.
  for (std::size_t i = 6; i < back.size(); ++i)
    EXPECT_EQ(back[i], toDisplayText(tree.drawing.names[i])) << i;
}

TEST(HtmlWriterTest, CarriesTheTreeForTheScript) {
  SmallTree tree;
  tree.drawing.weightsAreBytes = true;
  PictureOptions options;
  options.si = true;
  // The page is headed by the root's name, not the input's, unless a title is asked for.
  options.title = "input.csv";
  std::string unnamed = page(tree, options);
  EXPECT_NE(unnamed.find("<title>root</title>"), std::string::npos);
  EXPECT_NE(unnamed.find("<h1>root</h1>"), std::string::npos);
  options.look.title = "A & B";
  std::string html = page(tree, options);
  EXPECT_NE(html.find("<title>A &amp; B</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>A &amp; B</h1>"), std::string::npos);
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  ASSERT_EQ(parser.parse(embeddedJson(html)).get(data), simdjson::SUCCESS);
  bool bytes = false, si = false;
  std::int64_t root = -1;
  ASSERT_EQ(data["bytes"].get(bytes), simdjson::SUCCESS);
  ASSERT_EQ(data["si"].get(si), simdjson::SUCCESS);
  ASSERT_EQ(data["root"].get(root), simdjson::SUCCESS);
  EXPECT_TRUE(bytes);
  EXPECT_TRUE(si);
  EXPECT_EQ(root, 0);
  // Parents and weights: little-endian 32-bit integers and doubles in base64.
  auto typed = [&](const char* key, std::size_t width) {
    std::string_view text;
    EXPECT_EQ(data[key].get(text), simdjson::SUCCESS) << key;
    std::string bytes = fromBase64(std::string(text));
    EXPECT_EQ(bytes.size(), width * tree.drawing.parent.size()) << key;
    return bytes;
  };
  std::string parents = typed("parent", 4);
  std::string weights = typed("weight", 8);
  std::vector<double> parent, weight;
  for (std::size_t i = 0; i + 4 <= parents.size(); i += 4) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(parents[i + b]);
    parent.push_back(static_cast<double>(static_cast<std::int32_t>(v)));
  }
  for (std::size_t i = 0; i + 8 <= weights.size(); i += 8) {
    std::uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(weights[i + b]);
    double w = 0;
    std::memcpy(&w, &v, sizeof w);
    weight.push_back(w);
  }
  EXPECT_EQ(parent, (std::vector<double>{-1, 0, 0, 0, 3, 3}));
  EXPECT_EQ(weight, tree.drawing.weight);

  // Each branch's hue as the pictures pick it.
  tree.drawing.branchHue = {2, 0, 1};
  simdjson::dom::element hued;
  const std::string huedPage = page(tree, options);
  ASSERT_EQ(parser.parse(embeddedJson(huedPage)).get(hued), simdjson::SUCCESS);
  std::vector<std::int64_t> hues;
  simdjson::dom::array list;
  ASSERT_EQ(hued["hue"].get(list), simdjson::SUCCESS);
  for (simdjson::dom::element e : list) hues.push_back(std::int64_t(e));
  EXPECT_EQ(hues, (std::vector<std::int64_t>{2, 0, 1}));
}

// The page lays a subtree out with the rings of the run: equal area or
// equal width, the first ring's width and the gap, exactly.
TEST(HtmlWriterTest, CarriesTheRingSettingsOfTheRun) {
  struct Case {
    bool equalSurface;
    double ringWidth, ringGap;
  };
  for (const Case& c : {Case{true, 10, 1}, Case{false, 7.25, 0.1}, Case{false, 1e-3, 0}}) {
    SmallTree tree;
    tree.drawing.equalSurface = c.equalSurface;
    tree.drawing.ringWidth = c.ringWidth;
    tree.drawing.ringGap = c.ringGap;
    simdjson::dom::parser parser;
    simdjson::dom::element data;
    std::string html = page(tree);
    ASSERT_EQ(parser.parse(embeddedJson(html)).get(data), simdjson::SUCCESS);
    bool equal = !c.equalSurface;
    double width = 0, gap = -1;
    ASSERT_EQ(data["equalSurface"].get(equal), simdjson::SUCCESS);
    ASSERT_EQ(data["ringWidth"].get(width), simdjson::SUCCESS);
    EXPECT_EQ(data["ringGap"].get(gap), simdjson::SUCCESS);
    if (gap < 0) {  // a whole number reads as an integer
      std::int64_t whole = -1;
      ASSERT_EQ(data["ringGap"].get(whole), simdjson::SUCCESS);
      gap = static_cast<double>(whole);
    }
    EXPECT_EQ(equal, c.equalSurface);
    EXPECT_EQ(width, c.ringWidth);
    EXPECT_EQ(gap, c.ringGap);
  }
}

// The page takes the layout's rules and its rings from the command rather
// than working them out again: the constants as the plugin has them, and a
// ring for every depth the page can show, the members of a group too, each
// starting a gap beyond the last, of the first ring's width or area.
TEST(HtmlWriterTest, CarriesTheLayoutsRulesAndRings) {
  struct Case {
    bool equalSurface;
    double ringWidth, ringGap;
    bool folded;  // a group of two members, one with a child: two rings deeper
    std::size_t rings;
  };
  const Case cases[] = {{true, 10, 1, false, 3},
                        {false, 7.25, 0.1, false, 3},
                        {true, 6, 2.5, true, 5},
                        {false, 1e-3, 0, true, 5}};
  for (const Case& c : cases) {
    SmallTree tree;
    tree.drawing.equalSurface = c.equalSurface;
    tree.drawing.ringWidth = c.ringWidth;
    tree.drawing.ringGap = c.ringGap;
    if (c.folded) {  // below delta (4), itself two rings out
      tree.drawing.folded.names = {"m1", "m1a", "m2"};
      tree.drawing.folded.parent = {4, 6, 4};
      tree.drawing.folded.weight = {0.75, 0.75, 0.25};
    }
    simdjson::dom::parser parser;
    simdjson::dom::element data;
    const std::string html = page(tree);
    ASSERT_EQ(parser.parse(embeddedJson(html)).get(data), simdjson::SUCCESS);
    auto numbers = [&](const char* key) {
      std::vector<double> values;
      simdjson::dom::array list;
      EXPECT_EQ(data[key].get(list), simdjson::SUCCESS) << key;
      for (simdjson::dom::element e : list) {
        double v = 0;
        std::int64_t whole = 0;
        if (e.get(v) != simdjson::SUCCESS && e.get(whole) == simdjson::SUCCESS) v = double(whole);
        values.push_back(v);
      }
      return values;
    };
    const std::vector<double> start = numbers("ringStart"), width = numbers("ringIncr");
    ASSERT_EQ(start.size(), c.rings);
    ASSERT_EQ(width.size(), c.rings);
    EXPECT_EQ(start[0], halvane::FIRST_RING_RADIUS);
    EXPECT_EQ(width[0], c.ringWidth);
    for (std::size_t d = 1; d < c.rings; ++d) {
      EXPECT_EQ(start[d], start[d - 1] + width[d - 1] + c.ringGap) << d;
      if (!c.equalSurface) {
        EXPECT_EQ(width[d], c.ringWidth) << d;
      } else {
        const double area = (start[d] + width[d]) * (start[d] + width[d]) - start[d] * start[d];
        const double first = (start[0] + width[0]) * (start[0] + width[0]) - start[0] * start[0];
        EXPECT_NEAR(area, first, 1e-9 * first) << d;
      }
    }
    simdjson::dom::element rules;
    ASSERT_EQ(data["rules"].get(rules), simdjson::SUCCESS);
    auto rule = [&](const char* key) {
      double v = -1;
      std::int64_t whole = -1;
      if (rules[key].get(v) != simdjson::SUCCESS && rules[key].get(whole) == simdjson::SUCCESS) {
        v = double(whole);
      }
      return v;
    };
    EXPECT_EQ(rule("minLeafWeight"), halvane::MIN_LEAF_WEIGHT);
    EXPECT_EQ(rule("slices"), halvane::SLICES);
    EXPECT_EQ(rule("arcLabelPoints"), halvane::ARC_LABEL_POINTS);
    EXPECT_EQ(rule("wideSector"), halvane::WIDE_SECTOR);
    EXPECT_EQ(rule("labelHalfSpan"), halvane::LABEL_HALF_SPAN);
    EXPECT_EQ(rule("wideLabelStep"), halvane::WIDE_LABEL_STEP);
    EXPECT_EQ(rule("shortLabelRatio"), halvane::SHORT_LABEL_RATIO);
    EXPECT_EQ(rule("radialLabelRatio"), halvane::RADIAL_LABEL_RATIO);
    EXPECT_EQ(rule("narrowLabelRatio"), halvane::NARROW_LABEL_RATIO);
    simdjson::dom::array turn;
    ASSERT_EQ(rules["fullTurn"].get(turn), simdjson::SUCCESS);
    EXPECT_EQ(double(turn.at(0)), halvane::FULL_TURN_START);
    EXPECT_EQ(double(turn.at(1)), halvane::FULL_TURN_END);
  }
}

// The page lists the nodes depth first in the layout's order, which is the
// graph's numbering, with what a group stands for right after the group,
// and says which host node each one is.
TEST(HtmlWriterTest, ListsTheNodesDepthFirstInTheLayoutsOrder) {
  SmallTree tree;
  Drawing& d = tree.drawing;
  // The layout took the root's children as gamma (3), alpha (1), beta (2).
  for (unsigned graphId : {0u, 4u, 5u, 1u, 2u, 3u}) d.graphNodes.push_back(vlm::node(graphId));
  // alpha is a group: two members, the first with a child of its own.
  d.folded.names = {"m1", "m1a", "m2"};
  d.folded.parent = {1, 6, 1};
  d.folded.weight = {0.75, 0.75, 0.25};
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  const std::string html = page(tree);
  ASSERT_EQ(parser.parse(embeddedJson(html)).get(data), simdjson::SUCCESS);
  auto integers = [&](const char* key) {
    std::string_view text;
    EXPECT_EQ(data[key].get(text), simdjson::SUCCESS) << key;
    std::string bytes = fromBase64(std::string(text));
    std::vector<int> values;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      std::uint32_t v = 0;
      for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes[i + b]);
      values.push_back(static_cast<std::int32_t>(v));
    }
    return values;
  };
  EXPECT_EQ(integers("id"), (std::vector<int>{0, 3, 4, 5, 1, 6, 7, 8, 2}));
  EXPECT_EQ(integers("parent"), (std::vector<int>{-1, 0, 1, 1, 0, 4, 5, 4, 0}));
  std::vector<std::string> names;
  simdjson::dom::array list;
  ASSERT_EQ(data["names"].get(list), simdjson::SUCCESS);
  for (simdjson::dom::element e : list) names.emplace_back(std::string_view(e));
  EXPECT_EQ(names, (std::vector<std::string>{"root", "gamma", "delta", "epsilon", "alpha", "m1",
                                             "m1a", "m2", "beta"}));
  std::int64_t folded = 0;
  ASSERT_EQ(data["folded"].get(folded), simdjson::SUCCESS);
  EXPECT_EQ(folded, 6);

  // Numbers that do not fit are refused, and nothing is written.
  struct Fault {
    const char* what;
    std::vector<unsigned> graphIds;
    std::vector<std::uint32_t> foldedParents;
  };
  for (const Fault& f : {Fault{"two nodes with one graph number", {0, 4, 4, 1, 2, 3}, {1, 6, 1}},
                         Fault{"the root not first", {1, 0, 5, 4, 2, 3}, {1, 6, 1}},
                         Fault{"a folded node before its parent", {0, 4, 5, 1, 2, 3}, {1, 7, 1}}}) {
    SmallTree bad;
    for (unsigned graphId : f.graphIds) bad.drawing.graphNodes.push_back(vlm::node(graphId));
    bad.drawing.folded = d.folded;
    bad.drawing.folded.parent = f.foldedParents;
    std::ostringstream out;
    std::string error;
    EXPECT_FALSE(writeHtml(bad.drawing, PictureOptions(), out, error)) << f.what;
    EXPECT_FALSE(error.empty()) << f.what;
    EXPECT_TRUE(out.str().empty()) << f.what;
  }
}

// The little-endian values of type T in the base64 text under `key`.
template <typename T>
std::vector<T> typedField(simdjson::dom::element data, const char* key) {
  std::string_view text;
  EXPECT_EQ(data[key].get(text), simdjson::SUCCESS) << key;
  const std::string bytes = fromBase64(std::string(text));
  std::vector<T> values;
  for (std::size_t i = 0; i + sizeof(T) <= bytes.size(); i += sizeof(T)) {
    std::uint64_t v = 0;
    for (int b = static_cast<int>(sizeof(T)) - 1; b >= 0; --b)
      v = (v << 8) | static_cast<unsigned char>(bytes[i + b]);
    T value;
    if constexpr (sizeof(T) == 8) {
      std::memcpy(&value, &v, sizeof value);
    } else {
      const auto narrow = static_cast<std::uint32_t>(v);
      std::memcpy(&value, &narrow, sizeof value);
    }
    values.push_back(value);
  }
  return values;
}

// A comparison gives the page each node's old weight and items, in the
// page's order, and, when the change colours the sectors, the pictures'
// scale of change: from its numbers the page gets every colour the
// pictures give. Without a comparison the page carries none of it.
TEST(HtmlWriterTest, CarriesTheComparisonAndTheItems) {
  SmallTree plain;
  const std::string plainPage = page(plain);
  for (const char* key : {"\"oldWeight\"", "\"items\"", "\"changeScale\"", "\"colorBy\""})
    EXPECT_EQ(plainPage.find(key), std::string::npos) << key;

  SmallTree tree;
  Drawing& d = tree.drawing;
  d.oldWeight = {4, 0, 3, 1, 0, 1};
  d.items = {5, 1, 1, 3, 1, 2};
  // alpha is a group of two members, the first with a child: their old
  // weights and items are not known.
  d.folded.names = {"m1", "m1a", "m2"};
  d.folded.parent = {1, 6, 1};
  d.folded.weight = {0.75, 0.75, 0.25};
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  const std::string html = page(tree);
  ASSERT_EQ(parser.parse(embeddedJson(html)).get(data), simdjson::SUCCESS);
  // The page's order: root, alpha, m1, m1a, m2, beta, gamma, delta, epsilon.
  const std::vector<double> old = typedField<double>(data, "oldWeight");
  ASSERT_EQ(old.size(), 9u);
  const std::vector<double> known = {old[0], old[1], old[5], old[6], old[7], old[8]};
  EXPECT_EQ(known, (std::vector<double>{4, 0, 3, 1, 0, 1}));
  for (std::size_t i : {2, 3, 4}) EXPECT_TRUE(std::isnan(old[i])) << i;
  EXPECT_EQ(typedField<std::int32_t>(data, "items"),
            (std::vector<std::int32_t>{5, 1, -1, -1, -1, 1, 3, 1, 2}));
  std::string_view colorBy;
  ASSERT_EQ(data["colorBy"].get(colorBy), simdjson::SUCCESS);
  EXPECT_EQ(colorBy, "change");

  // The legend's rows, each in the colour the pictures give it, from the
  // page's numbers by the page's rule.
  simdjson::dom::element scale;
  ASSERT_EQ(data["changeScale"].get(scale), simdjson::SUCCESS);
  simdjson::dom::array rows;
  ASSERT_EQ(scale["legend"].get(rows), simdjson::SUCCESS);
  std::size_t row = 0;
  for (simdjson::dom::element r : rows) {
    ASSERT_LT(row, std::size(CHANGE_ROWS));
    const ChangeRow& expected = CHANGE_ROWS[row++];
    const double now = double(r.at(1)), was = double(r.at(2));
    EXPECT_EQ(std::string_view(r.at(0)), expected.text);
    const char* change = changeOf(now, was) == Change::New      ? "new"
                         : changeOf(now, was) == Change::Gone   ? "gone"
                         : changeOf(now, was) == Change::Grew   ? "grew"
                         : changeOf(now, was) == Change::Shrank ? "shrank"
                                                                : "same";
    simdjson::dom::array tone;
    ASSERT_EQ(scale[change].get(tone), simdjson::SUCCESS);
    const double deepen = double(tone.at(3));
    const double share = std::fabs(now - was) / std::max(now, was);
    const Rgb colour = hslToRgb(double(tone.at(0)), double(tone.at(1)),
                                double(tone.at(2)) - (deepen > 0 ? deepen * share : 0));
    EXPECT_EQ(toHex(colour), toHex(changeColour(now, was))) << expected.text;
  }
  EXPECT_EQ(row, std::size(CHANGE_ROWS));

  // Depth colours a comparison when asked: the old weights stay, for the
  // tooltips, without the scale.
  PictureOptions byDepth;
  byDepth.look.colours = ColourScheme::Depth;
  const std::string depthPage = page(tree, byDepth);
  EXPECT_NE(depthPage.find("\"oldWeight\":"), std::string::npos);
  EXPECT_EQ(depthPage.find("\"changeScale\""), std::string::npos);
  EXPECT_NE(depthPage.find("\"colorBy\":\"depth\""), std::string::npos);
}

TEST(HtmlWriterTest, ReportsFailures) {
  SmallTree tree;
  std::string error;
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  PictureOptions options;
  options.size = 600;
  EXPECT_FALSE(writeHtml(tree.drawing, options, broken, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  std::ostringstream out;
  options.size = -1;
  EXPECT_FALSE(writeHtml(tree.drawing, options, out, error));
  EXPECT_FALSE(error.empty());
  // A drawing whose per-node lists disagree, or whose root is not a node.
  options.size = 600;
  for (int fault = 0; fault < 2; ++fault) {
    SmallTree bad;
    if (fault == 0) bad.drawing.weight.pop_back();
    if (fault == 1) bad.drawing.root = 6;
    error.clear();
    std::ostringstream page;
    EXPECT_FALSE(writeHtml(bad.drawing, options, page, error)) << fault;
    EXPECT_FALSE(error.empty()) << fault;
  }
}

// The lists by node of a large tree are made on several threads: the page
// is the same byte for byte on one core, and each node's parent and the
// rings down to the deepest node are the tree's.
TEST(HtmlWriterTest, ALargeTreeIsWrittenAlikeOnOneCoreAndOnAll) {
  constexpr std::uint32_t COUNT = 1 << 18, FOLDED = 5000, CHAIN = 40;
  Drawing drawing;
  std::mt19937 random(11);
  std::vector<std::string> parentName;  // by name's node: its parent's name
  std::vector<std::size_t> depth;
  for (std::uint32_t k = 0; k < COUNT; ++k) {
    const std::uint32_t p = k == 0 ? Drawing::NO_PARENT : k <= CHAIN ? k - 1 : random() % k;
    drawing.parent.push_back(p);
    drawing.names.push_back("n" + std::to_string(k));
    drawing.weight.push_back(1 + k % 7);
    parentName.push_back(k == 0 ? "" : drawing.names[p]);
    depth.push_back(k == 0 ? 0 : depth[p] + 1);
  }
  for (std::uint32_t j = 0; j < FOLDED; ++j) {
    const std::uint32_t p = random() % (COUNT + j);
    drawing.folded.parent.push_back(p);
    drawing.folded.names.push_back("f" + std::to_string(j));
    drawing.folded.weight.push_back(0.5);
    parentName.push_back(p < COUNT ? drawing.names[p] : drawing.folded.names[p - COUNT]);
    depth.push_back(depth[p] + 1);
  }
  drawing.root = 0;
  auto write = [&] {
    std::ostringstream out;
    std::string error;
    EXPECT_TRUE(writeHtml(drawing, PictureOptions(), out, error)) << error;
    return out.str();
  };
  const std::string onAll = write();
  cpu_set_t all, one;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
  const std::string onOne = write();
  ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
  EXPECT_TRUE(onAll == onOne) << "the pages differ";

  simdjson::dom::parser parser;
  simdjson::dom::element data;
  ASSERT_EQ(parser.parse(embeddedJson(onAll)).get(data), simdjson::SUCCESS);
  std::vector<std::string> names;
  simdjson::dom::array list;
  ASSERT_EQ(data["names"].get(list), simdjson::SUCCESS);
  for (simdjson::dom::element name : list) names.emplace_back(std::string_view(name));
  ASSERT_EQ(names.size(), COUNT + FOLDED);
  std::string_view text;
  ASSERT_EQ(data["parent"].get(text), simdjson::SUCCESS);
  const std::string bytes = fromBase64(std::string(text));
  ASSERT_EQ(bytes.size(), names.size() * 4);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::int32_t p = 0;
    std::memcpy(&p, bytes.data() + 4 * i, 4);
    const std::size_t node = names[i][0] == 'n' ? std::stoul(names[i].substr(1))
                                                : COUNT + std::stoul(names[i].substr(1));
    ASSERT_EQ(p < 0 ? std::string() : names.at(static_cast<std::size_t>(p)), parentName[node])
        << names[i];
  }
  ASSERT_EQ(data["ringStart"].get(list), simdjson::SUCCESS);
  EXPECT_EQ(list.size(), *std::max_element(depth.begin(), depth.end()) + 1);
}

// Runs `write` with this process on one of its cores, then on all again.
template <typename Write>
auto onOneCore(Write write) {
  cpu_set_t all, one;
  EXPECT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  EXPECT_EQ(0, sched_setaffinity(0, sizeof one, &one));
  auto result = write();
  EXPECT_EQ(0, sched_setaffinity(0, sizeof all, &all));
  return result;
}

// A drawing of the tree that `parent` gives (ids in any order, each parent
// before its children), node k named "n<k>".
Drawing drawingOfParents(const std::vector<std::uint32_t>& parent) {
  Drawing drawing;
  drawing.parent = parent;
  drawing.root = 0;
  for (std::uint32_t k = 0; k < parent.size(); ++k) {
    drawing.names.push_back("n" + std::to_string(k));
    drawing.weight.push_back(1 + k % 3);
  }
  return drawing;
}

struct Written {
  bool good;
  std::string page, error;
};

Written written(const Drawing& drawing) {
  std::ostringstream out;
  Written w{false, "", ""};
  w.good = writeHtml(drawing, PictureOptions(), out, w.error);
  w.page = out.str();
  return w;
}

// The deepest node sets the rings the page carries. It is looked for in
// parts of the nodes on several threads, whose walks meet wherever the
// shape of the tree puts the ends of the parts: on one core and on all the
// page is the same, and has a ring for each level of the tree.
TEST(PageOnThreads, TheDeepestNodeIsFoundWhereverThePartsEnd) {
  constexpr std::uint32_t COUNT = 400000;
  std::mt19937 random(5);
  struct Shape {
    const char* name;
    std::function<std::uint32_t(std::uint32_t)> parentOf;  // of node k > 0
  };
  const Shape shapes[] = {
      {"a chain", [](std::uint32_t k) { return k - 1; }},
      {"a star", [](std::uint32_t) { return 0u; }},
      {"a comb", [](std::uint32_t k) { return k < 3        ? 0
                                              : k % 2 == 1 ? k - 1
                                                           : k - 2; }},
      {"a deep chain across a third of a star",
       [](std::uint32_t k) { return k > COUNT / 3 - 500 && k <= COUNT / 3 + 500 ? k - 1 : 0; }},
      {"chains hung from the root", [](std::uint32_t k) { return k % 3001 == 1 ? 0 : k - 1; }},
      {"a deep random tree",
       [&random](std::uint32_t k) { return k - 1 - random() % std::min(k, 8u); }},
  };
  for (const Shape& shape : shapes) {
    std::vector<std::uint32_t> parent{Drawing::NO_PARENT};
    std::vector<std::size_t> depth{0};
    for (std::uint32_t k = 1; k < COUNT; ++k) {
      parent.push_back(shape.parentOf(k));
      depth.push_back(depth[parent.back()] + 1);
    }
    const Drawing drawing = drawingOfParents(parent);
    const Written onAll = written(drawing);
    const Written onOne = onOneCore([&] { return written(drawing); });
    ASSERT_TRUE(onAll.good) << shape.name << ": " << onAll.error;
    EXPECT_TRUE(onAll.page == onOne.page) << shape.name << ": the pages differ";
    simdjson::dom::parser parser;
    simdjson::dom::element data;
    ASSERT_EQ(parser.parse(embeddedJson(onAll.page)).get(data), simdjson::SUCCESS) << shape.name;
    simdjson::dom::array rings;
    ASSERT_EQ(data["ringStart"].get(rings), simdjson::SUCCESS) << shape.name;
    EXPECT_EQ(rings.size(), *std::max_element(depth.begin(), depth.end()) + 1) << shape.name;
  }
}

// A large drawing whose graph numbers its nodes: the page follows the
// graph's numbers, looked up on several threads, and refuses numbers that
// do not fit, as on one core.
TEST(PageOnThreads, TheGraphsNumbersOfALargeTreeAreTakenOrRefusedAlike) {
  constexpr std::uint32_t COUNT = 400000;
  std::mt19937 random(17);
  std::vector<std::uint32_t> parent{Drawing::NO_PARENT};
  for (std::uint32_t k = 1; k < COUNT; ++k) parent.push_back(random() % k);
  Drawing drawing = drawingOfParents(parent);
  // The graph numbers the nodes depth first, the children of a node last
  // id first.
  std::vector<std::vector<std::uint32_t>> children(COUNT);
  for (std::uint32_t k = 1; k < COUNT; ++k) children[parent[k]].push_back(k);
  drawing.graphNodes.resize(COUNT);
  std::vector<std::uint32_t> stack{0}, byNumber;
  while (!stack.empty()) {
    const std::uint32_t k = stack.back();
    stack.pop_back();
    drawing.graphNodes[k] = vlm::node(static_cast<unsigned>(byNumber.size()));
    byNumber.push_back(k);
    stack.insert(stack.end(), children[k].begin(), children[k].end());
  }
  const Written onAll = written(drawing);
  ASSERT_TRUE(onAll.good) << onAll.error;
  EXPECT_TRUE(onAll.page == onOneCore([&] { return written(drawing).page; })) << "the pages differ";
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  ASSERT_EQ(parser.parse(embeddedJson(onAll.page)).get(data), simdjson::SUCCESS);
  simdjson::dom::array names;
  ASSERT_EQ(data["names"].get(names), simdjson::SUCCESS);
  std::size_t at = 0;
  for (simdjson::dom::element name : names) {
    ASSERT_EQ(std::string_view(name), drawing.names[byNumber[at]]) << "number " << at;
    ++at;
  }
  EXPECT_EQ(at, std::size_t(COUNT));

  struct Fault {
    const char* what;
    std::function<void(std::vector<vlm::node>&)> make;
  };
  const Fault faults[] = {
      {"two nodes with one number", [](std::vector<vlm::node>& g) { g[COUNT - 7] = g[3]; }},
      {"a number beyond the nodes", [](std::vector<vlm::node>& g) { g[COUNT / 2].id = COUNT; }},
      {"too few numbers", [](std::vector<vlm::node>& g) { g.pop_back(); }},
  };
  for (const Fault& fault : faults) {
    Drawing bad = drawing;
    fault.make(bad.graphNodes);
    const Written all = written(bad), one = onOneCore([&] { return written(bad); });
    EXPECT_FALSE(all.good) << fault.what;
    EXPECT_FALSE(all.error.empty()) << fault.what;
    EXPECT_EQ(all.error, one.error) << fault.what;
    EXPECT_TRUE(all.page.empty() && one.page.empty()) << fault.what;
  }
}

}  // namespace
}  // namespace hv
