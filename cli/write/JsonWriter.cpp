/*
 * Turns a drawing into one JSON object whose "nodes" array holds an object per node, with the keys
 * that a bit mask selects. parseJsonFields makes the mask from a comma-separated list, and
 * writeJson takes it after checking the drawing. OutputBuffer::writeNodes then calls a writer for
 * each node, possibly on several threads, so each writer owns its scratch string and view values
 * and only reads the drawing. A node's text is measured first, then written through a raw pointer
 * into room reserved once.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <velmora/CoordVectorProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/IntegerProperty.h>
#include <velmora/LayoutProperty.h>
#include <velmora/SizeProperty.h>

#include "text/TextEncoding.h"
#include "write/DataWriters.h"
#include "write/NodeViews.h"
#include "write/OutputBuffer.h"

namespace hv {

using namespace writers;

namespace {

// The id entry has to stay first: the error text in parseJsonFields leaves out the separating
// comma at JSON_ID alone.
const std::pair<const char*, unsigned> JSON_FIELDS[] = {
    {"id", JSON_ID},
    {"name", JSON_NAME},
    {"parent", JSON_PARENT},
    {"depth", JSON_DEPTH},
    {"weight", JSON_WEIGHT},
    {"viewLayout", JSON_VIEW_LAYOUT},
    {"viewSize", JSON_VIEW_SIZE},
    {"viewShape", JSON_VIEW_SHAPE},
    {"viewPolygonCoords", JSON_VIEW_POLYGON_COORDS},
    {"viewLabelPaths", JSON_VIEW_LABEL_PATHS},
    {"viewLabelPathsSize", JSON_VIEW_LABEL_PATHS_SIZE},
    {"x0", JSON_X0},
    {"x1", JSON_X1},
    {"y0", JSON_Y0},
    {"y1", JSON_Y1},
    {"inputId", JSON_INPUT_ID},
    {"inputParent", JSON_INPUT_PARENT},
};

/// A point as JSON writes it: "[x,y,z]".
constexpr std::size_t JSON_POINT_CHARS = 3 * NUMBER_CHARS + 5;
// Needs JSON_POINT_CHARS of room: three numbers, two brackets and two commas. A coordinate that is
// not finite becomes null.
char* putPoint(char* o, const float* p) {
  *o++ = '[';
  o = putFloat(o, p[0]);
  *o++ = ',';
  o = putFloat(o, p[1]);
  *o++ = ',';
  o = putFloat(o, p[2]);
  *o++ = ']';
  return o;
}

}  // namespace

// An empty list selects all fields. Words must match exactly, spaces included, and a repeated word
// changes nothing. On failure `fields` keeps the bits found so far.
bool parseJsonFields(const std::string& list, unsigned& fields, std::string& error) {
  fields = list.empty() ? static_cast<unsigned>(JSON_ALL_FIELDS) : 0u;
  std::size_t from = 0;
  // With <=, a trailing comma is refused: "id," leaves `from` at 3, the list's length, and one
  // more pass finds an empty word. Plain "id" also ends with `from` at 3, but past its length of
  // 2.
  while (!list.empty() && from <= list.size()) {
    std::size_t comma = std::min(list.find(',', from), list.size());
    std::string word = list.substr(from, comma - from);
    bool known = false;
    for (const auto& [name, bit] : JSON_FIELDS) {
      if (word == name) {
        fields |= bit;
        known = true;
      }
    }
    if (!known) {
      error = "--fields: no field \"" + word + "\"; the fields are ";
      for (const auto& field : JSON_FIELDS) {
        if (field.second != JSON_ID) error += ", ";
        error += field.first;
      }
      return false;
    }
    from = comma + 1;
  }
  return true;
}

bool writeJson(const Drawing& d, std::ostream& out, std::string& error, unsigned fields,
               std::atomic<std::uint64_t>* progress) {
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  OutputBuffer sink(out);
  sink.text.append("{\"nodes\": [", 11);
  // Called once for each formatter, so no two threads share a name buffer or a NodeViews.
  auto makeWriter = [&d, fields] {
    // The view values are made only when a field shows them.
    constexpr unsigned VIEWS = JSON_VIEW_LAYOUT | JSON_VIEW_SIZE | JSON_VIEW_SHAPE |
                               JSON_VIEW_POLYGON_COORDS | JSON_VIEW_LABEL_PATHS |
                               JSON_VIEW_LABEL_PATHS_SIZE;
    return [&d, fields, name = std::string(), views = NodeViews(d)](TextBuffer& text,
                                                                    std::uint32_t k) mutable {
      // Must come before the room is reckoned, which needs this node's point and height counts.
      if (fields & VIEWS) views.load(k);
      name.clear();
      if (fields & JSON_NAME) appendJsonString(name, d.names[k]);
      // The ids as JSON strings, after the name in the same scratch.
      const std::size_t nameEnd = name.size();
      // The scratch holds the name in [0, nameEnd), the id in [nameEnd, idEnd) and the parent's id
      // in the rest. An absent id leaves its range empty, which idText turns into null.
      std::size_t idEnd = nameEnd;
      const bool ids = !d.inputIds.empty();
      if (ids && (fields & JSON_INPUT_ID) && !d.inputIdOf(k).empty()) {
        appendJsonString(name, d.inputIdOf(k));
        idEnd = name.size();
      }
      if (ids && (fields & JSON_INPUT_PARENT) && !d.inputIdOf(d.parent[k]).empty()) {
        appendJsonString(name, d.inputIdOf(d.parent[k]));
      }
      auto idText = [&](std::size_t from, std::size_t to) {
        return from == to ? std::string_view("null")
                          : std::string_view(name).substr(from, to - from);
      };
      const bool shown = (fields & VIEWS) != 0;
      // The 2 are the layout and size points, written besides the outline and the label path.
      const std::size_t points = shown ? views.polygonPoints + views.labelPoints + 2 : 0;
      const std::size_t heights = shown ? views.heightCount : 0;
      // Nothing checks the bound while writing, so a new key or value must be counted here. Until
      // the commit no more room may be asked for, as growing moves the text and leaves `o` behind.
      char* o = text.room(400 + 2 * (NUMBER_CHARS + 16) + name.size() +
                          points * (JSON_POINT_CHARS + 1) + heights * (NUMBER_CHARS + 1));
      // The comma goes before each node but node 0, so blocks formatted apart join up without
      // knowing which is last.
      o = k == 0 ? put(o, "\n{") : put(o, ",\n{");
      bool first = true;
      auto key = [&](const auto& literal) {
        if (!first) *o++ = ',';
        first = false;
        o = put(o, literal);
      };
      if (fields & JSON_ID) {
        key("\"id\":");
        o = putNumber(o, k);
      }
      if (fields & JSON_NAME) {
        key("\"name\":");
        o = put(o, std::string_view(name).substr(0, nameEnd));
      }
      if (fields & JSON_PARENT) {
        key("\"parent\":");
        o = d.parent[k] == Drawing::NO_PARENT ? put(o, "null") : putNumber(o, d.parent[k]);
      }
      if (fields & JSON_DEPTH) {
        key("\"depth\":");
        o = putNumber(o, d.depth[k]);
      }
      if (fields & JSON_WEIGHT) {
        key("\"weight\":");
        o = putShortest(o, d.weight[k]);
        // The old weight, the change and the item count have no bits of their own: they come with
        // the weight when the drawing has them.
        if (!d.oldWeight.empty()) {
          key("\"oldWeight\":");
          o = putShortest(o, d.oldWeight[k]);
          key("\"change\":");
          o = putShortest(o, d.weight[k] - d.oldWeight[k]);
        }
        if (!d.items.empty()) {
          key("\"items\":");
          o = putNumber(o, d.items[k]);
        }
      }
      if (fields & JSON_VIEW_LAYOUT) {
        key("\"viewLayout\":");
        o = putPoint(o, views.layout);
      }
      if (fields & JSON_VIEW_SIZE) {
        key("\"viewSize\":");
        o = putPoint(o, views.size);
      }
      if (fields & JSON_VIEW_SHAPE) {
        key("\"viewShape\":");
        o = putNumber(o, views.shape);
      }
      auto list = [&o](const float* p, unsigned int count) {
        *o++ = '[';
        for (unsigned int i = 0; i < count; ++i) {
          if (i > 0) *o++ = ',';
          o = putPoint(o, p + 3 * i);
        }
        *o++ = ']';
      };
      if (fields & JSON_VIEW_POLYGON_COORDS) {
        key("\"viewPolygonCoords\":");
        list(views.polygon, views.polygonPoints);
      }
      if (fields & JSON_VIEW_LABEL_PATHS) {
        key("\"viewLabelPaths\":");
        list(views.labelPath, views.labelPoints);
      }
      if (fields & JSON_VIEW_LABEL_PATHS_SIZE) {
        key("\"viewLabelPathsSize\":");
        *o++ = '[';
        // Heights often repeat along a label: a repeated one is copied.
        const char* from = o;
        std::size_t length = 0;
        double previous = 0;
        for (std::size_t i = 0; i < heights; ++i) {
          const double h = views.labelHeights[i];
          if (i > 0) *o++ = ',';
          // The signs are compared because 0 and -0 are equal but print differently. A NaN equals
          // nothing, so it is set afresh as null.
          if (i > 0 && h == previous && !std::signbit(h) == !std::signbit(previous)) {
            std::memcpy(o, from, length);
            o += length;
          } else {
            from = o;
            o = putShortest(o, h);
            length = static_cast<std::size_t>(o - from);
            previous = h;
          }
        }
        *o++ = ']';
      }
      if (fields & (JSON_X0 | JSON_X1 | JSON_Y0 | JSON_Y1)) {
        SectorSpan span;
        sectorSpanOf(d.sectorOf(k), span);
        const std::pair<const char(&)[6], double> spans[] = {
            {"\"x0\":", span.x0}, {"\"x1\":", span.x1}, {"\"y0\":", span.y0}, {"\"y1\":", span.y1}};
        // The bit moves on at every pass, shown or not, so JSON_X0, JSON_X1, JSON_Y0 and JSON_Y1
        // must be consecutive bits in the order of `spans`.
        unsigned bit = JSON_X0;
        for (const auto& [literal, value] : spans) {
          if (fields & bit) {
            key(literal);
            o = putFloat(o, static_cast<float>(value));
          }
          bit <<= 1;
        }
      }
      if (fields & JSON_INPUT_ID) {
        key("\"inputId\":");
        o = put(o, idText(nameEnd, idEnd));
      }
      if (fields & JSON_INPUT_PARENT) {
        key("\"inputParent\":");
        o = put(o, idText(idEnd, name.size()));
      }
      *o++ = '}';
      text.commit(o);
    };
  };
  // The stream has failed by now, so finish fails too and sets the error.
  if (!sink.writeNodes(n, makeWriter, progress)) return sink.finish(error);
  if (n == 0) {
    sink.text.append("]}\n", 3);
  } else {
    sink.text.append("\n]}\n", 4);
  }
  return sink.finish(error);
}

}  // namespace hv
