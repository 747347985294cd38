// JSON trees: either nested objects ({"name", "children": [...], value}) or a
// flat list of records ([{"id", "parent", "name", value}, ...]).

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ReaderSupport.h"

namespace hv {
namespace detail {
namespace {

namespace dom = simdjson::dom;
// Parses the whole text into a simdjson document, then picks a reader by the type of the root: a
// list goes to `readFlat`, an object to `readNested`. Both give every node to `nodeWeights` in the
// order of the node numbers and call `settleWeights` once at the end, because only then is it
// known whether the primary weight key occurred. `WeightKeys` carries that state between the
// calls. The flat form also collects parent ids and links them after the last record, while the
// nested form knows each parent as it goes.
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

/// The two keys a weight may come from: the one asked for, and "size" when
/// the default "value" was asked for and no node has it.
struct WeightKeys {
  // An empty `fallback` means there is none: the user named a key, or the key is already "size".
  explicit WeightKeys(const ReadOptions& options)
      : primary(options.weightKey),
        fallback(!options.weightKeyGiven && options.weightKey != "size" ? "size" : ""),
        used(!options.noWeight) {}

  std::string primary;
  std::string fallback;
  bool used;
  // Set as soon as the key is met, even with a null value; that alone rules the fallback out.
  bool primarySeen = false;
  bool fallbackSeen = false;
  std::vector<double> fallbackWeights;  // filled only once a fallback key is met
  std::string fallbackError;            // the first bad fallback value, reported if it is used
};

/// A JSON weight: a number, a text holding one, or null for none.
bool jsonWeight(dom::element value, double& weight, std::string& shown, std::string& why) {
  switch (value.type()) {
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
      // A 64-bit integer beyond 2^53 may be rounded here, but `shown` is made from the JSON value
      // and keeps its digits for the message.
      weight = double(value);
      shown = simdjson::minify(value);
      return checkWeight(weight, why);
    case dom::element_type::NULL_VALUE:
      // NaN stands for "no weight", which differs from a weight of 0.
      weight = NONE;
      return true;
    case dom::element_type::STRING: {
      std::string_view text = value.get_string().value_unsafe();
      shown = inQuotes(text);
      return parseWeight(text, weight, why);
    }
    default:
      shown = simdjson::minify(value);
      // A list or object may be huge, so a message quotes its first 40 bytes and "...".
      if (shown.size() > 40) shown.replace(40, std::string::npos, "...");
      why = "is not a number";
      return false;
  }
}

/// A name or id as text: a string as it stands, an integer in decimal.
bool jsonText(dom::element value, bool integersOnly, std::string& text) {
  // Ids and parents become text, so the integer 7 and the string "7" are the same id. With
  // `integersOnly`, 7.0 and true are refused. Null, lists and objects return false and leave
  // `text` as it was.
  switch (value.type()) {
    case dom::element_type::STRING:
      text = std::string(value.get_string().value_unsafe());
      return true;
    case dom::element_type::INT64:
      text = std::to_string(value.get_int64().value_unsafe());
      return true;
    case dom::element_type::UINT64:
      text = std::to_string(value.get_uint64().value_unsafe());
      return true;
    case dom::element_type::DOUBLE:
    case dom::element_type::BOOL:
      if (integersOnly) return false;
      text = simdjson::minify(value);
      return true;
    default:
      return false;
  }
}

/// Reads the weight fields of one node; `place()` says where it is, for a
/// message (it is called only then, as finding a nested path takes a walk). Appends to the
/// fallback weights. Returns false on a bad value of the primary key.
template <typename Place>
bool nodeWeights(WeightKeys& keys, const dom::element* primary, const dom::element* fallback,
                 std::uint32_t node, const Place& place, double& weight, std::string& error) {
  weight = NONE;
  if (!keys.used) return true;
  std::string shown, why;
  if (primary) {
    keys.primarySeen = true;
    if (!jsonWeight(*primary, weight, shown, why)) {
      error = place() + ": weight " + shown + " " + why;
      return false;
    }
  }
  if (fallback) {
    if (!keys.fallbackSeen) {
      keys.fallbackSeen = true;
      // Pads for the nodes already read, so that the list lines up with the node numbers. If the
      // key is first met at node 3, three NaNs go in and the push below puts the value at index 3.
      keys.fallbackWeights.assign(node, NONE);
    }
    double value = NONE;
    // A bad fallback value does not fail at once, since a later node may still have the primary
    // key and make it irrelevant. The first message is kept for `settleWeights`.
    if (!jsonWeight(*fallback, value, shown, why) && keys.fallbackError.empty())
      keys.fallbackError = place() + ": weight " + shown + " " + why;
    keys.fallbackWeights.push_back(value);
  } else if (keys.fallbackSeen) {
    // Once begun, the list must grow by one for each node, or later weights would land on the
    // wrong nodes.
    keys.fallbackWeights.push_back(NONE);
  }
  return true;
}

/// Puts the fallback weights in place when the primary key was never met.
bool settleWeights(WeightKeys& keys, const ReadOptions& options, TreeData& out,
                   std::string& error) {
  // One node with the primary key is enough to keep the primary weights for the whole tree; nodes
  // without it stay NaN.
  if (!keys.used || keys.primarySeen) return true;
  if (keys.fallbackSeen) {
    if (!keys.fallbackError.empty()) {
      error = keys.fallbackError;
      return false;
    }
    // The swap works because the list has exactly one entry per node by now.
    out.weights.swap(keys.fallbackWeights);
    return true;
  }
  // Only a key the user asked for must exist. With the default key and no "size" either, the tree
  // is accepted without weights.
  if (options.weightKeyGiven) {
    error = out.source + ": no node has the weight key " + inQuotes(options.weightKey);
    return false;
  }
  return true;
}

/// The path of a nested node, as in "children[3].children[0]".
std::string nestedPlace(const TreeData& out, const std::vector<std::uint32_t>& position,
                        std::uint32_t node) {
  std::vector<std::uint32_t> steps;
  // Climbs from the node to the root, so the steps come out deepest first and are joined in
  // reverse below. The root adds no step. `position` must already hold an entry for the node and
  // all its ancestors.
  for (std::uint32_t k = node; out.parent[k] != TreeData::NO_PARENT; k = out.parent[k])
    steps.push_back(position[k]);
  std::string path;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    path += (path.empty() ? "" : ".") + std::string("children[") + std::to_string(*it) + "]";
  if (path.empty()) path = "root";
  std::string place = out.source + ":" + path;
  if (!out.names[node].empty()) place += ": node " + inQuotes(out.names[node]);
  return place;
}

// Goes depth first in document order, with a stack of half-read child lists in place of recursion,
// so deep input cannot exhaust the call stack. A node is added before its children, so a parent's
// number is lower than theirs.
bool readNested(dom::element root, const ReadOptions& options, TreeData& out, std::string& error) {
  WeightKeys keys(options);
  std::vector<std::uint32_t> position;  // index among its siblings, for messages
  struct Pending {
    // These point into the parser's document, which `readJson` keeps alive until this reader
    // returns.
    dom::array::iterator next, end;
    std::uint32_t parent;
    std::uint32_t count;
  };
  std::vector<Pending> stack;

  // Adds one node object; pushes its children, if any.
  auto visit = [&](dom::element value, std::uint32_t parent, std::uint32_t index) -> bool {
    if (out.size() == TreeData::NO_PARENT - 1) {
      error = out.source + ": too many nodes";
      return false;
    }
    // The node is added empty before its value is checked, because `nestedPlace` needs its number
    // and position to word an error.
    const std::uint32_t node = addNode(out, parent, std::string(), NONE, 0);
    position.push_back(index);
    if (value.type() != dom::element_type::OBJECT) {
      error = nestedPlace(out, position, node) + ": a node must be an object, not " +
              simdjson::minify(value).substr(0, 40);
      return false;
    }
    // The values are copied out of the loop, as a pointer into `field` would dangle after its
    // turn. A null pointer means the key is absent; if a key is repeated, the last one counts.
    dom::element fieldName, fieldChildren, fieldPrimary, fieldFallback;
    const dom::element *name = nullptr, *children = nullptr, *primary = nullptr,
                       *fallback = nullptr;
    dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return false;
    if (!options.extraColumn.empty()) out.column.emplace_back();
    for (dom::key_value_pair field : object) {
      // Tested apart from the chain below, so the extra column may also be "name" or the weight
      // key.
      if (!options.extraColumn.empty() && field.key == options.extraColumn) {
        // The result is ignored on purpose: a null, list or object just leaves the cell empty.
        jsonText(field.value, false, out.column[node]);
      }
      if (field.key == "name") {
        fieldName = field.value, name = &fieldName;
      } else if (field.key == "children") {
        fieldChildren = field.value, children = &fieldChildren;
      } else if (field.key == keys.primary) {
        fieldPrimary = field.value, primary = &fieldPrimary;
      } else if (!keys.fallback.empty() && field.key == keys.fallback) {
        fieldFallback = field.value, fallback = &fieldFallback;
      }
    }
    if (name && !name->is_null() && !jsonText(*name, false, out.names[node])) {
      error = nestedPlace(out, position, node) + ": the name must be a string or a number";
      return false;
    }
    if (!nodeWeights(
            keys, primary, fallback, node, [&] { return nestedPlace(out, position, node); },
            out.weights[node], error))
      return false;
    if (children && !children->is_null()) {
      if (!children->is_array()) {
        error = nestedPlace(out, position, node) + ": \"children\" must be a list";
        return false;
      }
      dom::array list;
      if (children->get_array().get(list) != simdjson::SUCCESS) return false;
      // The children are not visited here, only queued; an empty list is popped again on the next
      // turn of the loop.
      stack.push_back({list.begin(), list.end(), node, 0});
    }
    return true;
  };

  if (!visit(root, TreeData::NO_PARENT, 0)) return false;
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      continue;
    }
    // The child is taken and the iterator and count moved on before the visit, because the visit
    // may push a list and move the stack's storage.
    dom::element child = *top.next;
    ++top.next;
    const std::uint32_t index = top.count++;
    if (!visit(child, top.parent, index)) return false;  // may grow the stack: `top` is stale now
  }
  return settleWeights(keys, options, out, error);
}

bool readFlat(dom::array records, const ReadOptions& options, TreeData& out, std::string& error) {
  WeightKeys keys(options);
  // One entry per record, in step with `out.ids`; an empty text means the record names no parent.
  std::vector<std::string> parentIds;
  std::uint32_t index = 0;
  std::string idText;
  // Where the record stands, made only for a message.
  auto place = [&] {
    std::string where = out.source + ":[" + std::to_string(index) + "]";
    return idText.empty() ? where : where + ": node " + inQuotes(idText);
  };
  for (dom::element record : records) {
    // Clears the id of the record before, which was moved from, so a message made before this id
    // is read shows only the index.
    idText.clear();
    if (record.type() != dom::element_type::OBJECT) {
      error = place() + ": a record must be an object";
      return false;
    }
    if (out.size() == TreeData::NO_PARENT - 1) {
      error = place() + ": too many records";
      return false;
    }
    dom::object object;
    if (record.get_object().get(object) != simdjson::SUCCESS) return false;
    dom::element id, parent, name, primary, fallback;
    bool hasId = false, hasParent = false, hasName = false, hasPrimary = false, hasFallback = false;
    // One cell per record, even if the key is absent, keeps the column in step with the nodes.
    if (!options.extraColumn.empty()) out.column.emplace_back();
    for (dom::key_value_pair field : object) {
      if (!options.extraColumn.empty() && field.key == options.extraColumn) {
        jsonText(field.value, false, out.column.back());
      }
      if (field.key == "id") {
        id = field.value, hasId = true;
      } else if (field.key == "parent") {
        parent = field.value, hasParent = true;
      } else if (field.key == "name") {
        name = field.value, hasName = true;
      } else if (field.key == keys.primary) {
        primary = field.value, hasPrimary = true;
      } else if (!keys.fallback.empty() && field.key == keys.fallback) {
        fallback = field.value, hasFallback = true;
      }
    }
    if (!hasId) {
      error = place() + ": the record has no \"id\"";
      return false;
    }
    // An empty id is refused, as it could not be told from the empty text that marks a missing
    // parent.
    if (!jsonText(id, true, idText) || idText.empty()) {
      error = place() + ": the id must be a non-empty string or an integer, not " +
              simdjson::minify(id).substr(0, 40);
      return false;
    }
    std::string parentText;
    if (hasParent && !parent.is_null() && !jsonText(parent, true, parentText)) {
      error = place() + ": the parent must be a string, an integer or null";
      return false;
    }
    std::string nameText;
    if (hasName && !name.is_null() && !jsonText(name, false, nameText)) {
      error = place() + ": the name must be a string or a number";
      return false;
    }
    // A record with no name, a null one or an empty one is shown by its id.
    if (nameText.empty()) nameText = idText;
    double weight = NONE;
    // `index` equals the number of nodes added so far, and so the number this record's node will
    // get; the fallback padding relies on it.
    if (!nodeWeights(keys, hasPrimary ? &primary : nullptr, hasFallback ? &fallback : nullptr,
                     index, place, weight, error))
      return false;
    // Every record starts as a top node, since its parent may come later in the list;
    // `resolveParents` does the linking at the end.
    addNode(out, TreeData::NO_PARENT, std::move(nameText), weight, 0);
    out.ids.push_back(std::move(idText));
    parentIds.push_back(std::move(parentText));
    ++index;
  }
  if (out.size() == 0) {
    error = out.source + ": the list holds no records";
    return false;
  }
  // Parents are resolved only if the weights were settled, so `error` keeps the first failure.
  return settleWeights(keys, options, out, error) &&
         resolveParents(out, parentIds, RecordPlace::ListIndex, error);
}

}  // namespace

