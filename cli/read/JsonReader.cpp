// JSON trees: either nested objects ({"name", "children": [...], value}) or a
// flat list of records ([{"id", "parent", "name", value}, ...]).

#include <simdjson.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <tuple>

#include "base/Pages.h"
#include "base/Threads.h"
#include "read/ReaderSupport.h"

namespace hv {
namespace detail {
namespace {

namespace dom = simdjson::dom;
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

/// The two keys a weight may come from, chosen node by node: the one asked
/// for, else "size" when the default "value" was asked for.
struct WeightKeys {
  explicit WeightKeys(const ReadOptions& options)
      : primary(options.weightKey),
        fallback(!options.weightKeyGiven && options.weightKey != "size" ? "size" : ""),
        used(!options.noWeight) {}

  std::string primary;
  std::string fallback;
  bool used;
  bool primarySeen = false;
  bool fallbackSeen = false;
};

/// A JSON weight: a number, a text holding one, or null for none.
bool jsonWeight(dom::element value, double& weight, std::string& shown, std::string& why) {
  switch (value.type()) {
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
      weight = double(value);
      shown = simdjson::minify(value);
      return checkWeight(weight, why);
    case dom::element_type::NULL_VALUE:
      weight = NONE;
      return true;
    case dom::element_type::STRING: {
      std::string_view text = value.get_string().value_unsafe();
      shown = inQuotes(text);
      return parseWeight(text, weight, why);
    }
    default:
      shown = simdjson::minify(value);
      if (shown.size() > 40) shown.replace(40, std::string::npos, "...");
      why = "is not a number";
      return false;
  }
}

/// A name or id as text: a string as it stands, an integer in decimal.
bool jsonText(dom::element value, bool integersOnly, std::string& text) {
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

/// Reads the weight of one node: its primary key's value, else its fallback
/// key's; `place()` says where it is, for a message (it is called only then,
/// as finding a nested path takes a walk). Returns false on a bad value of the
/// key the weight comes from.
template <typename Place>
bool nodeWeights(WeightKeys& keys, const dom::element* primary, const dom::element* fallback,
                 const Place& place, double& weight, std::string& error) {
  weight = NONE;
  if (!keys.used) return true;
  if (primary) keys.primarySeen = true;
  if (fallback) keys.fallbackSeen = true;
  // A null value counts as none: the fallback key then gives the weight.
  const dom::element* from = primary && !(fallback && primary->is_null()) ? primary : fallback;
  if (!from) return true;
  std::string shown, why;
  if (!jsonWeight(*from, weight, shown, why)) {
    error = place() + ": weight " + shown + " " + why;
    return false;
  }
  return true;
}

/// A record or node a thread reads at least, and the bytes of text it
/// copies at least, before another thread is worth starting.
constexpr std::size_t NODES_PER_THREAD = std::size_t{1} << 15;
constexpr std::size_t BYTES_PER_THREAD = std::size_t{1} << 22;

/// Reads items [0, n) in stretches on several threads: `work(first, last,
/// message)` reads a stretch in order and returns the first item of it that
/// failed, with `message` set, or `last`. Returns the first item that failed
/// in the order of the items (n if none) and its message; every stretch
/// before it was read whole, those after it may have been skipped, so the
/// result is the one of a reading in order. Stretches are taken in order,
/// as each thread gets done with one.
template <typename Work>
std::size_t inStretches(std::size_t n, JsonParts parts, std::string& message, const Work& work) {
  unsigned threads = parts.threads > 0 ? parts.threads : threadsFor(n, NODES_PER_THREAD);
  std::size_t size = parts.perStretch;
  if (size == 0) size = threads <= 1 ? n : (n + 8 * threads - 1) / (8 * threads);
  size = std::max<std::size_t>(1, size);
  const std::size_t count = (n + size - 1) / size;
  threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, count)));
  std::vector<std::string> messages(count);
  std::atomic<std::size_t> next{0}, failed{n};
  onThreads(threads, [&](unsigned) {
    for (;;) {
      const std::size_t stretch = next.fetch_add(1, std::memory_order_relaxed);
      const std::size_t first = stretch * size;
      // Stretches come in order: once one starts past a failure, all later do.
      if (stretch >= count || first > failed.load(std::memory_order_relaxed)) return;
      const std::size_t last = std::min(n, first + size);
      const std::size_t at = work(first, last, messages[stretch]);
      if (at >= last) continue;
      std::size_t seen = failed.load(std::memory_order_relaxed);
      while (at < seen && !failed.compare_exchange_weak(seen, at, std::memory_order_relaxed)) {
      }
    }
  });
  const std::size_t at = failed.load();
  if (at < n) message = std::move(messages[at / size]);
  return at;
}

/// Runs `jobs` (the making of large vectors, mostly) at the same time, on
/// as many threads as `parts` allows for `items` items: filling a large
/// vector's memory the first time takes long on some systems.
void atTheSameTime(std::size_t items, JsonParts parts,
                   const std::vector<std::function<void()>>& jobs) {
  const unsigned wanted = parts.threads > 0 ? parts.threads : threadsFor(items, NODES_PER_THREAD);
  const auto threads = static_cast<unsigned>(std::min<std::size_t>(wanted, jobs.size()));
  onThreads(threads, [&](unsigned t) {
    for (std::size_t k = t; k < jobs.size(); k += std::max(1u, threads)) jobs[k]();
  });
}

/// The number of entries of a list: the parse keeps it only up to 2^24 - 1,
/// a longer list is counted.
std::size_t entriesOf(dom::array list) {
  constexpr std::size_t KEPT = 0xFFFFFF;
  if (list.size() < KEPT) return list.size();
  std::size_t count = 0;
  for (auto it = list.begin(); it != list.end(); ++it) ++count;
  return count;
}

/// The elements of a list, so that threads can read them by index. O(n),
/// nothing but steps along the parsed document.
std::vector<dom::element> elementsOf(dom::array list) {
  std::vector<dom::element> elements;
  elements.reserve(entriesOf(list));
  for (dom::element element : list) elements.push_back(element);
  return elements;
}

/// A flag set by any of the threads.
struct SeenFlag {
  std::atomic<bool> value{false};
  void note(bool seen) {
    if (seen) value.store(true, std::memory_order_relaxed);
  }
  bool get() const { return value.load(std::memory_order_relaxed); }
};

bool anyWeight(const TreeData& out) {
  for (double w : out.weights)
    if (!std::isnan(w)) return true;
  return false;
}

/// Refuses a weight key that was asked for and that no node has; notes that
/// every leaf counts 1 when no node has a value under the usual keys.
bool settleWeights(const WeightKeys& keys, const ReadOptions& options, TreeData& out,
                   std::string& error) {
  if (!keys.used) return true;
  if (!keys.primarySeen && !keys.fallbackSeen && options.weightKeyGiven) {
    error = out.source + ": no node has the weight key " + inQuotes(options.weightKey);
    return false;
  }
  if (!options.weightKeyGiven && !anyWeight(out))
    out.notes.push_back("no node has a value (" + inQuotes(keys.primary) +
                        (keys.fallback.empty() ? "" : " or " + inQuotes(keys.fallback)) +
                        "): every leaf counts 1; name the field of the values with --weight");
  return true;
}

/// Refuses a field asked for (to colour by) that no node has.
bool settleField(bool seen, const ReadOptions& options, const TreeData& out, std::string& error) {
  if (seen || options.extraColumn.empty()) return true;
  error = out.source + ": no node has the field " + inQuotes(options.extraColumn);
  return false;
}

/// The path of a nested node, as in "children[3].children[0]" ("[2].children[0]"
/// in a list of trees). A path of more than a few steps shows its first and
/// last ones around the number left out, so that a message stays one short line.
std::string nestedPlace(const TreeData& out, const std::vector<std::uint32_t>& position,
                        std::uint32_t node, bool forest) {
  constexpr std::size_t SHOWN_EACH_END = 3;
  std::vector<std::uint32_t> steps;
  std::uint32_t top = node;
  for (std::uint32_t k = node; out.parent[k] != TreeData::NO_PARENT; k = out.parent[k]) {
    steps.push_back(position[k]);
    top = out.parent[k];
  }
  std::string path = forest ? "[" + std::to_string(position[top]) + "]" : std::string();
  const std::size_t count = steps.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (count > 2 * SHOWN_EACH_END + 1 && i == SHOWN_EACH_END) {
      path += ".(" + std::to_string(count - 2 * SHOWN_EACH_END) + " more levels)";
      i = count - SHOWN_EACH_END - 1;
      continue;
    }
    path += (path.empty() ? "" : ".") + std::string("children[") +
            std::to_string(steps[count - 1 - i]) + "]";
  }
  if (path.empty()) path = "root";
  std::string place = out.source + ":" + path;
  if (!out.names[node].empty()) place += ": node " + inQuotes(out.names[node]);
  return place;
}

