/*
 * Writes a drawing as tab-separated text: a header line, then one row per node. The columns depend
 * on the data: the weight comparison needs old weights, the item column needs items. For each row
 * a writer loads one node into its views, reserves the most space the row can take and fills it
 * through a bare pointer, so the header, the reserved size and the order of the writes must change
 * together.
 */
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
#include "write/FrameworkText.h"
#include "write/NodeViews.h"
#include "write/OutputBuffer.h"

namespace hv {

using namespace writers;

bool writeTsv(const Drawing& d, std::ostream& out, std::string& error,
              std::atomic<std::uint64_t>* progress) {
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  OutputBuffer sink(out);
  const bool compared = !d.oldWeight.empty();
  sink.text.append(std::string("id\tname\tparent\t"));
  if (compared) sink.text.append(std::string("weight\toldWeight\tchange\t"));
  if (!d.items.empty()) sink.text.append(std::string("items\t"));
  sink.text.append(
      std::string("viewLayout\tviewSize\tviewShape\tviewPolygonCoords\tviewLabelPaths\t"
                  "viewLabelPathsSize\n"));
  // The framework's text forms, written here without a stream per value;
  // they hold no tab, line break or backslash, so they need no escapes.
  auto makeWriter = [&d, compared] {
    // Each writer carries its own name string and views from row to row, so two writers share no
    // scratch state.
    return [&d, compared, name = std::string(), views = NodeViews(d)](TextBuffer& text,
                                                                      std::uint32_t k) mutable {
      views.load(k);
      name.clear();
      appendTsvField(name, d.names[k]);
      // This must be an upper bound, as nothing below checks for space: name is measured after
      // escaping, and the 2 added to the points stands for layout and size.
      char* o = text.room(80 + 3 * (NUMBER_CHARS + 1) + name.size() +
                          (views.polygonPoints + views.labelPoints + 2) * (STREAM_POINT_CHARS + 2) +
                          views.heightCount * (STREAM_NUMBER_CHARS + 2));
      o = putNumber(o, k);
      *o++ = '\t';
      o = put(o, name);
      *o++ = '\t';
      // A node without a parent leaves the field empty, but the tab stays so that the columns line
      // up.
      if (d.parent[k] != Drawing::NO_PARENT) o = putNumber(o, d.parent[k]);
      *o++ = '\t';
      if (compared) {
        o = putShortest(o, d.weight[k]);
        *o++ = '\t';
        o = putShortest(o, d.oldWeight[k]);
        *o++ = '\t';
        o = putShortest(o, d.weight[k] - d.oldWeight[k]);
        *o++ = '\t';
      }
      if (!d.items.empty()) {
        o = putNumber(o, d.items[k]);
        *o++ = '\t';
      }
      o = putStreamPoint(o, views.layout);
      *o++ = '\t';
      o = putStreamPoint(o, views.size);
      *o++ = '\t';
      o = putNumber(o, views.shape);
      const std::pair<const float*, unsigned int> lists[] = {{views.polygon, views.polygonPoints},
                                                             {views.labelPath, views.labelPoints}};
      for (const auto& [points, count] : lists) {
        o = put(o, "\t(");
        for (unsigned int i = 0; i < count; ++i) {
          if (i > 0) o = put(o, ", ");
          o = putStreamPoint(o, points + 3 * i);
        }
        *o++ = ')';
      }
      o = put(o, "\t(");
      // Heights often repeat along a label: a repeated one is copied.
      const char* from = o;
      std::size_t length = 0;
      double previous = 0;
      for (std::size_t i = 0; i < views.heightCount; ++i) {
        const double h = views.labelHeights[i];
        if (i > 0) o = put(o, ", ");
        // 0 and -0 compare equal, so the signs are compared too. Heights 1.5, 1.5, 2 format the
        // first, copy its 3 characters for the second and format the third.
        if (i > 0 && h == previous && !std::signbit(h) == !std::signbit(previous)) {
          std::memcpy(o, from, length);
          o += length;
        } else {
          from = o;
          o = putStreamNumber(o, h);
          length = static_cast<std::size_t>(o - from);
          previous = h;
        }
      }
      o = put(o, ")\n");
      text.commit(o);
    };
  };
  sink.writeNodes(n, makeWriter, progress);
  return sink.finish(error);
}

}  // namespace hv
