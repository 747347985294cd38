// A path list gives the same tree whatever the order of its lines: du's
// (each folder after its contents), find's (before), lines that jump between
// distant branches, and shuffled ones. Only the order of the nodes follows
// the lines: a node comes where its path is first mentioned. Nor do the bytes
// a line shares with the line before decide anything: "r/a/bc" is no part of
// "r/a/b", and "r//a/" is "r/a".

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "read/Readers.h"

namespace {

using hv::InputFormat;
using hv::ReadOptions;
using hv::TreeData;

struct Line {
  std::uint64_t size;
  std::string path;
};

/// The tree the lines describe, grown the plain way: a map from each path
/// to its node, nodes made in the order of first mention.
TreeData expectedTree(const std::vector<Line>& lines) {
  TreeData tree;
  std::map<std::string, std::uint32_t> node;
  std::uint32_t number = 0;
  for (const Line& line : lines) {
    ++number;
    std::uint32_t parent = TreeData::NO_PARENT;
    std::string prefix;
    std::size_t start = 0;
    while (start < line.path.size()) {
      std::size_t end = line.path.find('/', start);
      if (end == std::string::npos) end = line.path.size();
      if (end == start) {  // "a//b" is "a/b"
        ++start;
        continue;
      }
      const std::string name = line.path.substr(start, end - start);
      prefix += "/" + name;
      auto found = node.find(prefix);
      if (found == node.end()) {
        found = node.emplace(prefix, static_cast<std::uint32_t>(tree.size())).first;
        tree.parent.push_back(parent);
        tree.names.push_back(name);
        tree.weights.push_back(std::nan(""));
        tree.lines.push_back(number);
      }
      parent = found->second;
      start = end + 1;
    }
    double& weight = tree.weights[parent];
    weight = std::isnan(weight) ? double(line.size) : weight + double(line.size);
    tree.lines[parent] = number;
  }
  return tree;
}

std::string listing(const std::vector<Line>& lines, const std::string& separator = "/",
                    const char* lineEnd = "\n") {
  std::string text;
  for (const Line& line : lines) {
    std::string path;
    for (char c : line.path) path += c == '/' ? separator : std::string(1, c);
    text += std::to_string(line.size) + "\t" + path + lineEnd;
  }
  return text;
}

void expectSameTree(const TreeData& expected, const TreeData& actual) {
  EXPECT_EQ(expected.parent, actual.parent);
  EXPECT_EQ(expected.names, actual.names);
  EXPECT_EQ(expected.lines, actual.lines);
  ASSERT_EQ(expected.weights.size(), actual.weights.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (std::isnan(expected.weights[k]))
      EXPECT_TRUE(std::isnan(actual.weights[k])) << expected.names[k];
    else
      EXPECT_EQ(expected.weights[k], actual.weights[k]) << expected.names[k];
  }
}

/// r/ with folders of 1, 16, 17 and 60 files (around the number of children
/// a folder can have before they are found through the index), names that
/// recur in other folders, and a few files listed twice; du's order.
std::vector<Line> folders() {
  std::vector<Line> lines;
  const int FILES[] = {1, 16, 17, 60};
  std::uint64_t size = 4;
  for (int d = 0; d < 4; ++d) {
    const std::string folder = "r/d" + std::to_string(d);
    for (int f = 0; f < FILES[d]; ++f)
      lines.push_back({size += 4, folder + "/f" + std::to_string(f)});
    lines.push_back({size += 4, folder + "/f0"});
    lines.push_back({size += 4, folder + "/sub/f0"});
    lines.push_back({size += 4, folder + "/sub"});
    lines.push_back({size += 4, folder});
  }
  lines.push_back({size += 4, "r"});
  return lines;
}

std::vector<Line> reorder(std::vector<Line> lines, const char* how) {
  const std::string order = how;
  if (order == "find") {
    // Each folder before its contents, as find lists them.
    std::reverse(lines.begin(), lines.end());
  } else if (order == "interleaved") {
    // Lines jump between distant branches: the first half and the second
    // half taken in turn.
    std::vector<Line> mixed;
    const std::size_t half = lines.size() / 2;
    for (std::size_t k = 0; k < half; ++k) {
      mixed.push_back(lines[k]);
      mixed.push_back(lines[half + k]);
    }
    for (std::size_t k = 2 * half; k < lines.size(); ++k) mixed.push_back(lines[k]);
    lines = mixed;
  } else if (order.rfind("shuffled", 0) == 0) {
    std::mt19937 random(static_cast<unsigned>(order.size() * 7919));
    std::shuffle(lines.begin(), lines.end(), random);
  }
  return lines;
}

class PathListOrder : public testing::TestWithParam<const char*> {};

TEST_P(PathListOrder, GivesTheTreeItsLinesDescribe) {
  const std::vector<Line> lines = reorder(folders(), GetParam());
  ReadOptions options;
  options.unit = "B";
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readTree(listing(lines), "in", InputFormat::Paths, options, tree, error))
      << error;
  expectSameTree(expectedTree(lines), tree);
}