/// Nested objects: one tree, or with `forest` a list of trees, each a root.
/// A first pass along the tree numbers the nodes (depth first, in the order
/// of the text) and finds each one's parent and children; then the nodes'
/// names, weights and fields are read in stretches on several threads.
/// `objects` is the number of objects in the text, which no count of nodes exceeds.
bool readNested(dom::element root, bool forest, std::size_t objects, const ReadOptions& options,
                JsonParts parts, TreeData& out, std::string& error) {
  std::vector<std::uint32_t> position;  // index among its siblings, for messages
  std::vector<dom::element> nodes;      // each node's object
  const std::size_t most = std::min<std::size_t>(objects, TreeData::NO_PARENT);
  out.parent.reserve(most);
  position.reserve(most);
  nodes.reserve(most);
  struct Pending {
    dom::array::iterator next, end;
    std::uint32_t parent;
    std::uint32_t count;
  };
  std::vector<Pending> stack;
  // What stopped the first pass, at the node `faultAt` (the nodes before it
  // are read, and also that node when its children are not a list).
  enum class Fault { None, TooMany, NotObject, ChildrenNotList } fault = Fault::None;
  std::uint32_t faultAt = 0;

  // Numbers one node object; pushes its children, if any.
  auto visit = [&](dom::element value, std::uint32_t parent, std::uint32_t index) -> bool {
    const auto node = static_cast<std::uint32_t>(out.parent.size());
    if (node == TreeData::NO_PARENT - 1) {
      fault = Fault::TooMany, faultAt = node;
      return false;
    }
    out.parent.push_back(parent);
    position.push_back(index);
    nodes.push_back(value);
    dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
      fault = Fault::NotObject, faultAt = node;
      return false;
    }
    dom::element children;
    bool hasChildren = false;
    for (dom::key_value_pair field : object)
      if (field.key == "children") children = field.value, hasChildren = true;
    if (hasChildren && !children.is_null()) {
      dom::array list;
      if (children.get_array().get(list) != simdjson::SUCCESS) {
        fault = Fault::ChildrenNotList, faultAt = node;
        return false;
      }
      stack.push_back({list.begin(), list.end(), node, 0});
    }
    return true;
  };

  if (forest) {
    dom::array trees = root.get_array().value_unsafe();
    stack.push_back({trees.begin(), trees.end(), TreeData::NO_PARENT, 0});
  } else {
    visit(root, TreeData::NO_PARENT, 0);
  }
  while (fault == Fault::None && !stack.empty()) {
    Pending& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      continue;
    }
    dom::element child = *top.next;
    ++top.next;
    const std::uint32_t index = top.count++;
    visit(child, top.parent, index);  // may grow the stack: `top` is stale now
  }

  const std::size_t count = out.parent.size();
  atTheSameTime(count, parts,
                {[&] { out.names.resize(count); },
                 [&] {
                   out.weights.assign(count, NONE);
                   out.lines.assign(count, 0);
                 },
                 [&] {
                   if (!options.extraColumn.empty()) out.column.resize(count);
                 }});
  const std::size_t read = fault == Fault::NotObject ? faultAt : count;
  WeightKeys keys(options);
  SeenFlag extraSeen, primarySeen, fallbackSeen;  // some node has the field, the weight keys
  auto readStretch = [&](std::size_t first, std::size_t last, std::string& message) {
    WeightKeys stretchKeys = keys;
    bool stretchExtra = false;
    std::size_t k = first;
    for (; k < last; ++k) {
      const auto node = static_cast<std::uint32_t>(k);
      auto place = [&] { return nestedPlace(out, position, node, forest); };
      dom::element fieldName, fieldPrimary, fieldFallback;
      const dom::element *name = nullptr, *primary = nullptr, *fallback = nullptr;
      const dom::object object = nodes[k].get_object().value_unsafe();
      for (dom::key_value_pair field : object) {
        if (!options.extraColumn.empty() && field.key == options.extraColumn) {
          jsonText(field.value, false, out.column[k]);
          stretchExtra = true;
        }
        if (field.key == "name") {
          fieldName = field.value, name = &fieldName;
        } else if (field.key == "children") {
          // read by the first pass
        } else if (field.key == stretchKeys.primary) {
          fieldPrimary = field.value, primary = &fieldPrimary;
        } else if (!stretchKeys.fallback.empty() && field.key == stretchKeys.fallback) {
          fieldFallback = field.value, fallback = &fieldFallback;
        }
      }
      if (name && !name->is_null() && !jsonText(*name, false, out.names[k])) {
        message = place() + ": the name must be a string or a number";
        break;
      }
      if (!nodeWeights(stretchKeys, primary, fallback, place, out.weights[k], message)) break;
    }
    extraSeen.note(stretchExtra);
    primarySeen.note(stretchKeys.primarySeen);
    fallbackSeen.note(stretchKeys.fallbackSeen);
    return k;
  };
  if (inStretches(read, parts, error, readStretch) < read) return false;
  switch (fault) {
    case Fault::None:
      break;
    case Fault::TooMany:
      error = out.source + ": too many nodes";
      return false;
    case Fault::NotObject:
      error = nestedPlace(out, position, faultAt, forest) + ": a node must be an object, not " +
              simdjson::minify(nodes[faultAt]).substr(0, 40);
      return false;
    case Fault::ChildrenNotList:
      error = nestedPlace(out, position, faultAt, forest) + ": \"children\" must be a list";
      return false;
  }
  keys.primarySeen = primarySeen.get();
  keys.fallbackSeen = fallbackSeen.get();
  return settleWeights(keys, options, out, error) &&
         settleField(extraSeen.get(), options, out, error);
}