bool readJson(std::string_view text, const ReadOptions& options, TreeData& out,
              std::string& error) {
  text = withoutBom(text);
  // Each level of a nested tree opens an object and a list; the parser must
  // be allowed as many open levels as the text has brackets.
  std::size_t depth = 2;
  // Brackets inside strings are counted too, which can only make the limit larger than needed. For
  // {"children":[{}]} the count is 3 and the limit 5.
  for (char c : text) depth += (c == '{' || c == '[');
  dom::parser parser;
  if (parser.allocate(std::max<std::size_t>(text.size(), 64), depth) != simdjson::SUCCESS) {
    error = out.source + ": the input is too large to parse";
    return false;
  }
  dom::element root;
  // The `true` lets simdjson copy the text into a padded buffer of its own, since a string_view
  // does not promise the spare bytes that it reads past the end.
  auto failure = parser.parse(text.data(), text.size(), true).get(root);
  if (failure != simdjson::SUCCESS) {
    std::uint32_t line = 0, column = 0;
    std::string what;
    if (findJsonFault(text, line, column, what))
      error = out.source + ":" + std::to_string(line) + ":" + std::to_string(column) +
              ": not valid JSON: " + what;
    else
      error = out.source + ": not valid JSON: " + simdjson::error_message(failure);
    return false;
  }
  dom::array records;
  // On an object this returns an error code and does not throw, so it doubles as the type test.
  if (root.get_array().get(records) == simdjson::SUCCESS)
    return readFlat(records, options, out, error);
  if (root.is_object()) return readNested(root, options, out, error);
  error = out.source + ": the JSON must be an object (a nested tree) or a list of records";
  return false;
}

}  // namespace detail
}  // namespace hv
