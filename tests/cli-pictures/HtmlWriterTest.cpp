/*
 * Checks the HTML page that writeSceneHtml makes from a six-node tree, judging it by its finished
 * text. Most tests get that text from page(), which builds the scene and writes it to a string.
 * They then search it with patterns and counts, or cut out its JSON block and parse it with
 * simdjson. Expected values come from the tree that was drawn, so a test that compares them keeps
 * the tree alive. The failure test calls the writer itself, because page() expects success.
 */
#include <gtest/gtest.h>
#include <simdjson.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SceneWriters.h"
#include "SectorFixture.h"

namespace hv {
namespace {

using testing_fixture::SmallTree;

// The scene and the writer each get the size separately, and the two have to agree. The 12 is the
// zoom up to which labels too small to read at first are still kept.
std::string page(const SmallTree& tree, PictureOptions options = PictureOptions()) {
  Scene scene = buildScene(tree.drawing, tree.geometry, options.size, 12);
  std::ostringstream out;
  std::string error;
  EXPECT_TRUE(writeSceneHtml(tree.drawing, scene, options, out, error)) << error;
  return out.str();
}

// The text between <script type="application/json" ...> and the next </script>.
std::string embeddedJson(const std::string& html) {
  // The opening tag has to match character for character, otherwise the result is empty. Stopping
  // at the next closing tag yields the whole block only because the data holds no raw "<", which
  // HostileNamesStayInertData checks.
  std::string open = "<script type=\"application/json\" id=\"tree-data\">";
  std::size_t from = html.find(open);
  if (from == std::string::npos) return "";
  from += open.size();
  std::size_t to = html.find("</script>", from);
  return html.substr(from, to - from);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HtmlWriterTest, DrawsOnePathPerSectorInItsColour) {
  SmallTree tree;
  std::string html = page(tree);
  std::regex sectorPath("<path data-n=\"(\\d+)\" fill=\"(#[0-9a-f]{6})\" d=\"M[^\"]*Z\"/>");
  std::vector<bool> seen(6, false);
  for (std::sregex_iterator it(html.begin(), html.end(), sectorPath), end; it != end; ++it) {
    unsigned n = std::stoul((*it)[1]);
    // Fatal, because n indexes seen and the tree's arrays below.
    ASSERT_LT(n, 6u);
    EXPECT_FALSE(seen[n]) << "two paths for node " << n;
    seen[n] = true;
    EXPECT_EQ((*it)[2], toHex(nodeColour(tree.drawing.branch[n], 3, tree.drawing.depth[n])));
  }
  // The loop catches doubles and wrong colours; only this comparison notices a node that has no
  // path at all.
  EXPECT_EQ(seen, std::vector<bool>(6, true));
  EXPECT_EQ(occurrences(html, "<textPath"), 6u);
}

TEST(HtmlWriterTest, AsksForNothingFromElsewhere) {
  std::string html = page(SmallTree());
  // The only address in the page is the SVG namespace, which is a name, not a request.
  std::regex address("(https?:|ftp:|//[a-z0-9.-]+\\.[a-z]{2,})", std::regex::icase);
  // Cut out before the search, since its "http:" would match the pattern.
  std::string withoutNamespace =
      std::regex_replace(html, std::regex("xmlns=\"http://www.w3.org/2000/svg\""), "");
  EXPECT_FALSE(std::regex_search(withoutNamespace, address));
  // These catch loads that carry no full address, such as a src= with a relative path.
  for (const char* request : {"src=", "@import", "url(", "<link", "fetch(", "XMLHttpRequest"}) {
    EXPECT_EQ(withoutNamespace.find(request), std::string::npos) << request;
  }
  // With this policy the browser itself blocks every kind of load that no other directive permits.
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
}

// Names that would end the data block, open a comment, break a JavaScript
// string or become markup if written as they are.
const std::vector<std::string> HOSTILE = {
    "</script><script>alert(1)</script>",
    "<!--<script>",
    "</SCRIPT >",
    "a\xE2\x80\xA8"
    "b\xE2\x80\xA9"
    "c",
    "\"quoted\" & 'single' \\ back",
    "<img src=x onerror=alert(1)>",
};

TEST(HtmlWriterTest, HostileNamesStayInertData) {
  SmallTree tree(
      std::vector<std::string>{"root", HOSTILE[0], HOSTILE[1], HOSTILE[2], HOSTILE[3], HOSTILE[4]});
  // Each per-node list gets one more entry, so that index 6 means the same node in all of them.
  tree.drawing.names.push_back(HOSTILE[5]);  // a node without geometry still has a name
  tree.drawing.parent.push_back(0);
  tree.drawing.depth.push_back(1);
  tree.drawing.weight.push_back(0);
  tree.drawing.branch.push_back(2);
  tree.geometry.emplace_back();
  std::string html = page(tree);

  std::string json = embeddedJson(html);
  // Without a raw "<" no name can close the script element or open a comment in it. The last two
  // are the UTF-8 forms of U+2028 and U+2029, which older JavaScript treats as line ends inside a
  // string.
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
    // The view points into the parser's own memory, so it is copied into a string for the
    // comparison.
    std::string_view text;
    ASSERT_EQ(name.get(text), simdjson::SUCCESS);
    EXPECT_EQ(std::string(text), tree.drawing.names[i]) << i;
    ++i;
  }
  // The loop compares only the names that are there; this count notices missing ones at the end.
  EXPECT_EQ(i, tree.drawing.names.size());
  // In the SVG the names are text, not markup.
  EXPECT_EQ(html.find("<img"), std::string::npos);
  // The closing tag right behind the escaped text shows that the label holds the name to its end.
  EXPECT_NE(html.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;</textPath>"),
            std::string::npos);
}

TEST(HtmlWriterTest, CarriesTheTreeForTheScript) {
  SmallTree tree;
  tree.drawing.weightsAreBytes = true;
  PictureOptions options;
  options.si = true;
  options.title = "A & B";
  std::string html = page(tree, options);
  EXPECT_NE(html.find("<title>A &amp; B</title>"), std::string::npos);
  simdjson::dom::parser parser;
  simdjson::dom::element data;
  ASSERT_EQ(parser.parse(embeddedJson(html)).get(data), simdjson::SUCCESS);
  // Each starts at a value the checks below reject, so a field that was never read cannot pass.
  bool bytes = false, si = false;
  std::int64_t root = -1;
  ASSERT_EQ(data["bytes"].get(bytes), simdjson::SUCCESS);
  ASSERT_EQ(data["si"].get(si), simdjson::SUCCESS);
  ASSERT_EQ(data["root"].get(root), simdjson::SUCCESS);
  EXPECT_TRUE(bytes);
  EXPECT_TRUE(si);
  EXPECT_EQ(root, 0);
  auto numbers = [&](const char* key) {
    std::vector<double> values;
    simdjson::dom::array array;
    EXPECT_EQ(data[key].get(array), simdjson::SUCCESS) << key;
    for (simdjson::dom::element e : array) {
      double v = 0;
      std::int64_t i = 0;
      // A value that cannot be read as a number stays 0 but is still added, which keeps positions
      // in step with node numbers.
      if (e.get(v) != simdjson::SUCCESS && e.get(i) == simdjson::SUCCESS)
        v = static_cast<double>(i);
      values.push_back(v);
    }
    return values;
  };
  // The root has no parent and appears as -1; nodes 1 to 3 hang below it, and 4 and 5 below node
  // 3.
  EXPECT_EQ(numbers("parent"), (std::vector<double>{-1, 0, 0, 0, 3, 3}));
  EXPECT_EQ(numbers("weight"), tree.drawing.weight);
  // Four corners per node; the root's box is the whole outer circle of ring 0.
  std::vector<double> box = numbers("box");
  // 6 nodes times 4 numbers; fatal, because box is indexed below.
  ASSERT_EQ(box.size(), 24u);
  // The options above keep their default size, so the comparison holds only while that default
  // draws like 1200.
  Scene scene = buildScene(tree.drawing, tree.geometry, 1200);
  EXPECT_NEAR(box[0], scene.frame.map(PathPoint{-20, 0}).x, 0.2);
  EXPECT_NEAR(box[3], scene.frame.map(PathPoint{0, -20}).y, 0.2);
}

TEST(HtmlWriterTest, ReportsFailures) {
  SmallTree tree;
  Scene scene = buildScene(tree.drawing, tree.geometry, 600);
  std::string error;
  std::ostringstream broken;
  // The stream is bad before the first byte, so the writer has to notice the failure from the
  // stream's state.
  broken.setstate(std::ios::badbit);
  PictureOptions options;
  options.size = 600;
  EXPECT_FALSE(writeSceneHtml(tree.drawing, scene, options, broken, error));
  EXPECT_FALSE(error.empty());
  // Cleared so that the message of the first failure cannot satisfy the second check.
  error.clear();
  std::ostringstream out;
  options.size = -1;
  EXPECT_FALSE(writeSceneHtml(tree.drawing, scene, options, out, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace hv