/// Looks up the parents of an id/parent input on the threads `parts` allows.
bool resolveParentIds(TreeData& out, const std::vector<std::string>& parentIds, JsonParts parts,
                      std::string& error) {
  const unsigned threads =
      parts.threads > 0 ? parts.threads : threadsFor(parentIds.size(), std::size_t{1} << 16);
  return resolveParents(out, &parentIds, 1, RecordPlace::ListIndex, error, threads);
}

/// A flat list of records: the records are gathered in one pass along the
/// list, then read into their places in stretches on several threads.
bool readFlat(dom::array array, const ReadOptions& options, JsonParts parts, TreeData& out,
              std::string& error) {
  // The records gathered and the vectors they go to made at the same time.
  const std::size_t n = entriesOf(array);
  if (n == 0) {
    error = out.source + ": the list holds no records";
    return false;
  }
  std::vector<dom::element> records;
  std::vector<std::string> parentIds;
  atTheSameTime(n, parts,
                {[&] { records = elementsOf(array); }, [&] { parentIds.resize(n); },
                 [&] { out.names.resize(n); }, [&] { out.ids.resize(n); },
                 [&] {
                   out.parent.assign(n, TreeData::NO_PARENT);
                   out.weights.resize(n);
                   out.lines.assign(n, 0);
                   if (!options.extraColumn.empty()) out.column.resize(n);
                 }});
  WeightKeys keys(options);
  SeenFlag extraSeen, primarySeen, fallbackSeen;  // some record has the field, the weight keys

  auto readStretch = [&](std::size_t first, std::size_t last, std::string& message) {
    WeightKeys stretchKeys = keys;
    bool stretchExtra = false;
    std::size_t index = first;
    std::string idText;
    // Where the record stands, made only for a message.
    auto place = [&] {
      std::string where = out.source + ":[" + std::to_string(index) + "]";
      return idText.empty() ? where : where + ": node " + inQuotes(idText);
    };
    auto fail = [&](std::string text) {
      message = std::move(text);
      return false;
    };
    auto readRecord = [&](dom::element record) {
      idText.clear();
      if (record.type() != dom::element_type::OBJECT)
        return fail(place() + ": a record must be an object");
      if (index == TreeData::NO_PARENT - 1) return fail(place() + ": too many records");
      dom::object object;
      if (record.get_object().get(object) != simdjson::SUCCESS) return fail(std::string());
      dom::element id, parent, name, primary, fallback;
      bool hasId = false, hasParent = false, hasName = false, hasPrimary = false,
           hasFallback = false;
      for (dom::key_value_pair field : object) {
        if (!options.extraColumn.empty() && field.key == options.extraColumn) {
          jsonText(field.value, false, out.column[index]);
          stretchExtra = true;
        }
        if (field.key == "id") {
          id = field.value, hasId = true;
        } else if (field.key == "parent") {
          parent = field.value, hasParent = true;
        } else if (field.key == "name") {
          name = field.value, hasName = true;
        } else if (field.key == stretchKeys.primary) {
          primary = field.value, hasPrimary = true;
        } else if (!stretchKeys.fallback.empty() && field.key == stretchKeys.fallback) {
          fallback = field.value, hasFallback = true;
        }
      }
      if (!hasId) return fail(place() + ": the record has no \"id\"");
      if (!jsonText(id, true, idText) || idText.empty())
        return fail(place() + ": the id must be a non-empty string or an integer, not " +
                    simdjson::minify(id).substr(0, 40));
      if (hasParent && !parent.is_null() && !jsonText(parent, true, parentIds[index]))
        return fail(place() + ": the parent must be a string, an integer or null");
      std::string& nameText = out.names[index];
      if (hasName && !name.is_null() && !jsonText(name, false, nameText))
        return fail(place() + ": the name must be a string or a number");
      if (nameText.empty()) nameText = idText;
      if (!nodeWeights(stretchKeys, hasPrimary ? &primary : nullptr,
                       hasFallback ? &fallback : nullptr, place, out.weights[index], message))
        return false;
      out.ids[index] = std::move(idText);
      return true;
    };
    for (; index < last; ++index)
      if (!readRecord(records[index])) break;
    extraSeen.note(stretchExtra);
    primarySeen.note(stretchKeys.primarySeen);
    fallbackSeen.note(stretchKeys.fallbackSeen);
    return index;
  };
  if (inStretches(n, parts, error, readStretch) < n) return false;
  keys.primarySeen = primarySeen.get();
  keys.fallbackSeen = fallbackSeen.get();
  return settleWeights(keys, options, out, error) &&
         settleField(extraSeen.get(), options, out, error) &&
         resolveParentIds(out, parentIds, parts, error);
}

