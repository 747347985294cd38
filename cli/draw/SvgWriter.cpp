/*
 * Turns a built scene into an SVG document in a single pass over the output, with markup gathered
 * in one buffer that goes to the stream in pieces. Paint order is document order: background,
 * sectors, labels, then captions, so later groups lie on top. The append helpers write path data
 * in picture units from the frame's centre, arcs staying real arcs instead of polylines where the
 * geometry allows. Stream failures don't stop the loops; the last flush reports them.
 */
#include "draw/SvgWriter.h"

#include <cmath>

#include "draw/Palette.h"
#include "rules/LayoutRules.h"
#include "text/NumberFormat.h"
#include "text/TextEncoding.h"

namespace hv {

namespace {

using halvane::PI;
constexpr std::size_t CHUNK = 1 << 16;

/// Collects output text and hands it to the stream in large pieces.
class Sink {
 public:
  // Twice the threshold, because the size is tested only between elements and the buffer can run
  // past CHUNK by the length of the last one.
  explicit Sink(std::ostream& out) : out_(out) { text.reserve(2 * CHUNK); }
  void maybeFlush() {
    if (text.size() >= CHUNK) flush();
  }
  // The text is dropped even when the write fails. maybeFlush ignores the result, which loses
  // nothing: a stream that failed stays failed, so the final flush returns false too.
  bool flush() {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
    return static_cast<bool>(out_);
  }
  std::string text;

