// A table read in stretches, on several threads, gives what reading it in one
// go gives: the same records, lines, notes and, on bad input, the same first
// error. Small stretches make small tables cross every kind of cut.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures/SameTrees.h"
#include "read/ReaderSupport.h"

namespace hv {
namespace {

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

/// Every stretch size from one byte to past the text, on one thread and on three.
void expectSameInStretches(const std::string& text, char separator, const ReadOptions& options,
                           const Reading& whole) {
  for (unsigned threads : {1u, 3u}) {
    for (std::size_t bytes = 1; bytes <= text.size() + 1; ++bytes) {
      SCOPED_TRACE("stretches of " + std::to_string(bytes) + " bytes on " +
                   std::to_string(threads) + " threads");
      expectSameReading(whole,
                        readIn(text, separator, options, detail::TableParts{bytes, threads}));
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
        expectSameReading(whole,
                          readIn(text, ',', ReadOptions{}, detail::TableParts{bytes, threads}));
      }
    }
  }
}

std::string parentsOf(const TreeData& tree) {
  std::string joined;
  for (std::uint32_t p : tree.parent)
    joined += (joined.empty() ? "" : "|") +
              (p == TreeData::NO_PARENT ? std::string("-") : std::to_string(p));
  return joined;
}

// Ids that are decimal numbers are looked up as numbers; any other text is
// an id of its own, so "1", "01", "+1" and " 1" are four ids, and one such
// id anywhere makes the whole table's ids text.
TEST(TableStretches, DecimalIdsAreTheTextTheyWrite) {
  const Case cases[] = {
      {"small numbers", "id,parent\n0,\n1,0\n2,1\n3,0\n", ',', true, "-|0|1|0"},
      {"numbers far apart", "id,parent\n9000000000000000000,\n17,9000000000000000000\n5,17\n", ',',
       true, "-|0|1"},
      {"a parent written after its child", "id,parent\n0,\n2,1\n1,0\n3,2\n", ',', true, "-|2|0|1"},
      {"a quoted number", "id,parent\n\"7\",\n8,\"7\"\n", ',', true, "-|0"},
      {"1 and 01 are two ids", "id,parent\n1,\n01,1\n2,01\n", ',', true, "-|0|1"},
      {"0 and 00 are two ids", "id,parent\n0,\n00,0\n000,00\n", ',', true, "-|0|1"},
      {"a text id late in the table", "id,parent\n1,\n2,1\n3,2\n4,3\n007,4\n7,007\n", ',', true,
       "-|0|1|2|3|4"},
      {"a text parent before the text id", "id,parent\n1,\n2,01\n3,2\n01,1\n", ',', true,
       "-|3|1|0"},
      {"signs and blanks are text", "id,parent\n+1,\n-1,+1\n 1,-1\n1 ,\" 1\"\n1,1 \n", ',', true,
       "-|0|1|2|3"},
      {"twenty digits are text", "id,parent\n12345678901234567890,\n1,12345678901234567890\n", ',',
       true, "-|0"},
      {"a parent with a leading zero names no number", "id,parent\n1,\n2,01\n", ',', false,
       "in:3: node \"2\": parent \"01\" does not exist"},
      {"a parent with a sign names no number", "id,parent\n1,\n2,1\n3,+1\n", ',', false,
       "in:4: node \"3\": parent \"+1\" does not exist"},
      {"a parent with a blank names no number", "id,parent\n1,\n2, 1\n", ',', false,
       "in:3: node \"2\": parent \" 1\" does not exist"},
      {"a missing number", "id,parent\n0,\n1,0\n2,5\n3,7\n", ',', false,
       "in:4: node \"2\": parent \"5\" does not exist"},
      {"a missing number past every slot", "id,parent\n0,\n1,99999999999\n", ',', false,
       "in:3: node \"1\": parent \"99999999999\" does not exist"},
      {"a missing number among far ones", "id,parent\n10000000000,\n20000000000,30000000000\n", ',',
       false, "in:3: node \"20000000000\": parent \"30000000000\" does not exist"},
      {"a duplicate in a later stretch", "id,parent\n0,\n1,0\n2,1\n3,2\n1,3\n2,0\n", ',', false,
       "in:6: node \"1\": duplicate id, first used at line 3"},
      {"a duplicate after a missing parent", "id,parent\n0,\n1,99\n2,0\n3,2\n2,1\n", ',', false,
       "in:6: node \"2\": duplicate id, first used at line 4"},
      {"the first of two duplicates", "id,parent\n5,\n6,5\n7,5\n7,6\n6,5\n", ',', false,
       "in:5: node \"7\": duplicate id, first used at line 4"},
      {"a duplicate among far numbers",
       "id,parent\n10000000000,\n20000000000,10000000000\n10000000000,20000000000\n", ',', false,
       "in:4: node \"10000000000\": duplicate id, first used at line 2"},
      {"a duplicate after a text id", "id,parent\n1,\n2,1\n01,2\n2,01\n", ',', false,
       "in:5: node \"2\": duplicate id, first used at line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading whole = readWhole(c.text, c.separator, ReadOptions{});
    ASSERT_EQ(whole.ok, c.ok) << whole.error;
    EXPECT_EQ(whole.ok ? parentsOf(whole.tree) : whole.error, c.expected);
    expectSameInStretches(c.text, c.separator, ReadOptions{}, whole);
  }
}

/// A table's rows as id and parent texts, written with every id and parent
/// id after `prefix`: with a letter there, the same table with text ids.
struct Rows {
  std::vector<std::string> ids, parents;
  std::string text(const std::string& prefix) const {
    std::string text = "id,parent,name\n";
    for (std::size_t i = 0; i < ids.size(); ++i)
      text += prefix + ids[i] + "," + (parents[i].empty() ? "" : prefix + parents[i]) + ",r" +
              std::to_string(i) + "\n";
    return text;
  }
};

enum class Numbers { Small, Far, WithText };

/// Rows with decimal ids: 0 to rows - 1 in some order, or spread far apart,
/// or a few written as text; parents anywhere in the table, before or after
/// their children; with `faults` also repeated ids and missing parents.
Rows numberedRows(std::mt19937& random, std::uint32_t rows, Numbers numbers, bool faults) {
  auto pick = [&](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
  };
  std::vector<std::uint64_t> values(rows);
  for (std::uint32_t i = 0; i < rows; ++i) values[i] = i;
  std::shuffle(values.begin() + 1, values.end(), random);
  // With text, one id in about ten has a leading zero, wherever it is written.
  std::vector<bool> asText(rows);
  for (std::uint32_t i = 0; i < rows; ++i)
    asText[i] = numbers == Numbers::WithText && pick(10) == 0;
  Rows r;
  auto write = [&](std::uint64_t v) {
    if (numbers == Numbers::Far) return std::to_string(v * 1000000007ull + 20000000000ull);
    return (asText[v] ? "0" : "") + std::to_string(v);
  };
  for (std::uint32_t i = 0; i < rows; ++i) {
    r.ids.push_back(write(values[i]));
    r.parents.push_back(i == 0 ? std::string() : write(values[pick(rows)]));
    if (!faults) continue;
    switch (pick(rows * 2)) {
      case 0:
        r.ids.back() = r.ids[pick(i + 1)];
        break;
      case 1:
        r.parents.back() = std::to_string(rows + pick(5));
        break;
      case 2:
        r.parents.back() = "0" + r.parents.back();
        break;
      default:
        break;
    }
  }
  return r;
}

/// `text` with every quoted id that begins with `prefix` without it.
std::string withoutPrefix(std::string text, const std::string& prefix) {
  for (std::size_t at = 0; (at = text.find("\"" + prefix, at)) != std::string::npos; ++at)
    text.erase(at + 1, prefix.size());
  return text;
}

// Numbered tables read as their text twins do, in stretches as in one go:
// the same parents, and on a fault the same first error.
TEST(TableStretches, NumberedTablesReadAsTheirTextTwins) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 48; ++round) {
    const auto numbers = static_cast<Numbers>(round % 3);
    const bool faults = round % 2 == 1;
    const Rows rows = numberedRows(random, 4 + round, numbers, faults);
    const std::string text = rows.text("");
    SCOPED_TRACE("table " + std::to_string(round) + ":\n" + text);
    const Reading whole = readWhole(text, ',', ReadOptions{});
    const Reading twin = readWhole(rows.text("n"), ',', ReadOptions{});
    ASSERT_EQ(whole.ok, twin.ok) << whole.error << " / " << twin.error;
    if (!faults) {
      ASSERT_TRUE(whole.ok) << whole.error;
    }
    EXPECT_EQ(whole.error, withoutPrefix(twin.error, "n"));
    if (whole.ok) {
      EXPECT_EQ(whole.tree.parent, twin.tree.parent);
      EXPECT_EQ(whole.tree.lines, twin.tree.lines);
    }
    for (unsigned threads : {1u, 4u}) {
      for (std::size_t bytes : {1u, 7u, 19u, 64u}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(threads) + " threads");
        expectSameReading(whole,
                          readIn(text, ',', ReadOptions{}, detail::TableParts{bytes, threads}));
      }
    }
  }
}