/// Parallel lists, one entry per node: "parents" and "ids" (or, without ids,
/// the labels standing for them), "labels" or "names", and the values.
bool readColumns(dom::object columns, const ReadOptions& options, JsonParts parts, TreeData& out,
                 std::string& error) {
  const std::string valuesKey = options.weightKeyGiven ? options.weightKey : "values";
  dom::array ids, parents, labels, values;
  bool hasIds = false, hasLabels = false, hasValues = false;
  std::string labelsKey = "labels";
  for (dom::key_value_pair field : columns) {
    dom::array* list = nullptr;
    if (field.key == "ids") {
      list = &ids, hasIds = true;
    } else if (field.key == "parents") {
      list = &parents;
    } else if (field.key == "labels" || (field.key == "names" && !hasLabels)) {
      list = &labels, hasLabels = true, labelsKey = std::string(field.key);
    } else if (field.key == valuesKey && !options.noWeight) {
      list = &values, hasValues = true;
    } else if (field.key == "branchvalues") {
      // Plotly's own word for what a value on an inner node means.
      std::string_view word;
      if (field.value.get_string().get(word) == simdjson::SUCCESS) {
        if (word == "total") out.innerValues = TreeData::InnerValues::Totals;
        if (word == "remainder") out.innerValues = TreeData::InnerValues::Own;
      }
    }
    if (list == nullptr) continue;
    if (field.value.get_array().get(*list) != simdjson::SUCCESS) {
      error = out.source + ":" + std::string(field.key) + ": must be a list";
      return false;
    }
  }
  if (!hasIds && !hasLabels) {
    error = out.source + ": parallel lists need \"ids\" or \"labels\" beside \"parents\"";
    return false;
  }
  if (options.weightKeyGiven && !options.noWeight && !hasValues) {
    error = out.source + ": no list " + inQuotes(valuesKey) + " for the weights";
    return false;
  }
  const std::size_t n = hasIds ? ids.size() : labels.size();
  const std::string idsKey = hasIds ? "ids" : labelsKey;
  for (auto [list, key, present] :
       {std::tuple{&parents, std::string("parents"), true},
        std::tuple{&labels, labelsKey, hasLabels}, std::tuple{&values, valuesKey, hasValues}}) {
    if (present && list->size() != n) {
      error = out.source + ":" + key + ": " + std::to_string(list->size()) + " entries where " +
              idsKey + " has " + std::to_string(n);
      return false;
    }
  }
  if (n == 0) {
    error = out.source + ": the lists hold no nodes";
    return false;
  }
  if (n >= TreeData::NO_PARENT - 1) {
    error = out.source + ": too many nodes";
    return false;
  }
  // The lists' entries by index, each list gathered on a thread of its own
  // (an absent list has no tape and stays empty) while the vectors they go
  // to are made.
  std::vector<dom::element> idAt, parentAt, labelAt, valueAt;
  std::vector<std::string> parentIds;
  atTheSameTime(
      n, parts,
      {[&] { idAt = elementsOf(hasIds ? ids : labels); }, [&] { parentAt = elementsOf(parents); },
       [&] {
         if (hasLabels) labelAt = elementsOf(labels);
       },
       [&] {
         if (hasValues) valueAt = elementsOf(values);
       },
       [&] { parentIds.resize(n); }, [&] { out.names.resize(n); }, [&] { out.ids.resize(n); },
       [&] {
         out.parent.assign(n, TreeData::NO_PARENT);
         out.weights.assign(n, NONE);
         out.lines.assign(n, 0);
       }});
  auto readStretch = [&](std::size_t first, std::size_t last, std::string& message) {
    std::size_t k = first;
    for (; k < last; ++k) {
      // Where the entry stands, made only for a message.
      auto place = [&] { return out.source + ":" + idsKey + "[" + std::to_string(k) + "]"; };
      std::string& id = out.ids[k];
      std::string& name = out.names[k];
      if (!jsonText(idAt[k], true, id) || id.empty()) {
        message = place() + ": the id must be a non-empty string or an integer";
        break;
      }
      if (!parentAt[k].is_null() && !jsonText(parentAt[k], true, parentIds[k])) {
        message = place() + ": node " + inQuotes(id) +
                  ": the parent must be a string, an integer or null";
        break;
      }
      if (hasLabels && !labelAt[k].is_null() && !jsonText(labelAt[k], false, name)) {
        message = place() + ": node " + inQuotes(id) + ": the label must be a string or a number";
        break;
      }
      if (hasValues) {
        std::string shown, why;
        if (!jsonWeight(valueAt[k], out.weights[k], shown, why)) {
          message = place() + ": node " + inQuotes(id) + ": weight " + shown + " " + why;
          break;
        }
      }
      if (name.empty()) name = id;
    }
    return k;
  };
  if (inStretches(n, parts, error, readStretch) < n) return false;
  if (!options.noWeight && !anyWeight(out)) {
    std::string taken = "ids from " + inQuotes(idsKey) + ", parents from \"parents\"";
    if (hasLabels) taken += ", names from " + inQuotes(labelsKey);
    out.notes.push_back(taken +
                        (hasValues ? "; the list " + inQuotes(valuesKey) + " holds no values"
                                   : "; no list " + inQuotes(valuesKey)) +
                        ": every leaf counts 1; name the list of the values with --weight");
  }
  return resolveParentIds(out, parentIds, parts, error);
}

