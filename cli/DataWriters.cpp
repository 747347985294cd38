#include "DataWriters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <velmora/CoordVectorProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/IntegerProperty.h>
#include <velmora/LayoutProperty.h>
#include <velmora/SizeProperty.h>

#include "NumberFormat.h"
#include "Palette.h"
#include "TextEncoding.h"
#include "Visibility.h"

namespace hv {

namespace {

constexpr std::size_t CHUNK = 1 << 16;

/// Collects output text and hands it to the stream in large pieces.
class Sink {
 public:
  explicit Sink(std::ostream& out) : out_(out) { text.reserve(2 * CHUNK); }
  void maybeFlush() {
    if (text.size() >= CHUNK) flush();
  }
  bool flush() {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
    return static_cast<bool>(out_);
  }
  std::string text;

 private:
  std::ostream& out_;
};

bool complete(const Drawing& d, std::string& error) {
  if (d.graph == nullptr || d.polygons == nullptr || d.labelPaths == nullptr ||
      d.labelSizes == nullptr || d.layout == nullptr || d.size == nullptr || d.shape == nullptr) {
    error = "the drawing lacks the layout's view properties";
    return false;
  }
  std::size_t n = d.names.size();
  if (d.parent.size() != n || d.depth.size() != n || d.weight.size() != n || d.branch.size() != n) {
    error = "the drawing's node lists differ in length";
    return false;
  }
  return true;
}

bool finish(Sink& sink, std::ostream& out, std::string& error) {
  if (!sink.flush() || !out.flush()) {
    error = "write error";
    return false;
  }
  return true;
}

void appendNumber(std::string& s, std::uint32_t v) {
  s += std::to_string(v);
}

void appendPoint(std::string& s, const vlm::Coord& p) {
  s += '[';
  appendShortest(s, static_cast<float>(p.x()));
  s += ',';
  appendShortest(s, static_cast<float>(p.y()));
  s += ',';
  appendShortest(s, static_cast<float>(p.z()));
  s += ']';
}

/// A point of the layout on the picture.
struct Frame {
  double minX = 0, maxY = 0, scale = 1, margin = 0;
  double x(double lx) const { return (lx - minX) * scale + margin; }
  double y(double ly) const { return (maxY - ly) * scale + margin; }
};

void appendXY(std::string& s, double x, double y) {
  appendFixed(s, x, 2);
  s += ' ';
  appendFixed(s, y, 2);
}

double distance(double ax, double ay, double bx, double by) {
  return std::hypot(bx - ax, by - ay);
}

/// The length of a sector's outer arc and the width of its ring, in layout
/// units. The outline runs along the inner arc and back along the outer one,
/// so the last point lies straight outwards of the first.
void sectorMeasures(const std::vector<vlm::Coord>& polygon, double& arc, double& width) {
  arc = 0;
  width = 0;
  std::size_t n = polygon.size();
  if (n < 4) return;
  for (std::size_t i = n / 2 + 1; i < n; ++i) {
    arc += distance(polygon[i - 1].x(), polygon[i - 1].y(), polygon[i].x(), polygon[i].y());
  }
  width = distance(polygon[0].x(), polygon[0].y(), polygon[n - 1].x(), polygon[n - 1].y());
}

/// Deep paths keep their first and last names only.
constexpr std::uint32_t TOOLTIP_LEVELS = 16;

std::string tooltipPath(const Drawing& d, std::uint32_t n) {
  std::vector<std::uint32_t> chain;
  bool cut = false;
  for (std::uint32_t m = n; m != Drawing::NO_PARENT && m < d.parent.size(); m = d.parent[m]) {
    if (chain.size() == TOOLTIP_LEVELS) {
      cut = true;
      while (d.parent[m] != Drawing::NO_PARENT && d.parent[m] < d.parent.size()) m = d.parent[m];
      chain.push_back(m);
      break;
    }
    chain.push_back(m);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '/';
    path += toDisplayText(d.names[*it]);
    if (cut && it == chain.rbegin())
      path += "/\xE2\x80\xA6";  // an ellipsis for the levels left out
  }
  return path;
}

}  // namespace

std::vector<std::uint32_t> topDownOrder(const Drawing& d) {
  const std::size_t n = d.parent.size();
  std::vector<std::uint32_t> begin(n + 1, 0), child;
  for (std::uint32_t p : d.parent) {
    if (p < n) ++begin[p + 1];
  }
  for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  child.resize(begin[n]);
  std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (d.parent[i] < n) child[next[d.parent[i]]++] = i;
  }
  std::vector<std::uint32_t> order;
  if (d.root >= n) return order;
  order.reserve(n);
  order.push_back(d.root);
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::uint32_t p = order[k];
    order.insert(order.end(), child.begin() + begin[p], child.begin() + begin[p + 1]);
  }
  return order;
}