// Numbered parents looked up on their own, the slots made from the ids
// already read, in one run and in several, narrow and wide: the same as
// looking up their texts.
TEST(TableStretches, NumberedLookupsAreTextLookups) {
  struct Lookup {
    const char* what;
    std::vector<std::string> ids, parents;
  } cases[] = {
      {"small numbers", {"0", "1", "2", "3"}, {"", "0", "1", "1"}},
      {"far numbers", {"5", "90000000000", "7"}, {"", "5", "90000000000"}},
      {"a duplicate", {"0", "1", "2", "1"}, {"", "0", "1", "2"}},
      {"a far duplicate", {"10000000000", "20000000000", "10000000000"}, {"", "10000000000", ""}},
      {"a missing number", {"0", "1"}, {"", "4"}},
      {"a missing far number", {"0", "1"}, {"", "99999999999"}},
      {"a text parent", {"0", "1"}, {"", "01"}},
  };
  for (const Lookup& c : cases) {
    for (std::size_t runCount : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(runCount) + " runs");
      TreeData text, numbered;
      text.source = numbered.source = "in";
      text.ids = numbered.ids = c.ids;
      const std::size_t n = c.ids.size();
      for (std::uint32_t k = 0; k < n; ++k) text.lines.push_back(k + 2);
      numbered.lines = text.lines;
      text.parent.assign(n, 0);
      numbered.parent.assign(n, 0);
      std::vector<detail::NumberedRun> runs(runCount);
      std::vector<std::uint64_t> numbers(n, detail::NumberedParent::ROOT);
      std::uint64_t largest = 0;
      for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t id = 0;
        ASSERT_TRUE(detail::decimalId(c.ids[k], id));
        largest = std::max(largest, id);
        if (!c.parents[k].empty() && !detail::decimalId(c.parents[k], numbers[k]))
          numbers[k] = detail::NumberedParent::OTHER;
        // The second run keeps its numbers wide, the first in the parents
        // while they fit there.
        runs[k * runCount / n].isWide |=
            k * runCount / n > 0 || !detail::NumberedRun::narrow(numbers[k]);
      }
      for (std::size_t k = 0; k < n; ++k) {
        detail::NumberedRun& run = runs[k * runCount / n];
        if (run.isWide)
          run.wide.push_back(numbers[k]);
        else
          numbered.parent[k] = detail::NumberedRun::toNarrow(numbers[k]);
        ++run.records;
      }
      std::string textError, numberedError;
      const bool textOk =
          detail::resolveParents(text, c.parents, detail::RecordPlace::Line, textError);
      const bool numberedOk = detail::resolveNumberedParents(
          numbered, runs.data(), runs.size(), largest, nullptr, detail::NumberedIds::NONE,
          [&](std::uint32_t k) { return c.parents[k]; }, detail::RecordPlace::Line, numberedError,
          2);
      ASSERT_EQ(numberedOk, textOk) << numberedError << " / " << textError;
      EXPECT_EQ(numberedError, textError);
      if (textOk) {
        EXPECT_EQ(numbered.parent, text.parent);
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
  expectSameReading(whole, readIn(text, ',', ReadOptions{}, detail::TableParts{}));
  expectSameReading(whole, readIn(text, ',', ReadOptions{}, detail::TableParts{4096, 8}));
}

// A file large enough to be read on several threads gives what its text gives
// read from memory, its faults included.
TEST(TableStretches, ABigFileReadsAsItsText) {
  std::mt19937 random(13);
  std::string table = "id,parent,name,value\n0,,root,\n";
  for (std::uint32_t i = 1; table.size() < (std::size_t{20} << 20); ++i) {
    table += std::to_string(i) + "," + std::to_string(random() % i) + ",\"node, " +
             std::to_string(i) + "\"," + std::to_string(random() % 1000) + "\n";
  }
  for (bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "a duplicate id at the end" : "no fault");
    const std::string text = fault ? table + "1,0,again,1\n" : table;
    char path[] = "/tmp/halvane-big-table-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    Reading fromFile;
    fromFile.ok = readInput(path, InputFormat::Csv, ReadOptions{}, fromFile.tree, fromFile.error);
    Reading fromText;
    fromText.ok =
        readTree(text, path, InputFormat::Csv, ReadOptions{}, fromText.tree, fromText.error);
    ::unlink(path);
    EXPECT_EQ(fromFile.ok, !fault) << fromFile.error;
    expectSameReading(fromText, fromFile);
  }
}