/// A disk-usage export: [major, minor, {metadata}, [dir-info, entries...]],
/// where a folder is a list led by its own object and a file is an object.
bool isDiskUsageExport(dom::array list) {
  auto it = list.begin();
  if (it == list.end() || !(*it).is_int64()) return false;
  ++it;
  if (it == list.end() || !(*it).is_int64()) return false;
  ++it;
  if (it == list.end() || !(*it).is_object()) return false;
  ++it;
  return it != list.end() && (*it).is_array();
}

/// Reads a disk-usage export: disk usage ("dsize") or, with apparentSize,
/// file sizes ("asize"); a folder's own size is its own value beside its
/// entries', as the tool counted it; a file with several hard links counts
/// once. Entries with "read_error" count as unreadable, "excluded" ones in a
/// note; both weigh what the export gives them (usually nothing).
/// `objects` is the number of objects in the text, which no count of entries exceeds.
bool readDiskUsage(dom::array list, std::size_t objects, const ReadOptions& options,
                   JsonParts parts, TreeData& out, std::string& error) {
  const char* sizeKey = options.apparentSize ? "asize" : "dsize";
  // A first pass along the export numbers the entries and finds their
  // parents; then the entries are read in stretches on several threads, and
  // last the devices and hard links are settled in order.
  std::vector<dom::element> infos;     // each entry's own object
  std::vector<std::uint32_t> indices;  // its place in its folder's list, for messages
  std::vector<bool> isFolder;
  const std::size_t most = std::min<std::size_t>(objects, TreeData::NO_PARENT);
  out.parent.reserve(most);
  infos.reserve(most);
  indices.reserve(most);
  isFolder.reserve(most);
  struct Pending {
    dom::array::iterator next, end;
    std::uint32_t parent;
    std::uint32_t index;
  };
  std::vector<Pending> stack;
  auto place = [&](std::uint32_t parent, std::uint32_t index) {
    std::string where = out.source + ":";
    if (parent != TreeData::NO_PARENT) where += "folder " + inQuotes(out.names[parent]) + ", ";
    return where + "entry " + std::to_string(index);
  };
  // What stopped the first pass, before the entry it would have numbered.
  enum class Fault { None, TooMany, NotObject, EmptyFolder } fault = Fault::None;
  std::uint32_t faultParent = 0, faultIndex = 0;
  auto add = [&](dom::element info, std::uint32_t parent, std::uint32_t index, bool folder) {
    if (!info.is_object()) {
      fault = Fault::NotObject, faultParent = parent, faultIndex = index;
      return false;
    }
    if (out.parent.size() == TreeData::NO_PARENT - 1) {
      fault = Fault::TooMany;
      return false;
    }
    out.parent.push_back(parent);
    infos.push_back(info);
    indices.push_back(index);
    isFolder.push_back(folder);
    return true;
  };
  auto folder = [&](dom::array entries, std::uint32_t parent, std::uint32_t index) {
    auto it = entries.begin();
    if (it == entries.end()) {
      fault = Fault::EmptyFolder, faultParent = parent, faultIndex = index;
      return;
    }
    if (!add(*it, parent, index, true)) return;
    ++it;
    stack.push_back({it, entries.end(), static_cast<std::uint32_t>(out.parent.size() - 1), 0});
  };
  auto root = list.begin();
  for (int skip = 0; skip < 3; ++skip) ++root;
  folder((*root).get_array().value_unsafe(), TreeData::NO_PARENT, 0);
  while (fault == Fault::None && !stack.empty()) {
    Pending& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      continue;
    }
    dom::element entry = *top.next;
    ++top.next;
    const std::uint32_t index = ++top.index;
    const std::uint32_t parent = top.parent;
    dom::array entries;
    if (entry.get_array().get(entries) == simdjson::SUCCESS)
      folder(entries, parent, index);  // `top` is stale now
    else
      add(entry, parent, index, false);
  }

  const std::size_t n = out.parent.size();
  // By entry: its own "dev" and "ino", and what it says of itself.
  enum : unsigned char { SIZED = 1, OWN_DEVICE = 2, LINKED = 4 };
  std::vector<std::uint64_t> devices, inodes;
  std::vector<unsigned char> marks;
  atTheSameTime(
      n, parts,
      {[&] { out.names.resize(n); },
       [&] {
         out.weights.resize(n);
         out.lines.assign(n, 0);
       },
       [&] { devices.resize(n); }, [&] { inodes.resize(n); }, [&] { marks.assign(n, 0); }});
  std::atomic<std::uint64_t> unreadable{0}, excluded{0};
  auto readStretch = [&](std::size_t first, std::size_t last, std::string& message) {
    std::uint64_t stretchUnreadable = 0, stretchExcluded = 0;
    std::size_t k = first;
    for (; k < last; ++k) {
      double size = 0;
      bool hardLinked = false, hasInode = false;
      unsigned char mark = 0;
      const dom::object object = infos[k].get_object().value_unsafe();
      for (dom::key_value_pair field : object) {
        if (field.key == "name") {
          if (!jsonText(field.value, false, out.names[k])) {
            message = "the name must be a string";
            break;
          }
        } else if (field.key == sizeKey) {
          mark |= SIZED;
          std::string shown, why;
          if (!jsonWeight(field.value, size, shown, why) || std::isnan(size)) {
            message = std::string(sizeKey) + " " + shown + " " + (why.empty() ? "is missing" : why);
            break;
          }
        } else if (field.key == "dev" && field.value.is_uint64()) {
          devices[k] = field.value.get_uint64().value_unsafe();
          mark |= OWN_DEVICE;
        } else if (field.key == "ino" && field.value.is_uint64()) {
          inodes[k] = field.value.get_uint64().value_unsafe(), hasInode = true;
        } else if (field.key == "hlnkc") {
          hardLinked = field.value.is_bool() && field.value.get_bool().value_unsafe();
        } else if (field.key == "read_error") {
          stretchUnreadable += field.value.is_bool() && field.value.get_bool().value_unsafe();
        } else if (field.key == "excluded") {
          ++stretchExcluded;
        }
      }
      if (!message.empty()) break;
      if (hardLinked && hasInode) mark |= LINKED;
      marks[k] = mark;
      out.weights[k] = options.noWeight ? NONE : size;
    }
    unreadable += stretchUnreadable;
    excluded += stretchExcluded;
    return k;
  };
  std::string why;
  if (const std::size_t k = inStretches(n, parts, why, readStretch); k < n) {
    error = place(out.parent[k], indices[k]) + ": " + why;
    return false;
  }
  switch (fault) {
    case Fault::None:
      break;
    case Fault::TooMany:
      error = out.source + ": too many entries";
      return false;
    case Fault::NotObject:
      error = place(faultParent, faultIndex) + ": an entry must be an object or a list led by one";
      return false;
    case Fault::EmptyFolder:
      error = place(faultParent, faultIndex) + ": a folder's list must begin with its own object";
      return false;
  }
  // An entry is on its own device, else on its folder's; a file with several
  // hard links counts at its first name met.
  std::set<std::pair<std::uint64_t, std::uint64_t>> linked;  // (device, inode) counted
  std::uint64_t linksSkipped = 0, folders = 0, foldersUnsized = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!(marks[k] & OWN_DEVICE))
      devices[k] = out.parent[k] == TreeData::NO_PARENT ? 0 : devices[out.parent[k]];
    if ((marks[k] & LINKED) && !linked.insert({devices[k], inodes[k]}).second) {
      if (!options.noWeight) out.weights[k] = 0;  // counted at its first name
      ++linksSkipped;
    }
    if (isFolder[k]) {
      ++folders;
      foldersUnsized += !(marks[k] & SIZED);  // gdu gives folders no size of their own
    }
  }
  out.unreadable += unreadable.load();
  out.weightsAreBytes = !options.noWeight;
  out.innerValues = TreeData::InnerValues::Own;
  const std::uint64_t excludedCount = excluded.load();
  if (excludedCount > 0)
    out.notes.push_back(std::to_string(excludedCount) +
                        (excludedCount == 1 ? " entry was" : " entries were") +
                        " excluded from the scan");
  if (linksSkipped > 0)
    out.notes.push_back(std::to_string(linksSkipped) +
                        (linksSkipped == 1 ? " more name of a hard-linked file counts as empty"
                                           : " more names of hard-linked files count as empty"));
  if (foldersUnsized > 0 && !options.noWeight)
    out.notes.push_back((foldersUnsized == folders
                             ? std::string("its folders carry")
                             : std::to_string(foldersUnsized) + " of its " +
                                   std::to_string(folders) + " folders carry") +
                        " no " + inQuotes(sizeKey) +
                        " of their own: the total leaves out the space those folders take "
                        "themselves, which the tool that wrote it counts in its own total");
  return true;
}