bool writeSvg(const Drawing& d, const SvgOptions& options, std::ostream& out, SvgSummary& summary,
              std::string& error) {
  summary = SvgSummary{};
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());

  // The layout's bounding box, fitted into the picture with a small margin.
  // Each node's position and size are the bounding box of its polygon. The
  // graph holds the drawing's nodes, walked here in its own order, the
  // cheapest to read its values in.
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  std::unique_ptr<vlm::Iterator<vlm::node>> nodes(d.graph->allNodes());
  while (nodes->hasNext()) {
    const vlm::node v = nodes->next();
    vlm::Coord centre = d.layout->getNodeValue(v);
    vlm::Size extent = d.size->getNodeValue(v);
    double halfWidth = extent.width() / 2.0, halfHeight = extent.height() / 2.0;
    if (d.polygons->getNodeValue(v).empty() || !std::isfinite(centre.x() + halfWidth) ||
        !std::isfinite(centre.y() + halfHeight)) {
      continue;
    }
    minX = std::min(minX, centre.x() - halfWidth);
    maxX = std::max(maxX, centre.x() + halfWidth);
    minY = std::min(minY, centre.y() - halfHeight);
    maxY = std::max(maxY, centre.y() + halfHeight);
  }
  if (!(minX <= maxX)) minX = maxX = minY = maxY = 0;
  const double size = options.size > 0 ? options.size : 1200;
  Frame frame;
  frame.margin = std::max(1.0, size / 200);
  double extent = std::max(maxX - minX, maxY - minY);
  frame.scale = extent > 0 ? (size - 2 * frame.margin) / extent : 1;
  frame.minX = minX;
  frame.maxY = maxY;
  double width = (maxX - minX) * frame.scale + 2 * frame.margin;
  double height = (maxY - minY) * frame.scale + 2 * frame.margin;
  const double maxFont = std::max(SMALLEST_LABEL_FONT, size / 38);
  const double total = d.root < n ? d.weight[d.root] : 0;

  Sink sink(out);
  std::string& s = sink.text;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  s += " width=\"";
  appendFixed(s, width, 2);
  s += "\" height=\"";
  appendFixed(s, height, 2);
  s += "\" viewBox=\"0 0 ";
  appendXY(s, width, height);
  s += "\">\n<title>";
  appendXmlEscaped(s, toDisplayText(options.title));
  s += "</title>\n<g id=\"sectors\" stroke=\"#ffffff\" stroke-width=\"";
  appendFixed(s, std::clamp(size / 2400, 0.2, 1.0), 2);
  s += "\" stroke-linejoin=\"round\">\n";

  std::string labelPaths, labels;  // the paths go into <defs>, the texts refer to them
  std::vector<unsigned char> shown(n, 0);
  std::vector<double> xs, ys;
  for (std::uint32_t k : topDownOrder(d)) {
    std::uint32_t p = d.parent[k];
    bool parentShown = p == Drawing::NO_PARENT || (p < n && shown[p]);
    if (!parentShown) {  // inside a speck: a speck too
      ++summary.culled;
      continue;
    }
    const std::vector<vlm::Coord>& polygon = d.polygons->getNodeValue(d.nodeOf(k));
    double arc, ring;
    sectorMeasures(polygon, arc, ring);
    if (!sectorVisible(arc, ring, frame.scale)) {
      ++summary.culled;
      continue;
    }
    shown[k] = 1;
    ++summary.sectors;

    // A full ring (the root's) is its two circles, filled by the even-odd
    // rule; any other sector is its polygon.
    const bool fullRing = isFullRing(
        polygon.size(), [&](std::size_t i) { return frame.x(polygon[i].x()); },
        [&](std::size_t i) { return frame.y(polygon[i].y()); });
    const std::size_t restart = fullRing ? polygon.size() / 2 : polygon.size();
    s += "<path d=\"";
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      if (i == 0 || i == restart) {
        if (i == restart) s += 'Z';
        s += 'M';
      } else {
        s += i == 1 || i == restart + 1 ? 'L' : ' ';
      }
      appendXY(s, frame.x(polygon[i].x()), frame.y(polygon[i].y()));
    }
    s += fullRing ? "Z\" fill-rule=\"evenodd\" fill=\"" : "Z\" fill=\"";
    appendHex(s, nodeColour(d.branch[k], d.branchCount, d.depth[k]));
    s += "\"><title>";
    appendXmlEscaped(s, tooltipPath(d, k));
    s += '\n';
    s += d.weightsAreBytes ? humanBytes(d.weight[k], options.si) : humanNumber(d.weight[k]);
    s += " (";
    s += humanShare(d.weight[k], total);
    s += ")</title></path>\n";

    // The label, where its text fits the path at the height the layout gives it.
    const std::vector<vlm::Coord>& path = d.labelPaths->getNodeValue(d.nodeOf(k));
    const std::vector<double>& heights = d.labelSizes->getNodeValue(d.nodeOf(k));
    if (path.size() >= 2 && !heights.empty()) {
      std::string text = toDisplayText(d.names[k]);
      double lowest = *std::min_element(heights.begin(), heights.end());
      xs.clear();
      ys.clear();
      double length = 0;
      for (const vlm::Coord& q : path) {
        xs.push_back(frame.x(q.x()));
        ys.push_back(frame.y(q.y()));
        if (xs.size() > 1)
          length += distance(xs[xs.size() - 2], ys[ys.size() - 2], xs.back(), ys.back());
      }
      double font = labelFontSize(displayLength(text), length, lowest * frame.scale, maxFont);
      if (font > 0) {
        bool backwards = labelRunsBackwards(xs.back() - xs.front(), ys.back() - ys.front());
        if (backwards) {
          std::reverse(xs.begin(), xs.end());
          std::reverse(ys.begin(), ys.end());
        }
        labelPaths += "<path id=\"l";
        appendNumber(labelPaths, k);
        labelPaths += "\" d=\"M";
        for (std::size_t i = 0; i < xs.size(); ++i) {
          if (i == 1) labelPaths += 'L';
          if (i > 1) labelPaths += ' ';
          appendXY(labelPaths, xs[i], ys[i]);
        }
        labelPaths += "\"/>\n";
        labels += "<text font-size=\"";
        appendFixed(labels, font, 2);
        labels += "\" dy=\"0.35em\"><textPath xlink:href=\"#l";
        appendNumber(labels, k);
        labels += "\" startOffset=\"50%\">";
        appendXmlEscaped(labels, text);
        labels += "</textPath></text>\n";
        ++summary.labels;
      }
    }
    sink.maybeFlush();
  }
  s += "</g>\n";
  if (!labels.empty()) {
    s += "<defs>\n";
    s += labelPaths;
    s += "</defs>\n";
    s += "<g id=\"labels\" font-family=\"sans-serif\" fill=\"#1f2328\" text-anchor=\"middle\" "
         "pointer-events=\"none\">\n";
    s += labels;
    s += "</g>\n";
  }
  s += "</svg>\n";
  return finish(sink, out, error);
}