// The same with decimal ids, close together and far apart, and with a
// repeated id and a missing parent near the end, where several threads
// add and look up ids at once.
TEST(TableStretches, ABigNumberedTableOnAllCores) {
  std::mt19937 random(11);
  for (Numbers numbers : {Numbers::Small, Numbers::Far}) {
    Rows rows = numberedRows(random, 200000, numbers, false);
    for (int fault = 0; fault < 3; ++fault) {
      SCOPED_TRACE(std::to_string(static_cast<int>(numbers)) + " numbers, fault " +
                   std::to_string(fault));
      Rows changed = rows;
      if (fault == 1) changed.ids[190000] = changed.ids[150000];
      if (fault == 2) changed.parents[180000] = "01";
      const std::string text = changed.text("");
      const Reading whole = readWhole(text, ',', ReadOptions{});
      const Reading twin = readWhole(changed.text("n"), ',', ReadOptions{});
      ASSERT_EQ(whole.ok, fault == 0) << whole.error;
      EXPECT_EQ(whole.error, withoutPrefix(twin.error, "n"));
      if (whole.ok) {
        EXPECT_EQ(whole.tree.parent, twin.tree.parent);
      }
      expectSameReading(whole, readIn(text, ',', ReadOptions{}, detail::TableParts{}));
      expectSameReading(whole, readIn(text, ',', ReadOptions{}, detail::TableParts{4096, 8}));
    }
  }
}

}  // namespace
}  // namespace hv