/// The shapes of JSON read, for the message on any other.
constexpr const char* JSON_SHAPES =
    "a nested tree {\"name\", \"children\": [...]}, a list of such trees, a list of "
    "records [{\"id\", \"parent\"}, ...], parallel lists {\"ids\", \"parents\", "
    "\"labels\", \"values\"}, or a disk-usage export [1, 2, {...}, [...]]";

/// Which shape an object has: parallel lists when it holds "parents" (and no
/// "children"), a nested tree when it holds any field of one, else neither.
enum class ObjectShape { Nested, Columns, Unknown };
ObjectShape objectShape(dom::object object, const ReadOptions& options) {
  bool nested = false, columns = false;
  for (dom::key_value_pair field : object) {
    if (field.key == "name" || field.key == "children" || field.key == options.weightKey ||
        (!options.weightKeyGiven && field.key == "size"))
      nested = true;
    else if (field.key == "parents" && field.value.is_array())
      columns = true;
  }
  if (columns && !nested) return ObjectShape::Columns;
  return nested ? ObjectShape::Nested : ObjectShape::Unknown;
}

/// A list is a list of nested trees (a forest) unless it reads as records:
/// an entry names a "parent", or no entry has "children" and one has an "id".
/// A tree may be a single leaf, so every entry counts, not only the first.
bool isListOfTrees(dom::array list) {
  bool children = false, id = false, any = false;
  for (dom::element entry : list) {
    any = true;
    dom::object object;
    if (entry.get_object().get(object) != simdjson::SUCCESS) return false;
    for (dom::key_value_pair field : object) {
      if (field.key == "parent") return false;
      if (field.key == "children") children = true;
      if (field.key == "id") id = true;
    }
  }
  return any && (children || !id);
}

}  // namespace

