// A table read in stretches, on several threads, gives what reading it in one
// go gives: the same records, lines, notes and, on bad input, the same first
// error. Small stretches make small tables cross every kind of cut.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "read/ReaderSupport.h"

namespace hv {
namespace {

struct Reading {
  bool ok = false;
  std::string error;
  TreeData tree;
};

Reading readIn(const std::string& text, char separator, const ReadOptions& options,
               detail::TableParts parts) {
  Reading r;
  r.tree.source = "in";
  r.ok = detail::readTable(text, separator, options, r.tree, r.error, nullptr, parts);
  return r;
}

/// Whole: one stretch on this thread, as a small table is read.
Reading readWhole(const std::string& text, char separator, const ReadOptions& options) {
  return readIn(text, separator, options, detail::TableParts{0, 1});
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

void expectSame(const Reading& whole, const Reading& parts) {
  ASSERT_EQ(parts.ok, whole.ok) << parts.error << " / " << whole.error;
  EXPECT_EQ(parts.error, whole.error);
  if (!whole.ok) return;
  EXPECT_EQ(parts.tree.parent, whole.tree.parent);
  EXPECT_EQ(parts.tree.names, whole.tree.names);
  EXPECT_TRUE(sameBits(parts.tree.weights, whole.tree.weights));
  EXPECT_EQ(parts.tree.lines, whole.tree.lines);
  EXPECT_EQ(parts.tree.ids, whole.tree.ids);
  EXPECT_EQ(parts.tree.column, whole.tree.column);
  EXPECT_EQ(parts.tree.notes, whole.tree.notes);
}

/// Every stretch size from one byte to past the text, on one thread and on three.
void expectSameInStretches(const std::string& text, char separator, const ReadOptions& options,
                           const Reading& whole) {
  for (unsigned threads : {1u, 3u}) {
    for (std::size_t bytes = 1; bytes <= text.size() + 1; ++bytes) {
      SCOPED_TRACE("stretches of " + std::to_string(bytes) + " bytes on " +
                   std::to_string(threads) + " threads");
      expectSame(whole, readIn(text, separator, options, detail::TableParts{bytes, threads}));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

struct Case {
  const char* what;
  std::string text;
  char separator;
  bool ok;
  std::string expected;  // the error, or the names joined by '|'
};

std::string namesOf(const TreeData& tree) {
  std::string joined;
  for (const std::string& name : tree.names) joined += (joined.empty() ? "" : "|") + name;
  return joined;
}

TEST(TableStretches, CutsGiveTheWholeReading) {
  const Case cases[] = {
      {"a quoted field across a cut", "id,parent,name\nr,,\"a long, quoted name\"\nc,r,\"x\"\n",
       ',', true, "a long, quoted name|x"},
      {"quoted line breaks that look like records",
       "id,parent,name\nr,,\"two\nc,r,x\nlines\"\nc,r,\"three\n\nd,c,y\n\"\nd,c,z\n", ',', true,
       "two\nc,r,x\nlines|three\n\nd,c,y\n|z"},
      {"a quote doubled inside quotes", "id,parent,name\nr,,\"say \"\"hi\"\"\n,\"\"\"\nc,r,x\n",
       ',', true, "say \"hi\"\n,\"|x"},
      {"CRLF line ends", "id,parent,name\r\nr,,a\r\nc,r,\"b\r\nc\"\r\nd,c,d\r\n", ',', true,
       "a|b\r\nc|d"},
      {"a carriage return inside a field", "id,parent,name\nr,,a\rb\nc,r,x\r\n", ',', true,
       "a\rb|x"},
      {"a byte order mark", "\xEF\xBB\xBFid,parent\nr,\nc,r\n", ',', true, "r|c"},
      {"the last row without a line break", "id,parent,name\nr,,a\nc,r,b", ',', true, "a|b"},
      {"the last row quoted without a line break", "id,parent,name\nr,,a\nc,r,\"b\nb\"", ',', true,
       "a|b\nb"},
      {"empty lines between and after rows", "id,parent\n\n\nr,\n\r\n\nc,r\n\n\n", ',', true,
       "r|c"},
      {"tabs", "id\tparent\tname\nr\t\t\"a\tb\"\nc\tr\tx\n", '\t', true, "a\tb|x"},
      {"no rows after the header", "id,parent\n\n\n", ',', false,
       "in: no records after the header"},
      {"the first of several bad rows",
       "id,parent,value\nr,,1\na,r,x\nb,r,1,2\nc,r,y\nd,r,\"q\"z\n", ',', false,
       "in:3: node \"a\": weight \"x\" is not a number"},
      {"a bad row before a bad quote", "id,parent,value\nr,,1\na,r\nb,r,\"1\"x\n", ',', false,
       "in:3: 2 fields where the header has 3"},
      {"a bad quote before a bad row", "id,parent,value\nr,,1\nb,r,\"1\"x\na,r\n", ',', false,
       "in:3: unexpected \"x\" after a closing quote"},
      {"a quote never closed", "id,parent,value\nr,,1\na,r,2\nb,r,\"3\nc,r,4\n", ',', false,
       "in:4: a quoted field is never closed"},
      {"a bad row after quoted line breaks", "id,parent,name\nr,,\"a\n\n\nb\"\n,r,x\n", ',', false,
       "in:6: empty id"},
      {"a duplicate id in a later stretch", "id,parent\nr,\na,r\nb,r\nc,b\na,b\nb,a\n", ',', false,
       "in:6: node \"a\": duplicate id, first used at line 3"},
      {"a duplicate before a missing parent", "id,parent\nr,\na,zz\nb,r\nc,b\nb,r\n", ',', false,
       "in:6: node \"b\": duplicate id, first used at line 4"},
      {"the first missing parent", "id,parent\nr,\na,r\nb,yy\nc,b\nd,zz\n", ',', false,
       "in:4: node \"b\": parent \"yy\" does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading whole = readWhole(c.text, c.separator, ReadOptions{});
    ASSERT_EQ(whole.ok, c.ok) << whole.error;
    EXPECT_EQ(whole.ok ? namesOf(whole.tree) : whole.error, c.expected);
    expectSameInStretches(c.text, c.separator, ReadOptions{}, whole);
  }
}

// What the records give besides their nodes: the first number read with
// thousands separators, the extra column, and the lines of each record.
TEST(TableStretches, NotesColumnsAndLinesAreThoseOfTheWholeReading) {
  ReadOptions colour;
  colour.extraColumn = "kind";
  struct Extra {
    const char* what;
    std::string text;
    char separator;
    ReadOptions options;
  } cases[] = {
      {"decimal commas", "id;parent;value\nr;;\na;r;1,5\nb;r;1.250,5\nc;r;2.000\n", ';', {}},
      {"a column kept", "id,parent,kind\nr,,x\n\na,r,\"y\nz\"\nb,a,\n", ',', colour},
  };
  for (const Extra& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading whole = readWhole(c.text, c.separator, c.options);
    ASSERT_TRUE(whole.ok) << whole.error;
    expectSameInStretches(c.text, c.separator, c.options, whole);
  }
  const Reading grouped = readWhole(cases[0].text, ';', {});
  ASSERT_FALSE(grouped.tree.notes.empty());
  EXPECT_NE(grouped.tree.notes.back().find("\"1.250,5\" as 1250.5"), std::string::npos)
      << grouped.tree.notes.back();
  const Reading kept = readWhole(cases[1].text, ',', colour);
  EXPECT_EQ(kept.tree.column, (std::vector<std::string>{"x", "y\nz", ""}));
  EXPECT_EQ(kept.tree.lines, (std::vector<std::uint32_t>{2, 4, 6}));
}

/// A random table of id/parent/name/value rows: names with separators,
/// quotes and line breaks, CRLF and empty lines here and there; with `faults`
/// also bad rows, duplicate ids and missing parents.
std::string randomTable(std::mt19937& random, std::uint32_t rows, bool faults) {
  auto pick = [&](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
  };
  static const char* const NAMES[] = {
      "a", "b c", "\"q, r\"", "\"two\nlines\"", "\"say \"\"x\"\"\"", "\"\r\n\"", "", "\"\""};
  std::string text = "id,parent,name,value\n";
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::string id = "n" + std::to_string(i);
    std::string parent = i == 0 ? "" : "n" + std::to_string(pick(i));
    std::string value = pick(4) == 0 ? "" : std::to_string(pick(1000));
    if (faults) {
      switch (pick(rows * 2)) {
        case 0:
          id = "n" + std::to_string(pick(i + 1));
          break;
        case 1:
          parent = "missing";
          break;
        case 2:
          value = "x";
          break;
        case 3:
          value += ",extra";
          break;
        case 4:
          value = "\"1\"2";
          break;
        default:
          break;
      }
    }
    text += id + "," + parent + "," + NAMES[pick(8)] + "," + value;
    text += pick(5) == 0 ? "\r\n" : "\n";
    if (pick(10) == 0) text += "\n";
  }
  if (pick(2) == 0 && text.back() == '\n') text.pop_back();
  return text;
}

TEST(TableStretches, RandomTablesReadAsAWhole) {
  std::mt19937 random(20270102);
  for (int round = 0; round < 60; ++round) {
    const bool faults = round % 2 == 1;
    const std::string text = randomTable(random, 3 + round, faults);
    SCOPED_TRACE("table " + std::to_string(round) + ":\n" + text);
    const Reading whole = readWhole(text, ',', ReadOptions{});
    if (!faults) {
      ASSERT_TRUE(whole.ok) << whole.error;
    }
    for (unsigned threads : {1u, 4u}) {
      for (std::size_t bytes : {1u, 2u, 5u, 13u, 31u, 64u}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(threads) + " threads");
        expectSame(whole, readIn(text, ',', ReadOptions{}, detail::TableParts{bytes, threads}));
      }
    }
  }
}

// A table big enough for threads of its own, read as the command reads it.
TEST(TableStretches, ABigTableOnAllCores) {
  std::mt19937 random(7);
  const std::string text = randomTable(random, 200000, false);
  const Reading whole = readWhole(text, ',', ReadOptions{});
  ASSERT_TRUE(whole.ok) << whole.error;
  expectSame(whole, readIn(text, ',', ReadOptions{}, detail::TableParts{}));
  expectSame(whole, readIn(text, ',', ReadOptions{}, detail::TableParts{4096, 8}));
}

}  // namespace
}  // namespace hv
