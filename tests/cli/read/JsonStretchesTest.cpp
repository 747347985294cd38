// A JSON input read in stretches, on several threads, gives what reading it
// on one thread in one go gives: the same nodes, weights, ids, fields and
// notes and, on bad input, the same first error. Small stretches make small
// inputs of each shape (flat records, nested trees, parallel lists,
// disk-usage exports) cross many cuts, with faults in later stretches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures/SameTrees.h"
#include "read/ReaderSupport.h"

namespace hv {
namespace {

Reading readIn(const std::string& text, const ReadOptions& options, detail::JsonParts parts) {
  Reading r;
  r.tree.source = "in.json";
  r.ok = detail::readJson(text, options, r.tree, r.error, parts);
  return r;
}

/// Reads `text` whole on one thread, then in stretches of several sizes on one
/// thread and on three, and expects the same each time; returns the whole reading.
Reading expectSameInStretches(const std::string& text, const ReadOptions& options) {
  Reading whole = readIn(text, options, detail::JsonParts{0, 1});
  for (unsigned threads : {1u, 3u}) {
    for (std::size_t perStretch : {1, 2, 3, 7, 1000}) {
      SCOPED_TRACE("stretches of " + std::to_string(perStretch) + " nodes on " +
                   std::to_string(threads) + " threads");
      expectSameReading(whole, readIn(text, options, detail::JsonParts{perStretch, threads}));
      if (::testing::Test::HasFailure()) return whole;
    }
  }
  return whole;
}

constexpr int NODES = 40;

/// Node k's name: not only ASCII, so that bytes are copied as they stand.
std::string nameOf(int k) {
  return "n\xC5\x93ud " + std::to_string(k) + " \xE2\x9C\x93";
}

/// Entries joined by commas, the ones in `replaced` swapped for their text.
std::string joined(std::vector<std::string> entries, const std::map<int, std::string>& replaced) {
  for (const auto& [k, text] : replaced) entries[static_cast<std::size_t>(k)] = text;
  std::string text;
  for (const std::string& entry : entries) text += (text.empty() ? "" : ",\n") + entry;
  return text;
}

/// Flat records: ids as integers and as texts by turns, each parent written
/// the other way; some weights are texts, some null, some records have none.
std::string flatText(const std::map<int, std::string>& replaced, int count = NODES) {
  std::vector<std::string> records;
  for (int k = 0; k < count; ++k) {
    const std::string id = k % 2 == 0 ? std::to_string(k) : "\"" + std::to_string(k) + "\"";
    std::string record = "{\"id\":" + id;
    if (k > 0) {
      const int p = (k - 1) / 2;
      record += ",\"parent\":" + (k % 2 == 0 ? "\"" + std::to_string(p) + "\"" : std::to_string(p));
    }
    record += ",\"name\":\"" + nameOf(k) + "\",\"colour\":\"c" + std::to_string(k % 4) + "\"";
    if (k % 5 == 1)
      record += ",\"value\":\"" + std::to_string(k) + ".5\"";
    else if (k % 5 == 2)
      record += ",\"value\":null";
    else if (k % 5 != 3)
      record += ",\"value\":" + std::to_string(k);
    records.push_back(record + "}");
  }
  return "[" + joined(records, replaced) + "]";
}

/// A nested tree in the order of its nodes: node k's children are 2k+1 and
/// 2k+2, written depth first; `replaced` swaps a node's own fields (its text
/// up to its children) by the number it would get in the order of the text.
std::string nestedText(const std::map<int, std::string>& replaced, bool forest = false,
                       int count = NODES) {
  std::string text;
  int numbered = 0;
  std::function<void(int)> write = [&](int k) {
    const int number = numbered++;
    const auto swapped = replaced.find(number);
    std::string own = "\"name\":\"" + nameOf(k) + "\"";
    if (k % 3 == 1)
      own += ",\"value\":\"" + std::to_string(k) + "\"";
    else if (k % 3 == 2)
      own += ",\"size\":" + std::to_string(k) + ",\"colour\":\"x\"";
    if (swapped != replaced.end()) {
      if (swapped->second.front() != '{') {  // the whole node is something else
        text += swapped->second;
        return;
      }
      own = swapped->second.substr(1, swapped->second.size() - 2);
    }
    text += "{" + own;
    if (2 * k + 1 < count) {
      text += ",\"children\":[";
      write(2 * k + 1);
      if (2 * k + 2 < count) {
        text += ",";
        write(2 * k + 2);
      }
      text += "]";
    }
    text += "}";
  };
  if (!forest) {
    write(0);
    return text;
  }
  text = "[";
  write(0);
  text += ",";
  write(1);  // a second tree: node 1's subtree again
  return text + "]";
}

/// Parallel lists with ids texts, parents as integers or texts, values
/// partly texts and nulls; `replaced` swaps entries of one list.
std::string columnsText(const std::string& list, const std::map<int, std::string>& replaced,
                        int count = NODES) {
  std::vector<std::string> ids, parents, labels, values;
  for (int k = 0; k < count; ++k) {
    ids.push_back("\"" + std::to_string(k) + "\"");
    const int p = (k - 1) / 2;
    parents.push_back(k == 0       ? "\"\""
                      : k % 2 == 0 ? std::to_string(p)
                                   : "\"" + std::to_string(p) + "\"");
    labels.push_back(k % 7 == 3 ? "null" : "\"" + nameOf(k) + "\"");
    values.push_back(k % 4 == 1   ? "\"" + std::to_string(k) + "e0\""
                     : k % 4 == 2 ? "null"
                                  : std::to_string(k));
  }
  const auto with = [&](const char* name, const std::vector<std::string>& entries) {
    return "\"" + std::string(name) + "\":[" +
           joined(entries, list == name ? replaced : std::map<int, std::string>{}) + "]";
  };
  return "{" + with("ids", ids) + "," + with("parents", parents) + "," + with("labels", labels) +
         "," + with("values", values) + ",\"branchvalues\":\"remainder\"}";
}

/// A disk-usage export: folders of four entries (a subfolder among them) down
/// a few levels, on two devices, hard links met twice on one device and once
/// on the other, excluded and unreadable entries; `replaced` swaps entries by
/// the number they would get.
std::string diskUsageText(const std::map<int, std::string>& replaced, bool foldersSized = true) {
  int numbered = 0;
  std::function<std::string(int)> folder = [&](int depth) {
    const int number = numbered++;
    std::string own = "{\"name\":\"d" + std::to_string(number) + " \xC3\xA9\"";
    if (foldersSized) own += ",\"asize\":4096,\"dsize\":4096";
    if (depth == 1 && number % 2 == 0) own += ",\"dev\":7";
    own += "}";
    if (const auto swapped = replaced.find(number); swapped != replaced.end()) {
      if (swapped->second.front() != '{') return swapped->second;
      own = swapped->second;
    }
    std::string text = "[" + own;
    for (int e = 0; e < 4; ++e) {
      if (e == 2 && depth < 3) {
        text += "," + folder(depth + 1);
        continue;
      }
      const int file = numbered++;
      std::string entry = "{\"name\":\"f" + std::to_string(file) + (e == 3 ? "@" : "") +
                          "\",\"asize\":" + std::to_string(file * 10) +
                          ",\"dsize\":" + std::to_string(file * 4096);
      if (e == 3) entry += ",\"ino\":99,\"hlnkc\":true";
      if (file % 9 == 4) entry += ",\"read_error\":true";
      if (file % 11 == 5) entry += ",\"excluded\":\"pattern\"";
      entry += "}";
      if (const auto swapped = replaced.find(file); swapped != replaced.end())
        entry = swapped->second;
      text += "," + entry;
    }
    return text + "]";
  };
  std::string text = "[1,2,{\"progname\":\"t\"},[{\"name\":\"/top\",\"dsize\":4096}";
  for (int top = 0; top < 3; ++top) text += "," + folder(1);
  return text + "]]";
}

struct Case {
  const char* what;
  std::string text;
  bool ok;
  std::string expected;  // a part of the error, or of the first note
  std::function<void(ReadOptions&)> options = nullptr;
};

TEST(JsonStretches, EveryShapeReadsTheSameInStretches) {
  const std::vector<Case> cases = {
      // Flat records.
      {"flat", flatText({}), true, ""},
      {"flat: a bad weight late", flatText({{33, "{\"id\":33,\"parent\":16,\"value\":-1}"}}), false,
       "in.json:[33]: node \"33\": weight -1 is negative"},
      {"flat: a weight text that is no number",
       flatText({{29, "{\"id\":\"29\",\"parent\":14,\"value\":\"many\"}"}}), false,
       "[29]: node \"29\": weight \"many\" is not a number"},
      {"flat: a duplicate id late", flatText({{37, "{\"id\":\"5\",\"parent\":18}"}}), false,
       "in.json:[37]: node \"5\": duplicate id, first used at [5]"},
      {"flat: a missing parent late", flatText({{38, "{\"id\":38,\"parent\":\"nowhere\"}"}}), false,
       "in.json:[38]: node \"38\": parent \"nowhere\" does not exist"},
      {"flat: a record that is not an object", flatText({{31, "[31]"}}), false,
       "in.json:[31]: a record must be an object"},
      {"flat: a name of the wrong type", flatText({{26, "{\"id\":26,\"parent\":12,\"name\":[1]}"}}),
       false, "[26]: node \"26\": the name must be a string or a number"},
      {"flat: the earlier of two faults",
       flatText({{35, "7"}, {21, "{\"id\":21,\"parent\":10,\"value\":true}"}}), false,
       "in.json:[21]: node \"21\": weight true is not a number"},
      {"flat: a fault before a duplicate id",
       flatText({{3, "{\"id\":3,\"parent\":1}"}, {36, "{\"parent\":1}"}}), false,
       "in.json:[36]: the record has no \"id\""},
      {"flat: a field to keep", flatText({}), true, "",
       [](ReadOptions& o) { o.extraColumn = "colour"; }},
      {"flat: a field no record has", flatText({}), false, "no node has the field \"hue\"",
       [](ReadOptions& o) { o.extraColumn = "hue"; }},
      {"flat: no weights", flatText({}), true, "no node has a value (\"mass\" or \"size\")",
       [](ReadOptions& o) {
         o.weightKey = "mass";
         o.weightKeyGiven = false;
       }},
      {"flat: a weight key no record has", flatText({}), false,
       "no node has the weight key \"mass\"",
       [](ReadOptions& o) {
         o.weightKey = "mass";
         o.weightKeyGiven = true;
       }},
      // Nested trees.
      {"nested", nestedText({}), true, ""},
      {"nested: a forest", nestedText({}, true), true, ""},
      {"nested: a bad weight late", nestedText({{34, "{\"name\":\"w\",\"value\":\"-3\"}"}}), false,
       ": node \"w\": weight \"-3\" is negative"},
      {"nested: a name of the wrong type", nestedText({{30, "{\"name\":{}}"}}), false,
       ": the name must be a string or a number"},
      {"nested: children that are no list", nestedText({{9, "{\"name\":\"c\",\"children\":7}"}}),
       false, ": node \"c\": \"children\" must be a list"},
      {"nested: a node that is no object", nestedText({{27, "\"leaf\""}}), false,
       ": a node must be an object, not \"leaf\""},
      {"nested: a bad name before children that are no list",
       nestedText({{12, "{\"name\":{},\"children\":1}"}}), false,
       ": the name must be a string or a number"},
      {"nested: a bad weight before a node that is no object",
       nestedText({{5, "{\"value\":\"x\"}"}, {30, "[]"}}), false, ": weight \"x\" is not a number"},
      {"nested: a node that is no object before a bad weight",
       nestedText({{6, "null"}, {33, "{\"value\":-2}"}}), false, ": a node must be an object"},
      {"nested: a field to keep", nestedText({}), true, "",
       [](ReadOptions& o) { o.extraColumn = "colour"; }},
      {"nested: no weights", nestedText({}), true, "",
       [](ReadOptions& o) { o.weightKey = "mass"; }},
      {"nested: weights ignored", nestedText({}), true, "",
       [](ReadOptions& o) { o.noWeight = true; }},
      // Parallel lists.
      {"columns", columnsText("", {}), true, ""},
      {"columns: a bad value late", columnsText("values", {{36, "\"-1\""}}), false,
       "in.json:ids[36]: node \"36\": weight \"-1\" is negative"},
      {"columns: an id of the wrong type", columnsText("ids", {{25, "2.5"}}), false,
       "in.json:ids[25]: the id must be a non-empty string or an integer"},
      {"columns: a parent of the wrong type", columnsText("parents", {{30, "[]"}}), false,
       "node \"30\": the parent must be a string, an integer or null"},
      {"columns: a label of the wrong type", columnsText("labels", {{27, "{}"}}), false,
       "node \"27\": the label must be a string or a number"},
      {"columns: a missing parent late", columnsText("parents", {{39, "\"404\""}}), false,
       "in.json:[39]: node \"39\": parent \"404\" does not exist"},
      {"columns: a duplicate id late", columnsText("ids", {{34, "\"17\""}}), false,
       "in.json:[34]: node \"17\": duplicate id, first used at [17]"},
      {"columns: the earlier of two faults",
       columnsText("values", {{38, "false"}, {22, "\"1e999\""}}), false,
       "in.json:ids[22]: node \"22\": weight \"1e999\" is not finite"},
      {"columns: weights ignored", columnsText("", {}), true, "",
       [](ReadOptions& o) { o.noWeight = true; }},
      // Disk-usage exports.
      {"disk usage", diskUsageText({}), true, "entries were excluded from the scan"},
      {"disk usage: apparent sizes", diskUsageText({}), true, "",
       [](ReadOptions& o) { o.apparentSize = true; }},
      {"disk usage: folders without sizes", diskUsageText({}, false), true, ""},
      {"disk usage: a bad size late", diskUsageText({{33, "{\"name\":\"bad\",\"dsize\":-5}"}}),
       false, "in.json:folder \"d32 \xC3\xA9\", entry 1: dsize -5 is negative"},
      {"disk usage: a name of the wrong type", diskUsageText({{29, "{\"name\":[5],\"dsize\":1}"}}),
       false, "in.json:folder \"d26 \xC3\xA9\", entry 3: the name must be a string"},
      {"disk usage: an entry that is no object", diskUsageText({{31, "\"x\""}}), false,
       ": an entry must be an object or a list led by one"},
      {"disk usage: an empty folder", diskUsageText({{24, "[]"}}), false,
       ": a folder's list must begin with its own object"},
      {"disk usage: a bad size before an empty folder",
       diskUsageText({{17, "{\"name\":\"s\",\"dsize\":\"big\"}"}, {24, "[]"}}), false,
       ": dsize \"big\" is not a number"},
      {"disk usage: an empty folder before a bad size",
       diskUsageText({{8, "[]"}, {33, "{\"name\":\"s\",\"dsize\":null}"}}), false,
       ": a folder's list must begin with its own object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadOptions options;
    if (c.options) c.options(options);
    const Reading whole = expectSameInStretches(c.text, options);
    ASSERT_EQ(whole.ok, c.ok) << whole.error;
    if (!c.ok) {
      EXPECT_NE(whole.error.find(c.expected), std::string::npos) << whole.error;
    } else {
      EXPECT_GE(whole.tree.size(), static_cast<std::size_t>(NODES));
      if (!c.expected.empty()) {
        ASSERT_FALSE(whole.tree.notes.empty());
        EXPECT_NE(whole.tree.notes.front().find(c.expected), std::string::npos)
            << whole.tree.notes.front();
      }
    }
  }
}

/// Inputs large enough to be read on several threads without being told:
/// the stretches and threads chosen from the size give the one-thread reading.
TEST(JsonStretches, LargeInputsGiveTheOneThreadReading) {
  constexpr int LARGE = 70000;
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"flat", flatText({}, LARGE)},
      {"flat: a bad weight near the end",
       flatText({{LARGE - 9, "{\"id\":1,\"value\":\"?\"}"}}, LARGE)},
      {"flat: a duplicate id near the end", flatText({{LARGE - 5, "{\"id\":\"17\"}"}}, LARGE)},
      {"nested", nestedText({}, false, LARGE)},
      {"nested: a node that is no object near the end",
       nestedText({{LARGE - 3, "5"}}, false, LARGE)},
      {"columns", columnsText("", {}, LARGE)},
      {"columns: a missing parent near the end",
       columnsText("parents", {{LARGE - 2, "\"x\""}}, LARGE)},
  };
  for (const auto& [what, text] : inputs) {
    SCOPED_TRACE(what);
    const Reading whole = readIn(text, {}, detail::JsonParts{0, 1});
    expectSameReading(whole, readIn(text, {}, detail::JsonParts{}));
    EXPECT_EQ(whole.ok, std::string(what).find(':') == std::string::npos) << whole.error;
  }
}

/// What the one-thread reading gives on the inputs above, by hand: ids of both
/// kinds matched, weights from texts, names as their bytes, hard links
/// counted once per device, folders' devices passed to their entries.
TEST(JsonStretches, TheReadingIsRight) {
  const Reading flat = readIn(flatText({}), {}, detail::JsonParts{3, 3});
  ASSERT_TRUE(flat.ok) << flat.error;
  EXPECT_EQ(flat.tree.parent[0], TreeData::NO_PARENT);
  EXPECT_EQ(flat.tree.parent[8], 3u);
  EXPECT_EQ(flat.tree.names[11], nameOf(11));
  EXPECT_EQ(flat.tree.ids[11], "11");
  EXPECT_EQ(flat.tree.weights[11], 11.5);
  EXPECT_TRUE(std::isnan(flat.tree.weights[12]));
  EXPECT_TRUE(std::isnan(flat.tree.weights[13]));
  EXPECT_EQ(flat.tree.weights[14], 14.0);

  const Reading nested = readIn(nestedText({}), {}, detail::JsonParts{2, 3});
  ASSERT_TRUE(nested.ok) << nested.error;
  // Depth first: node 1 of the text's order is the root's first child (k 1),
  // node 2 that one's first child (k 3).
  EXPECT_EQ(nested.tree.names[2], nameOf(3));
  EXPECT_EQ(nested.tree.parent[2], 1u);
  EXPECT_EQ(nested.tree.weights[1], 1.0);  // "value" as a text

  const Reading du = readIn(diskUsageText({}), {}, detail::JsonParts{1, 3});
  ASSERT_TRUE(du.ok) << du.error;
  EXPECT_TRUE(du.tree.weightsAreBytes);
  EXPECT_GT(du.tree.unreadable, 0u);
  // Nine folders hold a name of the same inode; their top folders are on
  // device 7 or on the root's: one name counts on each.
  std::size_t counted = 0, empty = 0;
  for (std::size_t k = 0; k < du.tree.size(); ++k) {
    if (du.tree.names[k].back() != '@') continue;
    ++(du.tree.weights[k] > 0 ? counted : empty);
  }
  EXPECT_EQ(counted, 2u);
  EXPECT_EQ(empty, 7u);
  EXPECT_NE(std::find(du.tree.notes.begin(), du.tree.notes.end(),
                      "7 more names of hard-linked files count as empty"),
            du.tree.notes.end());
}

}  // namespace
}  // namespace hv