bool readJson(std::string_view text, const ReadOptions& options, TreeData& out, std::string& error,
              JsonParts parts) {
  text = withoutBom(text);
  // The parser reads a little past the end of its text: it gets a padded copy,
  // made in stretches on several threads, which also count the brackets.
  // Each level of a nested tree opens an object and a list; the parser must
  // be allowed as many open levels as the text has brackets.
  simdjson::padded_string padded(text.size());
  if (padded.data() == nullptr) {
    error = out.source + ": the input is too large to parse";
    return false;
  }
  askForHugePages(padded.data(), text.size());
  const unsigned copiers = parts.threads > 0 ? std::min(parts.threads, threadsFor(text.size(), 1))
                                             : threadsFor(text.size(), BYTES_PER_THREAD);
  std::vector<std::size_t> objectCounts(copiers, 0), listCounts(copiers, 0);
  onThreads(copiers, [&](unsigned t) {
    const std::size_t first = text.size() * t / copiers;
    const std::size_t last = text.size() * (t + 1) / copiers;
    std::memcpy(padded.data() + first, text.data() + first, last - first);
    std::size_t objectCount = 0, listCount = 0;
    for (std::size_t i = first; i < last; ++i) {
      objectCount += text[i] == '{';
      listCount += text[i] == '[';
    }
    objectCounts[t] = objectCount;
    listCounts[t] = listCount;
  });
  std::size_t objects = 0, depth = 2;
  for (unsigned t = 0; t < copiers; ++t) {
    objects += objectCounts[t];
    depth += objectCounts[t] + listCounts[t];
  }
  // The document's buffers too, which the parse would otherwise allocate
  // itself, so that they can be given large pages before they are filled.
  dom::parser parser;
  const std::size_t capacity = std::max<std::size_t>(text.size(), 64);
  if (parser.allocate(capacity, depth) != simdjson::SUCCESS ||
      parser.doc.allocate(capacity) != simdjson::SUCCESS) {
    error = out.source + ": the input is too large to parse";
    return false;
  }
  askForHugePages(parser.doc.tape.get(), capacity * sizeof(std::uint64_t));
  askForHugePages(parser.doc.string_buf.get(), capacity / 3 * 5);
  askForHugePages(parser.implementation->structural_indexes.get(),
                  capacity * sizeof(std::uint32_t));
  dom::element root;
  auto failure = parser.parse(padded.data(), text.size(), false).get(root);
  if (failure != simdjson::SUCCESS) {
    std::uint32_t line = 0, column = 0;
    std::string what;
    if (findJsonFault(text, line, column, what))
      error = out.source + ":" + std::to_string(line) + ":" + std::to_string(column) +
              ": not valid JSON: " + what;
    else  // the grammar holds, yet the parser refused: no better place is known
      error = out.source + ":1:1: not valid JSON: " + simdjson::error_message(failure);
    return false;
  }
  dom::array records;
  if (root.get_array().get(records) == simdjson::SUCCESS) {
    if (isListOfTrees(records)) return readNested(root, true, objects, options, parts, out, error);
    if (isDiskUsageExport(records))
      return readDiskUsage(records, objects, options, parts, out, error);
    return readFlat(records, options, parts, out, error);
  }
  dom::object object;
  if (root.get_object().get(object) == simdjson::SUCCESS) {
    switch (objectShape(object, options)) {
      case ObjectShape::Nested:
        return readNested(root, false, objects, options, parts, out, error);
      case ObjectShape::Columns:
        return readColumns(object, options, parts, out, error);
      case ObjectShape::Unknown:
        break;
    }
    std::string keys;
    std::size_t count = 0;
    for (dom::key_value_pair field : object) {
      if (++count > 5) {
        keys += ", ...";
        break;
      }
      keys += (keys.empty() ? "" : ", ") + inQuotes(field.key);
    }
    error = out.source + ": the JSON object (keys: " + (keys.empty() ? "none" : keys) +
            ") has none of the shapes read: " + JSON_SHAPES;
    return false;
  }
  error = out.source +
          ": the JSON must be an object (a nested tree) or a list of records; read are " +
          JSON_SHAPES;
  return false;
}

}  // namespace detail
}  // namespace hv