INSTANTIATE_TEST_SUITE_P(Orders, PathListOrder,
                         testing::Values("du", "find", "interleaved", "shuffled", "shuffled again",
                                         "shuffled once more"));

// Lines that leave a folder and come back to it, by the same path and by
// paths that only share its name elsewhere, find its nodes again.
TEST(PathListOrder, ComingBackFindsTheSameNodes) {
  const std::vector<Line> lines = {
      {1, "r/a/x/f"}, {2, "r/b/x/f"}, {3, "r/a/x/g"}, {4, "r/a/x/f"}, {5, "r/b/y"},
      {6, "r/a"},     {7, "r/b/x"},   {8, "r/a/x/f"}, {9, "r"},
  };
  ReadOptions options;
  options.unit = "B";
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readTree(listing(lines), "in", InputFormat::Paths, options, tree, error))
      << error;
  EXPECT_EQ((std::vector<std::string>{"r", "a", "x", "f", "b", "x", "f", "g", "y"}), tree.names);
  const std::uint32_t ROOT = TreeData::NO_PARENT;
  EXPECT_EQ((std::vector<std::uint32_t>{ROOT, 0, 1, 2, 0, 4, 5, 2, 4}), tree.parent);
  expectSameTree(expectedTree(lines), tree);
  EXPECT_EQ(1 + 4 + 8, tree.weights[3]);
}

// Lines that begin with the same bytes as the line before but part ways
// inside a name, or spell the same folders with more separators. Each is
// read as the plain map reads it, and with --max-depth as a two-byte
// separator, which is split and compared name by name, reads it.
struct SharedBytesCase {
  const char* label;
  std::vector<const char*> paths;  // sizes 4, 8, 12, ... in turn
};

void PrintTo(const SharedBytesCase& c, std::ostream* os) {
  *os << c.label;
}

class PathListSharedBytes : public testing::TestWithParam<SharedBytesCase> {};

TEST_P(PathListSharedBytes, GiveTheTreeItsPathsName) {
  std::vector<Line> lines;
  for (const char* path : GetParam().paths) lines.push_back({4 * (lines.size() + 1), path});
  ReadOptions options;
  options.unit = "B";
  for (const char* lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CRLF" : "LF");
    TreeData tree;
    std::string error;
    ASSERT_TRUE(
        hv::readTree(listing(lines, "/", lineEnd), "in", InputFormat::Paths, options, tree, error))
        << error;
    expectSameTree(expectedTree(lines), tree);
  }
  for (std::uint32_t depth : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE("--max-depth " + std::to_string(depth));
    ReadOptions cut = options;
    cut.maxDepth = depth;
    TreeData oneByte, twoBytes;
    std::string error;
    ASSERT_TRUE(hv::readTree(listing(lines), "in", InputFormat::Paths, cut, oneByte, error))
        << error;
    cut.pathSeparator = "::";
    ASSERT_TRUE(hv::readTree(listing(lines, "::"), "in", InputFormat::Paths, cut, twoBytes, error))
        << error;
    expectSameTree(twoBytes, oneByte);
    EXPECT_EQ(twoBytes.notes, oneByte.notes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathListSharedBytes,
    testing::Values(
        SharedBytesCase{"a longer name after a folder",
                        {"r/a/b/f", "r/a/bc/f", "r/a/b", "r/a/bc", "r/a/b/g", "r/a", "r"}},
        SharedBytesCase{"a shorter name after a folder",
                        {"r/a/bc", "r/a/b", "r/a/b/x", "r/a/bc/x", "r/a/b", "r"}},
        SharedBytesCase{"a name that ends inside the previous one",
                        {"r/ab/c", "r/a", "r/ab", "r/a/c", "r/abc/c", "r"}},
        SharedBytesCase{"numbered names at every level",
                        {"r/x1/y1", "r/x10/y1", "r/x1/y10", "r/x10/y10", "r/x1/y1", "r/x1", "r"}},
        SharedBytesCase{"a separator where the previous line goes on with a name",
                        {"r/a/b", "r/a/b/c", "r/a/bc", "r/a/b/cd", "r/a/b", "r"}},
        SharedBytesCase{"doubled, leading and trailing separators",
                        {"r/a/b", "r//a//c", "r/a/", "r/a//b/", "/r/a/b", "r//", "r"}},
        SharedBytesCase{"the same path again",
                        {"r/a/b", "r/a/b", "r/a/b/c", "r/a/b/c", "r/a/b", "r"}},
        SharedBytesCase{"names with a carriage return inside",
                        {"r/a\rb/c", "r/a\rb", "r/a", "r/a\r/c", "r"}},
        SharedBytesCase{
            "long names that differ after eight bytes",
            {"r/folder-0123456789/file-0123456789-a", "r/folder-0123456789/file-0123456789-ab",
             "r/folder-0123456789/file-0123456789-a/x", "r/folder-01234567890/f",
             "r/folder-0123456789", "r"}}),
    [](const testing::TestParamInfo<SharedBytesCase>& info) {
      std::string name;
      for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