 private:
  std::ostream& out_;
};

void appendCoord(std::string& s, double v) {
  appendFixed(s, v, 2);
}

void appendXY(std::string& s, double x, double y) {
  appendCoord(s, x);
  s += ' ';
  appendCoord(s, y);
}

/// The point at picture angle `a` on the circle of radius `r` around the centre.
void appendPolar(std::string& s, const PictureFrame& f, double r, double a) {
  appendXY(s, f.centre + r * std::cos(a), f.centreY() + r * std::sin(a));
}

/// " A r r 0 large sweep " up to the point at angle `to`.
void appendArcTo(std::string& s, const PictureFrame& f, double r, double from, double to) {
  // The path's current point must already be the one at `from`, since an SVG arc states only its
  // end. The large flag is set for more than half a turn: from 0 to 4 radians gives 1, from 0 to 3
  // gives 0. Picture y grows downwards, so a rising angle is clockwise, which is sweep 1.
  s += 'A';
  appendCoord(s, r);
  s += ' ';
  appendCoord(s, r);
  s += std::fabs(to - from) > PI ? " 0 1 " : " 0 0 ";
  s += to > from ? "1 " : "0 ";
  appendPolar(s, f, r, to);
}

/// A whole circle as two half arcs, running clockwise or not.
void appendCircle(std::string& s, const PictureFrame& f, double r, bool clockwise) {
  // SVG leaves out an arc whose end points coincide, so one arc of a whole turn would draw
  // nothing. Two halves keep the end points apart, and the sign of `half` sets the sweep.
  const double half = clockwise ? PI : -PI;
  s += 'M';
  appendPolar(s, f, r, 0);
  appendArcTo(s, f, r, 0, half);
  appendArcTo(s, f, r, half, 2 * half);
  s += 'Z';
}

// A partial sector follows the inner arc from start to end, a straight side outwards, the outer
// arc back, and Z as the other side. With an inner radius of zero the path starts at the centre
// itself and skips the inner arc, giving a pie slice.
void appendSector(std::string& s, const PictureFrame& f, const SectorArc& arc) {
  if (arc.fullRing) {
    appendCircle(s, f, arc.outer, true);
    if (arc.inner > 0) appendCircle(s, f, arc.inner, false);
    return;
  }
  s += 'M';
  appendPolar(s, f, arc.inner, arc.start);
  if (arc.inner > 0) appendArcTo(s, f, arc.inner, arc.start, arc.end);
  s += 'L';
  appendPolar(s, f, arc.outer, arc.end);
  appendArcTo(s, f, arc.outer, arc.end, arc.start);
  s += 'Z';
}

/// A label path: one arc when its points lie on a circle round the centre,
/// else the polyline through them.
void appendLabelPath(std::string& s, const PictureFrame& f, const std::vector<PathPoint>& path) {
  // The path must not be empty, as its first point gives the radius; writeSceneSvg skips paths of
  // fewer than two points. Two points alone don't show a curve, so an arc needs at least three.
  const double cx = f.centre, cy = f.centreY();
  const double r = std::hypot(path.front().x - cx, path.front().y - cy);
  bool onCircle = path.size() >= 3 && r > 0;
  double turned = 0;
  double previous = std::atan2(path.front().y - cy, path.front().x - cx);
  for (std::size_t i = 1; onCircle && i < path.size(); ++i) {
    // The tolerance grows with the radius: at r = 500 a point may be 0.06 units off the circle.
    onCircle = std::fabs(std::hypot(path[i].x - cx, path[i].y - cy) - r) < 0.01 + 1e-4 * r;
    double a = std::atan2(path[i].y - cy, path[i].x - cx);
    double step = a - previous;
    // atan2 jumps by a whole turn at ±π. Going from 3.1 to -3.1 gives a step of -6.2, which
    // becomes about 0.08, so `turned` sums the real signed rotation. This assumes neighbouring
    // points lie less than half a turn apart.
    if (step > PI) step -= 2 * PI;
    if (step < -PI) step += 2 * PI;
    turned += step;
    previous = a;
  }
  s += 'M';
  appendXY(s, path.front().x, path.front().y);
  // Close to a whole turn the arc's ends would nearly meet and the arc could vanish or collapse,
  // so such a path is written as a polyline.
  if (onCircle && std::fabs(turned) < 2 * PI - 1e-3) {
    double from = std::atan2(path.front().y - cy, path.front().x - cx);
    appendArcTo(s, f, r, from, from + turned);
    return;
  }
  for (std::size_t i = 1; i < path.size(); ++i) {
    // Coordinate pairs after the first repeat the L command implicitly.
    s += i == 1 ? 'L' : ' ';
    appendXY(s, path[i].x, path[i].y);
  }
}

void appendCaption(std::string& s, const SceneText& t) {
  s += "<text x=\"";
  appendCoord(s, t.x);
  s += "\" y=\"";
  appendCoord(s, t.y);
  s += "\" font-size=\"";
  appendCoord(s, t.fontSize);
  s += "\" fill=\"";
  appendHex(s, t.colour);
  s += '"';
  if (t.bold) s += " font-weight=\"bold\"";
  // Centring is inherited from the captions group, so only texts set from their start override it.
  if (!t.centred) s += " text-anchor=\"start\"";
  s += '>';
  appendXmlEscaped(s, t.text);
  s += "</text>\n";
}

}  // namespace

bool writeSceneSvg(const Scene& scene, const PictureOptions& options, std::ostream& out,
                   SvgSummary& summary, std::string& error) {
  summary = SvgSummary{};
  summary.culled = scene.culled;
  Sink sink(out);
  // Stays valid across flushes, which empty the string but don't replace it.
  std::string& s = sink.text;
  const PictureFrame& f = scene.frame;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  s += " width=\"";
  appendCoord(s, scene.width);
  s += "\" height=\"";
  appendCoord(s, scene.height);
  s += "\" viewBox=\"0 0 ";
  appendXY(s, scene.width, scene.height);
  s += "\">\n<title>";
  appendXmlEscaped(s, toDisplayText(options.title));
  s += "</title>\n";
  if (scene.paintBackground) {
    s += "<rect id=\"background\" width=\"100%\" height=\"100%\" fill=\"";
    appendHex(s, scene.background);
    s += "\"/>\n";
  }
  s += "<g id=\"sectors\" stroke=\"";
  appendHex(s, scene.outline);
  s += "\" stroke-width=\"";
  appendCoord(s, scene.outlineWidth);
  s += "\" stroke-linejoin=\"round\">\n";
  // Parents come before children here, so where outlines overlap the child's is painted over the
  // parent's.
  for (std::uint32_t n : scene.order) {
    const SectorArc& arc = scene.arc[n];
    s += "<path d=\"";
    appendSector(s, f, arc);
    // With even-odd filling, the inner circle of a full ring is a hole.
    s += arc.fullRing ? "\" fill-rule=\"evenodd\" fill=\"" : "\" fill=\"";
    appendHex(s, scene.fill[n]);
    s += "\"><title>";
    appendXmlEscaped(s, scene.tooltip[n]);
    s += "</title></path>\n";
    ++summary.sectors;
    sink.maybeFlush();
  }
  s += "</g>\n";

  if (scene.labels > 0) {
    s += "<defs>\n";
    for (std::uint32_t n : scene.order) {
      const SceneLabel& label = scene.label[n];
      // The label loop below must skip by the same test and build the same id, or a textPath would
      // refer to a path that isn't there.
      if (label.path.size() < 2 || label.lines.empty()) continue;
      s += "<path id=\"l";
      s += std::to_string(scene.numberOf(n));
      s += "\" d=\"";
      appendLabelPath(s, f, label.path);
      s += "\"/>\n";
      sink.maybeFlush();
    }
    s += "</defs>\n<g id=\"labels\" font-family=\"sans-serif\" fill=\"";
    appendHex(s, scene.darkInk);
    // Labels ignore the pointer so that hovering over one still reaches the sector beneath and its
    // tooltip.
    s += "\" text-anchor=\"middle\" pointer-events=\"none\">\n";
    for (std::uint32_t n : scene.order) {
      const SceneLabel& label = scene.label[n];
      if (label.path.size() < 2 || label.lines.empty()) continue;
      for (const SceneLine& line : label.lines) {
        s += "<text font-size=\"";
        appendCoord(s, label.fontSize);
        s += "\" dy=\"";
        appendFixed(s, line.shift, 2);
        s += "em\"";
        if (wantsLightText(scene.fill[n])) {
          s += " fill=\"";
          appendHex(s, scene.lightInk);
          s += '"';
        }
        s += "><textPath xlink:href=\"#l";
        s += std::to_string(scene.numberOf(n));
        s += "\" startOffset=\"50%\">";
        appendXmlEscaped(s, line.text);
        s += "</textPath></text>\n";
      }
      // Counts labelled nodes, not lines: a name with its value on a second line adds one.
      ++summary.labels;
      sink.maybeFlush();
    }
    s += "</g>\n";
  }
  if (!scene.captions.empty() || !scene.swatches.empty()) {
    s += "<g id=\"captions\" font-family=\"sans-serif\" text-anchor=\"middle\">\n";
    for (const SceneSwatch& w : scene.swatches) {
      s += "<rect x=\"";
      appendCoord(s, w.x);
      s += "\" y=\"";
      appendCoord(s, w.y);
      s += "\" width=\"";
      appendCoord(s, w.width);
      s += "\" height=\"";
      appendCoord(s, w.height);
      s += "\" fill=\"";
      appendHex(s, w.colour);
      if (w.outlined) {
        // Each piece first closes the quote left open before it; the closing text after this block
        // ends whichever attribute came last, fill or stroke-width.
        s += "\" stroke=\"";
        appendHex(s, w.edge);
        s += "\" stroke-width=\"0.5";
      }
      s += "\"/>\n";
    }
    for (const SceneText& t : scene.captions) appendCaption(s, t);
    s += "</g>\n";
  }
  s += "</svg>\n";
  // Both steps count: the first hands over the rest of the buffer, the second makes the stream
  // pass on what it holds, where a late failure can still appear.
  if (!sink.flush() || !out.flush()) {
    error = "write error";
    return false;
  }
  return true;
}

// Shared by every picture writer; here, in the library that builds scenes.
SceneOptions sceneOptionsFor(const Drawing& drawing, const PictureOptions& options) {
  // Size and weight unit are overwritten, so values set for them in `options.look` have no effect.
  SceneOptions look = options.look;
  look.size = options.size;
  look.unit.bytes = drawing.weightsAreBytes;
  look.unit.si = options.si;
  return look;
}

bool writeSvg(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              SvgSummary& summary, std::string& error) {
  Scene scene;
  // When the scene can't be built, nothing is written to `out`, `summary` keeps its old contents
  // and `error` holds buildScene's message.
  return buildScene(drawing, sceneOptionsFor(drawing, options), scene, error) &&
         writeSceneSvg(scene, options, out, summary, error);
}

}  // namespace hv