bool writeJson(const Drawing& d, std::ostream& out, std::string& error) {
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  Sink sink(out);
  std::string& s = sink.text;
  s += "{\"nodes\": [";
  for (std::uint32_t k = 0; k < n; ++k) {
    const vlm::node v = d.nodeOf(k);
    s += k == 0 ? "\n" : ",\n";
    s += "{\"id\":";
    appendNumber(s, k);
    s += ",\"name\":";
    appendJsonString(s, d.names[k]);
    s += ",\"parent\":";
    if (d.parent[k] == Drawing::NO_PARENT) {
      s += "null";
    } else {
      appendNumber(s, d.parent[k]);
    }
    s += ",\"depth\":";
    appendNumber(s, d.depth[k]);
    s += ",\"weight\":";
    appendShortest(s, d.weight[k]);
    s += ",\"viewLayout\":";
    appendPoint(s, d.layout->getNodeValue(v));
    s += ",\"viewSize\":";
    appendPoint(s, d.size->getNodeValue(v));
    s += ",\"viewShape\":";
    s += std::to_string(d.shape->getNodeValue(v));
    for (auto [name, property] : {std::pair{",\"viewPolygonCoords\":[", d.polygons},
                                  std::pair{",\"viewLabelPaths\":[", d.labelPaths}}) {
      s += name;
      bool first = true;
      for (const vlm::Coord& p : property->getNodeValue(v)) {
        if (!first) s += ',';
        first = false;
        appendPoint(s, p);
      }
      s += ']';
    }
    s += ",\"viewLabelPathsSize\":[";
    bool first = true;
    for (double h : d.labelSizes->getNodeValue(v)) {
      if (!first) s += ',';
      first = false;
      appendShortest(s, h);
    }
    s += "]}";
    sink.maybeFlush();
  }
  s += n == 0 ? "]}\n" : "\n]}\n";
  return finish(sink, out, error);
}

bool writeTsv(const Drawing& d, std::ostream& out, std::string& error) {
  if (!complete(d, error)) return false;
  const std::uint32_t n = static_cast<std::uint32_t>(d.names.size());
  Sink sink(out);
  std::string& s = sink.text;
  s += "id\tname\tparent\tviewLayout\tviewSize\tviewShape\tviewPolygonCoords\tviewLabelPaths\t"
       "viewLabelPathsSize\n";
  const vlm::PropertyInterface* properties[] = {d.layout,   d.size,       d.shape,
                                                d.polygons, d.labelPaths, d.labelSizes};
  for (std::uint32_t k = 0; k < n; ++k) {
    appendNumber(s, k);
    s += '\t';
    appendTsvField(s, d.names[k]);
    s += '\t';
    if (d.parent[k] != Drawing::NO_PARENT) appendNumber(s, d.parent[k]);
    for (const vlm::PropertyInterface* property : properties) {
      s += '\t';
      appendTsvField(s, property->getNodeStringValue(d.nodeOf(k)));
    }
    s += '\n';
    sink.maybeFlush();
  }
  return finish(sink, out, error);
}

}  // namespace hv
