#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "../TextEncoding.h"
#include "../Visibility.h"
#include "PageAssets.h"
#include "SceneWriters.h"

namespace hv {

namespace {

// A JSON string that can sit inside a <script> element: no '<', '>' or '&'
// appears as such (so neither "</script>" nor "<!--" can ever occur), and the
// line separators U+2028 and U+2029 are escaped too.
void appendScriptString(std::string& out, const std::string& utf8) {
  out += '"';
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c == 0xE2 && i + 2 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void appendNumber(std::string& out, double v, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  std::string s = text;
  if (s.find('.') != std::string::npos && s.find('e') == std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  out += s;
}
void appendCoord(std::string& out, double v) {
  appendNumber(out, v, "%.2f");
}
void appendPoint(std::string& out, const PathPoint& p) {
  appendCoord(out, p.x);
  out += ' ';
  appendCoord(out, p.y);
}

// True when every point lies on one circle around `centre` (the arcs of the
// layout do): then an SVG arc says the same in a few bytes.
bool onCircle(const std::vector<PathPoint>& points, std::size_t from, std::size_t to,
              const PathPoint& centre, double& radius) {
  radius = std::hypot(points[from].x - centre.x, points[from].y - centre.y);
  if (!(radius > 0)) return false;
  for (std::size_t i = from; i < to; ++i) {
    double r = std::hypot(points[i].x - centre.x, points[i].y - centre.y);
    if (std::fabs(r - radius) > 1e-3 * radius + 1e-3) return false;
  }
  return true;
}

// Points [from, to) of an arc: two arc commands through the middle point, so
// that neither half ever spans more than half a turn.
void appendArc(std::string& out, const std::vector<PathPoint>& points, std::size_t from,
               std::size_t to, const PathPoint& centre, double radius) {
  std::size_t mid = from + (to - from) / 2;
  std::size_t quarter = from + (mid - from) / 2;
  if (quarter == from) quarter = mid;
  const PathPoint& a = points[from];
  const PathPoint& q = points[quarter];
  double cross = (a.x - centre.x) * (q.y - centre.y) - (a.y - centre.y) * (q.x - centre.x);
  const char* sweep = cross > 0 ? " 0 0 1 " : " 0 0 0 ";
  for (std::size_t target : {mid, to - 1}) {
    out += 'A';
    appendCoord(out, radius);
    out += ' ';
    appendCoord(out, radius);
    out += sweep;
    appendPoint(out, points[target]);
  }
}

void appendPolyline(std::string& out, const std::vector<PathPoint>& points, std::size_t from,
                    std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    out += 'L';
    appendPoint(out, points[i]);
  }
}

// A sector's outline: its two arcs as arcs where they are arcs, else the
// polygon as it stands.
void appendSectorPath(std::string& out, const std::vector<PathPoint>& shape,
                      const PathPoint& centre) {
  std::size_t half = shape.size() / 2;
  double inner = 0;
  double outer = 0;
  out += 'M';
  appendPoint(out, shape[0]);
  if (shape.size() >= 8 && shape.size() % 2 == 0 && onCircle(shape, 0, half, centre, inner) &&
      onCircle(shape, half, shape.size(), centre, outer)) {
    appendArc(out, shape, 0, half, centre, inner);
    if (isFullRing(shape)) {
      // Two circles running opposite ways, without the seam between them.
      out += "ZM";
      appendPoint(out, shape[half]);
      appendArc(out, shape, half, shape.size(), centre, outer);
      out += 'Z';
      return;
    }
    out += 'L';
    appendPoint(out, shape[half]);
    appendArc(out, shape, half, shape.size(), centre, outer);
  } else {
    appendPolyline(out, shape, 1, shape.size());
  }
  out += 'Z';
}

void appendLabelPath(std::string& out, const std::vector<PathPoint>& path,
                     const PathPoint& centre) {
  double radius = 0;
  out += 'M';
  appendPoint(out, path[0]);
  if (path.size() >= 4 && onCircle(path, 0, path.size(), centre, radius)) {
    appendArc(out, path, 0, path.size(), centre, radius);
  } else {
    appendPolyline(out, path, 1, path.size());
  }
}

}  // namespace

bool writeSceneHtml(const Drawing& drawing, const Scene& scene, const PictureOptions& options,
                    std::ostream& out, std::string& error) {
  if (!validPictureSize(options.size, error)) return false;
  const std::size_t count = scene.shape.size();
  const PathPoint centre{scene.frame.centre, scene.frame.centre};
  std::string title = options.title.empty() ? std::string("halvane") : toDisplayText(options.title);

  std::string page;
  page.reserve(4096 + count * 96);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The page asks for nothing from anywhere: only its own inline style and script run.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  appendXmlEscaped(page, title);
  page += "</title>\n<style>";
  page += PAGE_STYLE;
  page += "</style>\n</head>\n<body>\n<header>\n<h1>";
  appendXmlEscaped(page, title);
  page +=
      "</h1>\n<input id=\"search\" type=\"search\" placeholder=\"Search names\" "
      "autocomplete=\"off\" spellcheck=\"false\" aria-label=\"Search names\">"
      "<span id=\"found\"></span>\n<button id=\"up\" type=\"button\" hidden "
      "title=\"Up one level (Esc)\">\u2191 Up</button>\n<nav id=\"crumbs\" aria-label=\"Path from "
      "the root\"></nav>\n"
      "</header>\n<main>\n<svg id=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
  appendCoord(page, options.size);
  page += ' ';
  appendCoord(page, options.size);
  page += "\" role=\"img\" aria-label=\"";
  appendXmlEscaped(page, title);
  page += "\">\n<g id=\"view\">\n<g id=\"sectors\">\n";
  for (std::uint32_t n : scene.order) {
    page += "<path data-n=\"";
    page += std::to_string(n);
    page += "\" fill=\"";
    page += toHex(scene.fill[n]);
    page += "\" d=\"";
    appendSectorPath(page, scene.shape[n], centre);
    page += "\"/>\n";
  }
  page += "</g>\n";

  // The hole in the middle: a click there goes up one level.
  double hole = 10 * scene.frame.scale;
  if (drawing.root < count && !scene.shape[drawing.root].empty()) {
    const PathPoint& p = scene.shape[drawing.root][0];
    hole = std::hypot(p.x - centre.x, p.y - centre.y);
  }
  page += "<circle id=\"centre\" cx=\"";
  appendCoord(page, centre.x);
  page += "\" cy=\"";
  appendCoord(page, centre.y);
  page += "\" r=\"";
  appendCoord(page, std::max(0.0, hole - 0.5));
  page += "\"><title>Up one level</title></circle>\n<g id=\"labels\">\n<defs>\n";
  for (std::uint32_t n : scene.order) {
    if (scene.label[n].path.empty()) continue;
    page += "<path id=\"lp";
    page += std::to_string(n);
    page += "\" d=\"";
    appendLabelPath(page, scene.label[n].path, centre);
    page += "\"/>\n";
  }
  page += "</defs>\n";
  for (std::uint32_t n : scene.order) {
    const SceneLabel& label = scene.label[n];
    if (label.path.empty()) continue;
    page += "<text data-n=\"";
    page += std::to_string(n);
    page += "\" font-size=\"";
    appendCoord(page, label.fontSize);
    page += "\" dy=\"0.36em\"";
    bool dark = wantsLightText(scene.fill[n]);
    bool small = label.fontSize < SMALLEST_LABEL_FONT;
    if (dark || small) {
      page += " class=\"";
      page += dark ? (small ? "w h" : "w") : "h";
      page += '"';
    }
    page += "><textPath href=\"#lp";
    page += std::to_string(n);
    page += "\" startOffset=\"50%\" text-anchor=\"middle\">";
    appendXmlEscaped(page, scene.text[n]);
    page += "</textPath></text>\n";
  }
  page +=
      "</g>\n</g>\n</svg>\n<svg id=\"marks\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
  appendCoord(page, options.size);
  page += ' ';
  appendCoord(page, options.size);
  page +=
      "\" aria-hidden=\"true\"><g id=\"marks-view\"></g></svg>\n"
      "<div id=\"tip\" role=\"tooltip\" hidden></div>\n</main>\n";

  // The tree's names and weights for the script, by node id.
  page += "<script type=\"application/json\" id=\"tree-data\">{\"size\":";
  appendCoord(page, options.size);
  page += ",\"root\":";
  page += std::to_string(drawing.root);
  page += ",\"bytes\":";
  page += drawing.weightsAreBytes ? "true" : "false";
  page += ",\"si\":";
  page += options.si ? "true" : "false";
  page += ",\"names\":[";
  for (std::size_t n = 0; n < count; ++n) {
    if (n > 0) page += ',';
    appendScriptString(page,
                       n < drawing.names.size() ? toDisplayText(drawing.names[n]) : std::string());
  }
  page += "],\"parent\":[";
  for (std::size_t n = 0; n < count; ++n) {
    if (n > 0) page += ',';
    std::uint32_t p = n < drawing.parent.size() ? drawing.parent[n] : Drawing::NO_PARENT;
    page += p == Drawing::NO_PARENT || p >= count ? std::string("-1") : std::to_string(p);
  }
  page += "],\"weight\":[";
  for (std::size_t n = 0; n < count; ++n) {
    if (n > 0) page += ',';
    double w = n < drawing.weight.size() ? drawing.weight[n] : 0;
    if (std::isfinite(w)) {
      appendNumber(page, w, "%.15g");
    } else {
      page += "null";
    }
  }
  // Each shown sector's bounding box in picture units, for zooming onto a subtree.
  page += "],\"box\":[";
  for (std::size_t n = 0; n < count; ++n) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const std::vector<PathPoint>& shape = scene.shape[n];
    if (!shape.empty()) {
      x0 = x1 = shape[0].x;
      y0 = y1 = shape[0].y;
      for (const PathPoint& p : shape) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
    }
    const double corners[4] = {x0, y0, x1, y1};
    for (int i = 0; i < 4; ++i) {
      if (n > 0 || i > 0) page += ',';
      appendNumber(page, corners[i], "%.1f");
    }
  }
  page += "]}</script>\n<script>";
  page += PAGE_SCRIPT;
  page += "</script>\n</body>\n</html>\n";

  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  if (!out) {
    error = "cannot write the HTML page";
    return false;
  }
  return true;
}

}  // namespace hv
