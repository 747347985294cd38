#include "draw/PageAssets.h"

namespace hv {

const char* const PAGE_STYLE = R"css(
:root { color-scheme: light dark; --bg: #f7f6f3; --panel: #fff; --ink: #1f2328; --soft: #6b6b6b; --line: #e4e1da; --field: #cfcbc2; --hover: #f1efe9; --tipbg: rgba(255, 255, 255, .97); font-family: system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #17181b; --panel: #202226; --ink: #e6e4df; --soft: #a3a09a; --line: #34363b; --field: #4a4d54; --hover: #2c2e33; --tipbg: rgba(32, 34, 38, .97); }
}
* { box-sizing: border-box; }
body { margin: 0; height: 100vh; display: flex; flex-direction: column; background: var(--bg); color: var(--ink); }
header { display: flex; flex-wrap: wrap; align-items: center; gap: .4rem 1rem; padding: .55rem 1rem; background: var(--panel); border-bottom: 1px solid var(--line); }
h1 { margin: 0; font-size: 1rem; font-weight: 600; overflow-wrap: anywhere; }
#search { font: inherit; font-size: .9rem; padding: .25rem .55rem; border: 1px solid var(--field); border-radius: 999px; min-width: 14rem; background: var(--panel); color: var(--ink); }
#search:focus, button:focus-visible, #chart:focus-visible { outline: 2px solid #6d8fd6; outline-offset: 0; }
#found { font-size: .8rem; color: var(--soft); }
button { font: inherit; font-size: .85rem; padding: .2rem .7rem; border: 1px solid var(--field); border-radius: 999px; background: var(--panel); color: var(--ink); cursor: pointer; }
button:hover { background: var(--hover); }
button[hidden] { display: none; }
#crumbs { flex: 1 1 100%; height: 1.35em; font-size: .85rem; color: var(--soft); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
#crumbs span { cursor: pointer; }
#crumbs span:hover { text-decoration: underline; }
#crumbs span + span::before { content: " \203A  "; color: #a19d94; }
#crumbs .weight { cursor: default; text-decoration: none; }
#crumbs .weight::before { content: "  \00B7  "; }
#crumbs .more { cursor: default; color: #a19d94; }
main { position: relative; flex: 1; min-height: 0; }
#chart, #marks { position: absolute; inset: 0; display: block; width: 100%; height: 100%; }
#chart { cursor: pointer; touch-action: none; user-select: none; }
#chart.dragging { cursor: grabbing; }
#marks { pointer-events: none; }
#tip { position: absolute; left: 0; top: 0; will-change: transform; z-index: 2; pointer-events: none; max-width: 26rem; padding: .45rem .65rem; font-size: .85rem; line-height: 1.35; background: var(--tipbg); border: 1px solid var(--line); border-radius: 6px; box-shadow: 0 3px 10px rgba(0, 0, 0, .12); }
#tip .name { display: block; font-weight: 600; overflow-wrap: anywhere; }
#tip .path { display: block; color: var(--soft); font-size: .78rem; overflow-wrap: anywhere; }
#tip[hidden] { display: none; }
.offscreen { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); white-space: nowrap; }
)css";

const char* const PAGE_BODY_START = "<header>\n<h1>";

const char* const PAGE_BODY_END =
    "</h1>\n"
    "<input id=\"search\" type=\"search\" placeholder=\"Search names\" autocomplete=\"off\" "
    "spellcheck=\"false\" aria-label=\"Search names, Enter goes to the next match\"><span "
    "id=\"found\" aria-live=\"polite\"></span>\n"
    "<button id=\"up\" type=\"button\" hidden title=\"Up one level (Esc)\">\u2191 Up</button>\n"
    "<button id=\"save-svg\" type=\"button\" title=\"Save this view as an SVG picture\">Save "
    "SVG</button>\n"
    "<button id=\"save-png\" type=\"button\" title=\"Save this view as a PNG picture\">Save "
    "PNG</button>\n"
    "<nav id=\"crumbs\" aria-label=\"Path from the root\"></nav>\n"
    "</header>\n"
    "<main>\n"
    "<canvas id=\"chart\" tabindex=\"0\" role=\"application\" aria-roledescription=\"ring "
    "chart\"></canvas>\n"
    "<canvas id=\"marks\" aria-hidden=\"true\"></canvas>\n"
    "<div id=\"tip\" role=\"tooltip\" hidden></div>\n"
    "<div id=\"status\" class=\"offscreen\" role=\"status\" aria-live=\"polite\"></div>\n"
    "</main>\n";

const char* const PAGE_SCRIPT = R"js(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('tree-data').textContent);
  var chart = document.getElementById('chart');
  var marks = document.getElementById('marks');
  var stage = chart.parentNode;
  var tip = document.getElementById('tip');
  var crumbs = document.getElementById('crumbs');
  var search = document.getElementById('search');
  var found = document.getElementById('found');
  var upButton = document.getElementById('up');
  var statusLine = document.getElementById('status');
  var ctx = chart.getContext('2d');
  var mctx = marks.getContext('2d');

  // ---- The tree, from the page's data block ------------------------------

  // Each phase is a function of its own, so that the engine compiles its
  // loop; a tree of a million nodes opens in well under a second of these.
  function bytesOf(text) {
    var s = atob(text), b = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) b[i] = s.charCodeAt(i);
    return b;
  }
  function damaged() { throw new Error('the page\'s tree data is damaged'); }
  var names = data.names, count = names.length, S = data.size;
  var root = count > 0 ? 0 : -1;
  var parent = new Int32Array(bytesOf(data.parent).buffer);
  var given = new Float64Array(bytesOf(data.weight).buffer);
  // Each node's number in the host's numbering, when the page's is another.
  var hostId = data.id ? new Int32Array(bytesOf(data.id).buffer) : null;
  if (parent.length !== count || given.length !== count || (hostId && hostId.length !== count)) damaged();
  // Nodes whose host number is `firstFolded` or more are the members of
  // "(N more)" groups and what lies below them: the layout saw each group
  // as one leaf.
  var firstFolded = typeof data.folded === 'number' ? data.folded : count;

  // The nodes come each before its children, siblings in the layout's
  // order, from the root at 0: n's subtree is n .. end[n] - 1, its first
  // child n + 1, the next one end[n + 1], and so on.
  var end = new Int32Array(count), depth = new Int32Array(count), branch = new Int32Array(count).fill(-1);
  var branchCount = 0;
  function numberSubtrees() {
    if (count > 0 && parent[0] !== -1) damaged();
    for (var i = 1; i < count; i++) if (!(parent[i] >= 0 && parent[i] < i)) damaged();
    for (i = 0; i < count; i++) end[i] = i + 1;
    for (i = count - 1; i > 0; i--) if (end[i] > end[parent[i]]) end[parent[i]] = end[i];
    for (i = 1; i < count; i++) {
      depth[i] = depth[parent[i]] + 1;
      branch[i] = parent[i] === 0 ? branchCount++ : branch[parent[i]];
    }
  }
  numberSubtrees();
  function isFolded(n) { return (hostId ? hostId[n] : n) >= firstFolded; }
  // A group: a node the layout saw as a leaf, whose children are folded.
  function isGroup(n) { return end[n] > n + 1 && !isFolded(n) && isFolded(n + 1); }
  function childCount(n) { var k = 0; for (var c = n + 1; c < end[n]; c = end[c]) k++; return k; }
  function childrenOf(n) { var list = []; for (var c = n + 1; c < end[n]; c = end[c]) list.push(c); return list; }

  // Subtree weights as the layout makes them: a leaf lighter than the
  // smallest weight is raised to it, an inner node is the sum of its
  // children's, added in child order; a group, a leaf to the layout, weighs
  // what its members weigh in the data, added in order as the command did.
  // The data's own values (the input's sums) stay in `given`, for the
  // command's agreement. `height` is the depth of the deepest ring below a node.
  var PI = 3.141592653589793, MIN_LEAF = 1e-05;
  var size = new Float64Array(count), height = new Int32Array(count);
  function weigh() {
    for (var v = count - 1; v >= 0; v--) {
      var sum = 0.0, h = 0, last = end[v];
      for (var c = v + 1; c < last; c = end[c]) {
        sum += size[c];
        if (height[c] + 1 > h) h = height[c] + 1;
      }
      if (isGroup(v)) {
        // The layout's leaf: its members' weights as the command added them.
        sum = 0.0;
        for (c = v + 1; c < last; c = end[c]) sum += given[c];
      } else if (last === v + 1) {
        sum = given[v];
      }
      if (last === v + 1 || isGroup(v)) sum = sum >= MIN_LEAF ? sum : MIN_LEAF;
      size[v] = sum;
      height[v] = h;
    }
  }
  weigh();
  function inside(m, f) { return f <= m && m < end[f]; }

  // ---- The layout's rules --------------------------------------------------

  // Rings: the first starts at radius 10 with the run's ring width; each next
  // one starts a gap beyond the previous one and has its area (equal area) or
  // the first ring's width (equal width).
  function circleArea(radius) { return radius * (radius * PI); }
  function computeRadiusIncr(currentStartRadius, radiusIncr, nexStartRadius) {
    var currentArea = circleArea(currentStartRadius + radiusIncr) - circleArea(currentStartRadius);
    var r4 = Math.sqrt((currentArea + circleArea(nexStartRadius)) / PI);
    return r4 - nexStartRadius;
  }
  var ringStart = [10], ringIncr = [data.ringWidth];
  for (var d = 1; root >= 0 && d <= height[root]; d++) {
    var prevStart = ringStart[d - 1], prevIncr = ringIncr[d - 1];
    var nextStart = (prevStart + prevIncr) + data.ringGap;
    ringStart.push(nextStart);
    ringIncr.push(data.equalSurface ? computeRadiusIncr(prevStart, prevIncr, nextStart) : data.ringWidth);
  }

  var START = -1.5707963267948966, STOP = 4.71238898038469, SLICES = 50;

  // The picture's turn: the layout's first angle (START) drawn at
  // startAngle degrees clockwise from 12 o'clock, children following
  // clockwise unless counterclockwise. Layout numbers stay in the layout's
  // frame; only what is drawn and pointed at turns. A screen angle is
  // measured from the canvas's x axis counterclockwise on screen (y up).
  var TURN_SIGN = data.counterclockwise ? 1 : -1;
  var TURN_OFFSET = -(data.startAngle || 0) * PI / 180 - (data.counterclockwise ? PI : 0);
  function screenAngle(a) { return TURN_SIGN * a + TURN_OFFSET; }
  // The layout angle in [START, STOP) that a screen angle shows.
  function layoutAngle(t) {
    var a = (t - TURN_OFFSET) * TURN_SIGN;
    a = START + ((((a - START) % (2 * PI)) + 2 * PI) % (2 * PI));
    return a < STOP ? a : START;
  }

  // The measures that choose a sector's label.
  function sectorMeasures(alpha1, alpha2, radius, radiusIncr) {
    var m = { dalpha: (alpha2 - alpha1) / (SLICES - 1),
              labelLength: (alpha2 - alpha1) * (radius + radiusIncr / 2),
              labelHeight: radiusIncr / 2, labelratio: 0 };
    m.labelratio = m.labelLength / m.labelHeight;
    if (m.labelratio < 4) m.labelHeight = m.labelLength / 4;
    return m;
  }
  function polarPoint(radius, angle) {
    return [Math.fround(radius * Math.cos(angle)), Math.fround(radius * Math.sin(angle))];
  }
  function midpoint(a, b) { return [Math.fround(Math.fround(a[0] + b[0]) / 2), Math.fround(Math.fround(a[1] + b[1]) / 2)]; }
  function sectorPolygon(alpha1, alpha2, radius, radiusIncr) {
    var dalpha = (alpha2 - alpha1) / (SLICES - 1), points = [], alpha = alpha1;
    for (var i = 0; i < SLICES; i++) { points.push(polarPoint(radius, alpha)); alpha += dalpha; }
    var outer = radius + radiusIncr;
    alpha = alpha2;
    for (i = 0; i < SLICES; i++) { points.push(polarPoint(outer, alpha)); alpha -= dalpha; }
    return points;
  }
  // Where a label goes: along the middle of the ring, or along the bisector
  // when the middle arc is shorter than half the ring's width.
  function labelPlace(alpha1, alpha2, radius, radiusIncr) {
    var m = sectorMeasures(alpha1, alpha2, radius, radiusIncr);
    if (m.labelratio < 1) {
      var r1 = radius, r2 = radius + radiusIncr;
      if (m.labelratio < 0.16666666666666666 && m.labelLength > 0) {
        var dd = radiusIncr - 4 * m.labelLength;
        r1 = radius + dd;
        r2 = (radius + radiusIncr) - dd;
      }
      return { radial: true, halpha: (alpha2 + alpha1) / 2, r1: r1, r2: r2,
               s1: r1 * (alpha2 - alpha1) / 2, s5: r2 * (alpha2 - alpha1) / 2 };
    }
    var from = alpha1, step = m.dalpha;
    if (alpha2 - alpha1 > 1.5707963267948966) {
      from = (alpha2 + alpha1) / 2 - 0.7853981633974483;
      step = 0.031415926535897934;
    }
    return { radial: false, from: from, step: step, middle: radius + radiusIncr / 2, height: m.labelHeight };
  }
  function sectorLabel(alpha1, alpha2, radius, radiusIncr) {
    var place = labelPlace(alpha1, alpha2, radius, radiusIncr), path = [], heights = [];
    if (place.radial) {
      var p1 = polarPoint(place.r1, place.halpha), p5 = polarPoint(place.r2, place.halpha);
      var p3 = midpoint(p1, p5);
      path = [p1, midpoint(p1, p3), midpoint(p3, p5), p5];
      var s3 = (place.s1 + place.s5) / 2;
      heights = [place.s1, (place.s1 + s3) / 2, (s3 + place.s5) / 2, place.s5];
    } else {
      var alpha = place.from + place.step;
      for (var i = 0; i < 48; i++) { path.push(polarPoint(place.middle, alpha)); heights.push(place.height); alpha += place.step; }
    }
    return { path: path, heights: heights };
  }

  // Stretches `box` (min x, max x, min y, max y) over the arc of radius r
  // from a1 to a2: its ends, and each axis it crosses.
  function boxArc(box, r, a1, a2) {
    var x1 = r * Math.cos(a1), y1 = r * Math.sin(a1), x2 = r * Math.cos(a2), y2 = r * Math.sin(a2);
    box[0] = Math.min(box[0], x1, x2); box[1] = Math.max(box[1], x1, x2);
    box[2] = Math.min(box[2], y1, y2); box[3] = Math.max(box[3], y1, y2);
    var q = PI / 2;
    for (var k = Math.ceil(a1 / q); k * q <= a2 && k <= Math.floor(a1 / q) + 4; k++) {
      var side = ((k % 4) + 4) % 4;  // 0: +x, 1: +y, 2: -x, 3: -y
      if (side === 0) box[1] = Math.max(box[1], r);
      else if (side === 1) box[3] = Math.max(box[3], r);
      else if (side === 2) box[0] = Math.min(box[0], -r);
      else box[2] = Math.min(box[2], -r);
    }
  }
  // Whether a sector shows at `scale` picture units per layout unit: its
  // outer outline at least half a unit long and its ring half a unit wide.
  function sectorVisible(a1, a2, outer, ringWidth, scale) {
    var arc = 2 * (SLICES - 1) * outer * Math.sin(Math.abs(a2 - a1) / (2 * (SLICES - 1)));
    return arc * scale >= 0.5 && ringWidth * scale >= 0.5;
  }

  // One layout: the subtree of `focus` over the full turn, as the plugin
  // lays out a whole tree: angles shared by weight in child order, the rings
  // above, the picture's scale from the outermost outline, and the sectors
  // big enough to see (with every ancestor shown too), parents first.
  function Layout() {
    this.a1 = new Float64Array(count);
    this.a2 = new Float64Array(count);
    this.stamp = new Int32Array(count);
    this.id = 0;
    this.focus = root;
    this.scale = 1;
    this.shown = new Int32Array(0);
  }
  var layoutCount = 0;
  function layOut(L, f) {
    L.focus = f;
    L.id = ++layoutCount;
    var a1 = L.a1, a2 = L.a2, base = depth[f], box = [Infinity, -Infinity, Infinity, -Infinity];
    var farthest = 0;  // the outermost ring's outer radius
    a1[f] = START;
    a2[f] = STOP;
    for (var n = f; n < end[f]; n++) {
      var d = depth[n] - base, outer = ringStart[d] + ringIncr[d];
      if (outer > farthest) farthest = outer;
      // Children tile their parent's angles further out, so only the outer
      // arcs of leaves, and only those beyond the box so far, can stretch it.
      var leaf = end[n] === n + 1 || (isGroup(n) && !inside(f, n));
      if (leaf && (outer > box[1] || outer > -box[0] || outer > box[3] || outer > -box[2])) {
        boxArc(box, outer, a1[n], a2[n]);
      }
      if (end[n] === n + 1) continue;
      if (isGroup(n) && !inside(f, n)) {
        n = end[n] - 1;  // a group seen from outside is a leaf
        continue;
      }
      var deltaAlpha = (a2[n] - a1[n]) / size[n], start = a1[n];
      for (var c = n + 1; c < end[n]; c = end[c]) {
        a1[c] = start;
        a2[c] = start + deltaAlpha * size[c];
        start += deltaAlpha * size[c];
      }
    }
    // Drawn about the focus, the picture fits the farthest point; what
    // shows is what the command's pictures show, which fit the outermost
    // ring's circle.
    var margin = Math.max(1, S / 200), usable = S / 2 - margin;
    var reachOut = Math.max(-box[0], box[1], -box[2], box[3]);
    L.scale = reachOut > 0 && usable > 0 ? usable / reachOut : 1;
    var seen = farthest > 0 && usable > 0 ? usable / farthest : 1;
    // Parents first: a sector too small to see hides its subtree.
    var shown = [];
    for (n = f; n < end[f];) {
      d = depth[n] - base;
      if (!sectorVisible(a1[n], a2[n], ringStart[d] + ringIncr[d], ringIncr[d], seen)) {
        n = end[n];
        continue;
      }
      L.stamp[n] = L.id;
      shown.push(n);
      n = isGroup(n) && !inside(f, n) ? end[n] : n + 1;
    }
    L.shown = Int32Array.from(shown);
  }
  function isShown(L, n) { return n >= 0 && L.stamp[n] === L.id; }

  // ---- Colours ---------------------------------------------------------------

  var darkQuery = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;
  var dark = !!(darkQuery && darkQuery.matches);
  function hslToRgb(h, s, l) {
    h -= Math.floor(h);
    function channel(k0) {
      var k = (k0 + h * 12) % 12, a = s * Math.min(l, 1 - l);
      var v = l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
      return Math.round(Math.min(1, Math.max(0, v)) * 255);
    }
    return [channel(0), channel(8), channel(4)];
  }
  // Each of the root's children starts a branch with a hue of its own, turned
  // on by the golden angle; deeper rings get lighter (darker in the dark
  // palette) and softer, with the same hue.
  function nodeRgb(n) {
    if (depth[n] === 0 || branch[n] < 0) return dark ? [0x3b, 0x39, 0x35] : [0xe9, 0xe5, 0xdd];
    var rank = data.hue && branch[n] < data.hue.length ? data.hue[branch[n]] : branch[n] % Math.max(branchCount, 1);
    var hue = 0.58 + rank * 0.3819660112501051;
    var step = Math.min(depth[n] - 1, 6);
    return dark ? hslToRgb(hue, 0.58 - 0.03 * step, 0.46 - 0.025 * step)
                : hslToRgb(hue, 0.62 - 0.04 * step, 0.50 + 0.055 * step);
  }
  function colourKey(n) { return depth[n] === 0 || branch[n] < 0 ? -1 : branch[n] * 8 + Math.min(depth[n] - 1, 6); }
  var colourCache = new Map();
  function hex(rgb) { return '#' + rgb.map(function (x) { return (x < 16 ? '0' : '') + x.toString(16); }).join(''); }
  function fillOf(n) {
    var key = colourKey(n), c = colourCache.get(key);
    if (!c) {
      var rgb = nodeRgb(n);
      c = { css: hex(rgb), light: 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2] < 120 };
      colourCache.set(key, c);
    }
    return c;
  }
  function ink() { return dark ? '#e6e4df' : '#1f2328'; }
  function paper() { return dark ? '#17181b' : '#f7f6f3'; }

  // ---- Numbers -------------------------------------------------------------

  function formatWeight(w) {
    if (w === null || !isFinite(w)) return '?';
    if (data.bytes) {
      var base = data.si ? 1000 : 1024;
      var units = data.si ? ['B', 'kB', 'MB', 'GB', 'TB', 'PB', 'EB'] : ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB'];
      var u = 0;
      while (Math.abs(w) >= base && u < units.length - 1) { w /= base; u++; }
      return (u === 0 ? String(Math.round(w)) : w.toFixed(w < 10 ? 2 : w < 100 ? 1 : 0)) + ' ' + units[u];
    }
    if (Math.abs(w) >= 1e15 || (w !== 0 && Math.abs(w) < 1e-3)) return w.toExponential(3);
    return String(Number(w.toPrecision(6)));
  }
  function percent(part, whole) {
    if (!(whole > 0)) return '?';
    var value = 100 * part / whole;
    return (value >= 10 || value === 0 ? value.toFixed(1) : value.toPrecision(2)) + ' %';
  }
  function ancestry(n) {
    var chain = [];
    for (var m = n; m >= 0; m = parent[m]) chain.push(m);
    return chain.reverse();
  }
  function describe(n) {
    var text = names[n] + ', ' + formatWeight(size[n]);
    if (n !== root) text += ', ' + percent(size[n], size[root]) + ' of total';
    var kids = childCount(n);
    if (kids > 0) text += ', ' + kids + (kids === 1 ? ' child' : ' children');
    return text;
  }

  // ---- The view on screen ------------------------------------------------------

  // The picture of S units fits the canvas; the wheel scales it by k about
  // the pointer and a drag moves it by (tx, ty).
  var cw = 1, ch = 1, dpr = 1, k = 1, tx = 0, ty = 0;
  var MIN_FONT = 7, MAX_ZOOM = 80, DURATION = 500;
  var current = new Layout(), previous = new Layout(), probe = null, pageOfHost = null;
  var anim = null, hovered = -1, cursor = -1;
  var matchFlags = null, matchList = [], matchAt = -1, searching = false;
  function fit() { return Math.min(cw, ch) / S; }
  function centreX() { return cw / 2 + tx; }
  function centreY() { return ch / 2 + ty; }
  function pxPerUnit(L) { return L.scale * fit() * k; }

  function resize() {
    var rect = stage.getBoundingClientRect();
    cw = Math.max(1, rect.width);
    ch = Math.max(1, rect.height);
    dpr = window.devicePixelRatio || 1;
    for (var c of [chart, marks]) {
      c.width = Math.round(cw * dpr);
      c.height = Math.round(ch * dpr);
    }
    redraw();
  }

  // A sector in screen units: angles in the layout's sense, radii in pixels.
  function addSector(p, cx, cy, alpha1, alpha2, ri, ro) {
    var a1 = screenAngle(alpha1), a2 = screenAngle(alpha2);
    if (a1 > a2) { var t = a1; a1 = a2; a2 = t; }
    if (a2 - a1 >= 2 * PI - 1e-9) {
      p.moveTo(cx + ro, cy);
      p.arc(cx, cy, ro, 0, -2 * PI, true);
      if (ri > 0) {
        p.moveTo(cx + ri, cy);
        p.arc(cx, cy, ri, 0, 2 * PI, false);
      }
      return;
    }
    // An arc whose chord strays less than a quarter pixel from it is drawn
    // as the chord: much cheaper to fill, and the same to the eye.
    var span = a2 - a1;
    if (span * span * ro < 2) {
      var c1 = Math.cos(a1), s1 = Math.sin(a1), c2 = Math.cos(a2), s2 = Math.sin(a2);
      ri = Math.max(0, ri);
      p.moveTo(cx + ro * c1, cy - ro * s1);
      p.lineTo(cx + ro * c2, cy - ro * s2);
      p.lineTo(cx + ri * c2, cy - ri * s2);
      p.lineTo(cx + ri * c1, cy - ri * s1);
      p.closePath();
      return;
    }
    p.moveTo(cx + ro * Math.cos(-a1), cy + ro * Math.sin(-a1));
    p.arc(cx, cy, ro, -a1, -a2, true);
    p.arc(cx, cy, Math.max(0, ri), -a2, -a1, false);
    p.closePath();
  }

  // Paints `m` sectors of `nodes` whose screen geometry is in g (a1, a2,
  // inner and outer radius per node), one path per colour.
  function paintSectors(nodes, m, g, faded, moving) {
    var cx = centreX(), cy = centreY(), groups = new Map();
    for (var i = 0; i < m; i++) {
      var a1 = g[4 * i], a2 = g[4 * i + 1], ri = g[4 * i + 2], ro = g[4 * i + 3];
      // In motion a sector under a pixel is not seen; skipping it keeps the frames coming.
      var least = moving ? 1 : 0.02;
      if (!(ro - ri > least) || !((a2 - a1) * ro > least)) continue;
      var n = nodes[i], dim = faded && !matchFlags[n] ? 1 : 0;
      var key = fillOf(n).css + dim, group = groups.get(key);
      if (!group) { group = { path: new Path2D(), css: fillOf(n).css, dim: dim }; groups.set(key, group); }
      addSector(group.path, cx, cy, a1, a2, ri, ro);
    }
    ctx.lineWidth = 0.7;
    ctx.strokeStyle = dark ? '#17181b' : '#ffffff';
    groups.forEach(function (group) {
      ctx.globalAlpha = group.dim ? 0.25 : 1;
      ctx.fillStyle = group.css;
      ctx.fill(group.path);
      if (!moving) ctx.stroke(group.path);
    });
    ctx.globalAlpha = 1;
  }

  function geometryIn(L, n, g, i, px) {
    var f = L.focus, d;
    if (inside(n, f)) {
      d = depth[n] - depth[f];
      g[4 * i] = L.a1[n]; g[4 * i + 1] = L.a2[n];
      g[4 * i + 2] = ringStart[d] * px; g[4 * i + 3] = (ringStart[d] + ringIncr[d]) * px;
    } else if (inside(f, n)) {
      // An ancestor of the focus shrinks into the hole's edge.
      g[4 * i] = START; g[4 * i + 1] = STOP;
      g[4 * i + 2] = g[4 * i + 3] = ringStart[0] * px;
    } else {
      // Everything else is pushed out of the turn, before or after the focus.
      var edge = n < f ? START : STOP;
      d = Math.max(0, depth[n] - depth[f]);
      g[4 * i] = g[4 * i + 1] = edge;
      g[4 * i + 2] = ringStart[d] * px; g[4 * i + 3] = (ringStart[d] + ringIncr[d]) * px;
    }
  }

  // The ground is painted too, so that faded sectors blend into it and a
  // saved picture looks as the page does.
  function paintBackground() {
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = paper();
    ctx.fillRect(0, 0, cw, ch);
  }

  // The hole in the middle: the focused node's name and total. A name too
  // long for the hole takes a smaller font, down to the smallest one labels
  // take, before it is cut.
  var centreName = '';
  function paintCentre(L, px) {
    var r = ringStart[0] * px - 0.5, cx = centreX(), cy = centreY();
    if (!(r > 2)) return;
    ctx.beginPath();
    ctx.arc(cx, cy, r, 0, 2 * PI);
    ctx.fillStyle = dark ? '#202226' : '#ffffff';
    ctx.fill();
    ctx.lineWidth = 1;
    ctx.strokeStyle = dark ? '#34363b' : '#d9d5cd';
    ctx.stroke();
    var f = L.focus, room = 1.6 * r;
    ctx.fillStyle = ink();
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    var font = Math.min(16, r / 3), family = 'px system-ui, "DejaVu Sans", sans-serif';
    if (font < 6) return;
    ctx.font = '600 ' + font + family;
    var name = names[f], width = ctx.measureText(name).width;
    if (width > room) {
      // Text grows about in proportion to its font; a little to spare.
      ctx.font = '600 ' + Math.max(Math.min(font, MIN_FONT), 0.97 * font * room / width) + family;
    }
    while (name.length > 1 && ctx.measureText(name).width > room) name = name.slice(0, -2) + '\u2026';
    centreName = name;
    ctx.fillText(name, cx, cy - 0.6 * font);
    ctx.font = (0.85 * font) + family;
    ctx.fillText(formatWeight(size[f]), cx, cy + 0.7 * font);
  }

  // Labels: where the layout puts them, in a font that fits the path at the
  // current scale, upright.
  var drawnLabels = [];
  function labelFont(characters, length, heightPx, maxFont) {
    if (characters === 0 || !(length >= 0) || !(heightPx >= 0)) return 0;
    var ems = (characters + 2 * 0.6) * 0.6;
    var font = Math.min(heightPx * 0.82, maxFont, length / ems);
    return font >= MIN_FONT ? font : 0;
  }
  function runsBackwards(dx, dy) {
    var length = Math.hypot(dx, dy);
    if (!(length > 0)) return false;
    if (Math.abs(dx) <= 1e-6 * length) return dy < 0;
    return dx < 0;
  }
  function paintLabels(L, px) {
    drawnLabels = [];
    var cx = centreX(), cy = centreY(), maxFont = Math.max(MIN_FONT, Math.min(cw, ch) / 38);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (var i = 0; i < L.shown.length; i++) {
      var n = L.shown[i];
      if (names[n] === '') continue;
      var d = depth[n] - depth[L.focus], a1 = L.a1[n], a2 = L.a2[n];
      var place = labelPlace(a1, a2, ringStart[d], ringIncr[d]);
      var text = names[n], chars = Array.from(text), font, length;
      if (place.radial) {
        length = Math.abs(place.r1 - place.r2) * px;
        font = labelFont(chars.length, length, Math.min(place.s1, place.s5) * px, maxFont);
        if (!font) continue;
        var h = screenAngle(place.halpha);
        var x1 = cx + place.r1 * px * Math.cos(h), y1 = cy - place.r1 * px * Math.sin(h);
        var x5 = cx + place.r2 * px * Math.cos(h), y5 = cy - place.r2 * px * Math.sin(h);
        if (runsBackwards(x5 - x1, y5 - y1)) { var t = x1; x1 = x5; x5 = t; t = y1; y1 = y5; y5 = t; }
        if (!onScreen((x1 + x5) / 2, (y1 + y5) / 2, length)) continue;
        ctx.save();
        ctx.translate((x1 + x5) / 2, (y1 + y5) / 2);
        ctx.rotate(Math.atan2(y5 - y1, x5 - x1));
        ctx.font = font + 'px "DejaVu Sans", system-ui, sans-serif';
        ctx.fillStyle = fillOf(n).light ? '#ffffff' : '#22252a';
        ctx.fillText(text, 0, 0);
        ctx.restore();
      } else {
        var R = place.middle * px;
        var first = screenAngle(place.from + place.step), last = screenAngle(place.from + 48 * place.step);
        length = 47 * 2 * R * Math.sin(Math.abs(place.step) / 2);
        font = labelFont(chars.length, length, place.height * px, maxFont);
        if (!font) continue;
        var mid = (first + last) / 2;
        if (!onScreen(cx + R * Math.cos(mid), cy - R * Math.sin(mid), length)) continue;
        // The text follows the arc from its first point to its last (on
        // screen, y down: sense -1 turns counterclockwise) unless that would
        // stand it on its head.
        var fx = Math.cos(first), fy = -Math.sin(first), lx = Math.cos(last), ly = -Math.sin(last);
        var along = last > first ? -1 : 1;
        var sense = runsBackwards(lx - fx, ly - fy) ? -along : along;
        ctx.font = font + 'px "DejaVu Sans", system-ui, sans-serif';
        ctx.fillStyle = fillOf(n).light ? '#ffffff' : '#22252a';
        var width = ctx.measureText(text).width, theta = -mid - sense * width / 2 / R;
        for (var c = 0; c < chars.length; c++) {
          var advance = ctx.measureText(chars[c]).width;
          var at = theta + sense * advance / 2 / R;
          ctx.save();
          ctx.translate(cx + R * Math.cos(at), cy + R * Math.sin(at));
          ctx.rotate(at + sense * PI / 2);
          ctx.fillText(chars[c], 0, 0);
          ctx.restore();
          theta += sense * advance / R;
        }
      }
      drawnLabels.push(n);
    }
  }
  function onScreen(x, y, reachPx) {
    return x + reachPx >= 0 && x - reachPx <= cw && y + reachPx >= 0 && y - reachPx <= ch;
  }

  var still = null;
  function paintStill() {
    if (root < 0) { paintBackground(); return; }
    var L = current, px = pxPerUnit(L), m = L.shown.length;
    if (!still || still.length < 4 * m) still = new Float64Array(4 * m);
    for (var i = 0; i < m; i++) geometryIn(L, L.shown[i], still, i, px);
    paintBackground();
    paintSectors(L.shown, m, still, searching);
    if (searching) paintMatches(L, px);
    paintLabels(L, px);
    paintCentre(L, px);
    paintMarks();
  }
  function paintMatches(L, px) {
    var p = new Path2D(), cx = centreX(), cy = centreY(), any = false;
    for (var i = 0; i < L.shown.length; i++) {
      var n = L.shown[i];
      if (!matchFlags[n]) continue;
      var d = depth[n] - depth[L.focus];
      addSector(p, cx, cy, L.a1[n], L.a2[n], ringStart[d] * px, (ringStart[d] + ringIncr[d]) * px);
      any = true;
    }
    if (!any) return;
    ctx.lineWidth = 1.6;
    ctx.strokeStyle = '#c0392b';
    ctx.stroke(p);
  }

  var framePending = false, readyAt = -1;
  function redraw() {
    if (anim || framePending) return;
    framePending = true;
    requestAnimationFrame(function () {
      framePending = false;
      if (!anim) paintStill();
      if (readyAt < 0) readyAt = performance.now();
    });
  }

  // The outlines of the hovered sector and its ancestors, and of the
  // keyboard's sector, on a layer of their own.
  function paintMarks() {
    mctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    mctx.clearRect(0, 0, cw, ch);
    if (anim) return;
    var L = current, px = pxPerUnit(L), cx = centreX(), cy = centreY();
    function outline(n, widthPx, dash) {
      if (!isShown(L, n)) return;
      var d = depth[n] - depth[L.focus], p = new Path2D();
      addSector(p, cx, cy, L.a1[n], L.a2[n], ringStart[d] * px, (ringStart[d] + ringIncr[d]) * px);
      mctx.lineWidth = widthPx;
      mctx.setLineDash(dash);
      mctx.strokeStyle = ink();
      mctx.stroke(p);
    }
    if (hovered >= 0) {
      var chain = ancestry(hovered);
      for (var i = 0; i < chain.length; i++) if (chain[i] !== hovered) outline(chain[i], 1.6, []);
      outline(hovered, 2.6, []);
    }
    if (cursor >= 0 && document.activeElement === chart && chart.matches(':focus-visible')) outline(cursor, 2.2, [5, 3]);
    mctx.setLineDash([]);
  }

  // ---- Zooming -------------------------------------------------------------------

  function ease(t) { return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2; }
  var frameTimes = [];
  function zoomTo(f, animate) {
    if (f < 0 || f >= count || f === current.focus) { redraw(); return; }
    var from = current;
    current = previous;
    previous = from;
    layOut(current, f);
    var k0 = k, tx0 = tx, ty0 = ty;
    var reduced = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    hovered = -1;
    tip.hidden = true;
    updateChrome();
    if (!animate || reduced) {
      k = 1; tx = 0; ty = 0;
      anim = null;
      redraw();
      return;
    }
    // Every sector shown before or after, from where it was to where it goes.
    var nodes = Array.from(from.shown);
    for (var i = 0; i < current.shown.length; i++) if (!isShown(from, current.shown[i])) nodes.push(current.shown[i]);
    var m = nodes.length, g0 = new Float64Array(4 * m), g1 = new Float64Array(4 * m), g = new Float64Array(4 * m);
    var fitNow = fit();
    for (i = 0; i < m; i++) {
      geometryIn(from, nodes[i], g0, i, from.scale * fitNow);
      geometryIn(current, nodes[i], g1, i, current.scale * fitNow);
    }
    var started = performance.now();
    anim = { nodes: nodes };
    frameTimes = [];
    function step(now) {
      if (!anim || anim.nodes !== nodes) return;
      frameTimes.push(now);
      var t = Math.min(1, (now - started) / DURATION), e = ease(t);
      k = k0 + (1 - k0) * e; tx = tx0 * (1 - e); ty = ty0 * (1 - e);
      for (var q = 0; q < 4 * m; q++) g[q] = (g0[q] + (g1[q] - g0[q]) * e) * ((q & 3) >= 2 ? k : 1);
      paintBackground();
      paintSectors(nodes, m, g, false, true);
      paintCentre(current, (from.scale + (current.scale - from.scale) * e) * fitNow * k);
      paintMarks();
      if (t < 1) {
        requestAnimationFrame(step);
      } else {
        anim = null;
        k = 1; tx = 0; ty = 0;
        paintStill();
      }
    }
    requestAnimationFrame(step);
  }

  // The focused path lives in the fragment: names from the root down, so
  // that back and forward and a copied link give the same view.
  // A name that an elder sibling bears too gets "~2", "~3", ... after it
  // (a '~' of the name itself is escaped), so that every node has an address.
  function segmentOf(m) {
    var same = 1;
    for (var c = parent[m] + 1; c < m; c = end[c]) if (names[c] === names[m]) same++;
    return encodeURIComponent(names[m]).replace(/~/g, '%7E') + (same > 1 ? '~' + same : '');
  }
  function fragmentOf(n) {
    if (n === root || n < 0) return '';
    return '#/' + ancestry(n).slice(1).map(segmentOf).join('/');
  }
  function fromFragment(hash) {
    var parts = hash.replace(/^#\/?/, '').split('/'), n = root;
    for (var i = 0; i < parts.length && n >= 0; i++) {
      if (parts[i] === '') continue;
      var mark = /~(\d+)$/.exec(parts[i]), wanted, same = mark ? +mark[1] : 1;
      try { wanted = decodeURIComponent(mark ? parts[i].slice(0, mark.index) : parts[i]); } catch (e) { break; }
      var next = -1;
      for (var c = n + 1; c < end[n]; c = end[c]) {
        if (names[c] === wanted && --same === 0) { next = c; break; }
      }
      if (next < 0) break;
      n = next;
    }
    return n;
  }
  function go(n) {
    if (n < 0) return;
    var fragment = fragmentOf(n);
    if (fragmentOf(current.focus) === fragment) {
      zoomTo(n, true);
      return;
    }
    if (fragment === '') history.pushState(null, '', location.pathname + location.search);
    else location.hash = fragment;
    zoomTo(n, true);
  }
  window.addEventListener('popstate', function () { zoomTo(fromFragment(location.hash), true); });
  window.addEventListener('hashchange', function () { zoomTo(fromFragment(location.hash), true); });

  // One level up; at the root, back to the whole picture after any wheel or drag.
  function up() {
    if (current.focus !== root) {
      go(parent[current.focus]);
    } else {
      k = 1; tx = 0; ty = 0;
      redraw();
    }
  }

  function updateChrome() {
    upButton.hidden = current.focus === root;
    chart.setAttribute('data-focus', String(current.focus));
    showCrumbs(current.focus);
  }

  // The path from the root on one line: a long one keeps its two first and
  // its four last names.
  // Rebuilt only when it shows another node, so that a click on it (which
  // takes the focus from the chart) never lands between two versions.
  var crumbsOf = -1;
  function showCrumbs(n) {
    if (n === crumbsOf) return;
    crumbsOf = n;
    crumbs.textContent = '';
    if (n < 0) return;
    var chain = ancestry(n);
    if (chain.length > 7) chain = chain.slice(0, 2).concat([-1], chain.slice(-4));
    chain.forEach(function (m) {
      var s = document.createElement('span');
      if (m < 0) {
        s.className = 'more';
        s.textContent = '\u2026';
      } else {
        s.textContent = names[m];
        s.setAttribute('data-n', String(m));
      }
      crumbs.appendChild(s);
    });
    var w = document.createElement('span');
    w.className = 'weight';
    w.textContent = formatWeight(size[n]);
    crumbs.appendChild(w);
  }
  crumbs.addEventListener('click', function (e) {
    var n = e.target.getAttribute && e.target.getAttribute('data-n');
    if (n !== null && n !== undefined) go(+n);
  });

  // ---- Pointer -------------------------------------------------------------------

  // The node under a point of the canvas: its ring from the radius, then the
  // child whose angles hold the point, ring by ring from the focus. -2 for
  // the hole in the middle, -1 for nothing.
  function nodeAt(x, y) {
    if (anim || root < 0) return -1;
    var L = current, px = pxPerUnit(L), dx = x - centreX(), dy = y - centreY();
    var r = Math.hypot(dx, dy) / px;
    if (r < ringStart[0]) return -2;
    var a = layoutAngle(Math.atan2(-dy, dx));
    var f = L.focus, deepest = height[f], d = -1;
    for (var q = 0; q <= deepest; q++) {
      if (r >= ringStart[q] && r < ringStart[q] + ringIncr[q]) { d = q; break; }
      if (r < ringStart[q]) break;
    }
    if (d < 0) return -1;
    var n = f;
    for (var level = 0; level < d; level++) {
      var c = n + 1, last = end[n];
      while (c < last && !(a < L.a2[c])) c = end[c];
      if (!(c < last && L.a1[c] <= a)) return -1;
      n = c;
      if (!isShown(L, n)) return -1;
    }
    return isShown(L, n) ? n : -1;
  }
  function local(e) {
    var rect = chart.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top };
  }

  function showTip(n, e) {
    tip.textContent = '';
    var name = document.createElement('span');
    name.className = 'name';
    name.textContent = names[n];
    tip.appendChild(name);
    var line = document.createElement('span');
    var p = parent[n];
    var text = formatWeight(size[n]);
    if (p >= 0) text += ' \u00B7 ' + percent(size[n], size[p]) + ' of parent';
    if (n !== root) text += ' \u00B7 ' + percent(size[n], size[root]) + ' of total';
    line.textContent = text;
    line.className = 'weight';
    tip.appendChild(line);
    if (p >= 0) {
      var path = document.createElement('span');
      path.className = 'path';
      path.textContent = ancestry(n).map(function (m) { return names[m]; }).join(' \u203A ');
      tip.appendChild(path);
    }
    tip.hidden = false;
    moveTip(e);
  }
  function moveTip(e) {
    var area = stage.getBoundingClientRect();
    var x = e.clientX - area.left + 14, y = e.clientY - area.top + 14;
    if (x + tip.offsetWidth > area.width) x = Math.max(0, e.clientX - area.left - tip.offsetWidth - 14);
    if (y + tip.offsetHeight > area.height) y = Math.max(0, e.clientY - area.top - tip.offsetHeight - 14);
    tip.style.transform = 'translate(' + Math.round(x) + 'px,' + Math.round(y) + 'px)';
  }
  function hover(e) {
    var p = local(e), hit = nodeAt(p.x, p.y), n = hit >= 0 ? hit : -1;
    chart.style.cursor = hit === -1 ? 'default' : '';
    if (n !== hovered) {
      hovered = n;
      paintMarks();
      if (n >= 0) showTip(n, e); else tip.hidden = true;
      showCrumbs(n >= 0 ? n : current.focus);
    } else if (n >= 0) {
      moveTip(e);
    }
  }
  function unhover() {
    hovered = -1;
    paintMarks();
    tip.hidden = true;
    showCrumbs(current.focus);
  }

  var dragging = false, down = null, suppressClick = false;
  chart.addEventListener('pointerdown', function (e) {
    if (e.button !== 0) return;
    down = { x: e.clientX, y: e.clientY, tx: tx, ty: ty, id: e.pointerId };
    suppressClick = false;
  });
  chart.addEventListener('pointermove', function (e) {
    if (down && e.pointerId === down.id) {
      var dx = e.clientX - down.x, dy = e.clientY - down.y;
      if (dragging || dx * dx + dy * dy >= 16) {
        if (!dragging) {
          dragging = true;
          chart.setPointerCapture(e.pointerId);
          chart.classList.add('dragging');
          unhover();
        }
        tx = down.tx + dx;
        ty = down.ty + dy;
        redraw();
        return;
      }
    }
    hover(e);
  });
  function release(e) {
    if (!down || e.pointerId !== down.id) return;
    if (dragging) {
      suppressClick = true;
      setTimeout(function () { suppressClick = false; }, 0);
      chart.classList.remove('dragging');
    }
    dragging = false;
    down = null;
  }
  chart.addEventListener('pointerup', release);
  chart.addEventListener('pointercancel', release);
  chart.addEventListener('pointerleave', function () { if (!dragging) unhover(); });

  // Click a sector to make it the centre; click the centre (or the focus
  // itself) to go up.
  chart.addEventListener('click', function (e) {
    if (suppressClick || anim) return;
    var p = local(e), n = nodeAt(p.x, p.y);
    if (n === -2 || n === current.focus) up();
    else if (n >= 0) { cursor = n; go(n); }
  });
  upButton.addEventListener('click', up);

  chart.addEventListener('wheel', function (e) {
    e.preventDefault();
    if (anim) return;
    var p = local(e);
    var factor = Math.exp(-e.deltaY * (e.deltaMode === 1 ? 0.05 : 0.0015));
    var nk = Math.min(MAX_ZOOM, Math.max(0.5, k * factor));
    tx = p.x - cw / 2 - (p.x - cw / 2 - tx) * nk / k;
    ty = p.y - ch / 2 - (p.y - ch / 2 - ty) * nk / k;
    k = nk;
    redraw();
  }, { passive: false });

  // ---- Keyboard ------------------------------------------------------------------

  // The canvas takes the focus; arrows move a cursor over the tree (up to
  // the parent, down to the first child, left and right among siblings),
  // Enter zooms to it. The cursor's sector names itself to assistive
  // technology through the canvas's label and a live status line.
  function moveCursor(n) {
    cursor = n;
    var text = describe(n);
    chart.setAttribute('aria-label', text);
    statusLine.textContent = text;
    showCrumbs(n);
    paintMarks();
  }
  chart.addEventListener('focus', function () { moveCursor(cursor >= 0 ? cursor : current.focus); });
  chart.addEventListener('blur', function () { paintMarks(); showCrumbs(current.focus); });
  chart.addEventListener('keydown', function (e) {
    if (root < 0) return;
    var n = cursor >= 0 ? cursor : current.focus, next = -1;
    if (e.key === 'ArrowUp') {
      if (n !== root) next = parent[n];
      if (next >= 0 && !inside(next, current.focus)) { go(next); }
    } else if (e.key === 'ArrowDown') {
      if (end[n] > n + 1) next = n + 1;
    } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      var p = parent[n];
      if (p >= 0 && n !== current.focus) {
        var kids = childrenOf(p), at = kids.indexOf(n);
        next = kids[(at + (e.key === 'ArrowRight' ? 1 : kids.length - 1)) % kids.length];
      }
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (n === current.focus) up(); else go(n);
      moveCursor(n);
      return;
    } else {
      return;
    }
    e.preventDefault();
    if (next >= 0) moveCursor(next);
  });
  document.addEventListener('keydown', function (e) {
    if (e.target === search || e.defaultPrevented) return;
    if (e.key === 'Escape' || e.key === 'Backspace') {
      e.preventDefault();
      up();
      if (document.activeElement === chart) moveCursor(current.focus);
    }
  });

  // ---- Search --------------------------------------------------------------------

  // The nodes whose names contain the text, in any case, counted and
  // outlined; Enter zooms to the first and then to each next one.
  var lower = null, searchTimer = 0, lastQuery = null;
  search.addEventListener('input', function () {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(runSearch, 80);
  });
  function runSearch() {
    clearTimeout(searchTimer);
    searchTimer = 0;
    var q = search.value.trim().toLowerCase();
    lastQuery = search.value;
    if (!lower) lower = names.map(function (s) { return s.toLowerCase(); });
    if (!matchFlags) matchFlags = new Uint8Array(count);
    matchList = [];
    matchAt = -1;
    for (var m = 0; m < count; m++) {
      var hit = q !== '' && lower[m].indexOf(q) >= 0;
      matchFlags[m] = hit ? 1 : 0;
      if (hit) matchList.push(m);
    }
    searching = q !== '';
    showFound();
    redraw();
  }
  function showFound() {
    var hits = matchList.length;
    found.textContent = !searching ? '' : hits === 0 ? 'no match'
      : (matchAt >= 0 ? (matchAt + 1) + ' of ' : '') + (hits === 1 ? '1 match' : hits + ' matches');
  }
  search.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') { search.value = ''; runSearch(); return; }
    if (e.key !== 'Enter') return;
    e.preventDefault();
    if (searchTimer || lastQuery !== search.value) runSearch();
    if (!matchList.length) return;
    matchAt = (matchAt + 1) % matchList.length;
    var n = matchList[matchAt];
    cursor = n;
    go(n);
    showFound();
  });

  // ---- Saving the view -----------------------------------------------------------

  function download(blob, name) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 1000);
  }
  function baseName() { return (document.title || 'halvane').replace(/[\\/:*?"<>|\s]+/g, '_').slice(0, 80) || 'halvane'; }
  function xml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }
  function num(v) { return String(Math.round(v * 100) / 100); }
  // The sectors and labels of the current view as an SVG picture.
  function viewSvg() {
    var L = current, px = pxPerUnit(L), cx = centreX(), cy = centreY(), parts = [];
    parts.push('<svg xmlns="http://www.w3.org/2000/svg" width="' + num(cw) + '" height="' + num(ch) +
               '" viewBox="0 0 ' + num(cw) + ' ' + num(ch) + '">');
    parts.push('<rect width="100%" height="100%" fill="' + paper() + '"/>');
    function point(r, a) { return num(cx + r * Math.cos(a)) + ' ' + num(cy - r * Math.sin(a)); }
    for (var i = 0; i < L.shown.length; i++) {
      var n = L.shown[i], d = depth[n] - depth[L.focus];
      var a1 = screenAngle(L.a1[n]), a2 = screenAngle(L.a2[n]);
      if (a1 > a2) { var t = a1; a1 = a2; a2 = t; }
      var ri = ringStart[d] * px, ro = (ringStart[d] + ringIncr[d]) * px, path;
      if (a2 - a1 >= 2 * PI - 1e-9) {
        path = 'M' + point(ro, 0) + 'A' + num(ro) + ' ' + num(ro) + ' 0 1 0 ' + point(ro, PI) + 'A' + num(ro) + ' ' + num(ro) + ' 0 1 0 ' + point(ro, 0) +
               'ZM' + point(ri, 0) + 'A' + num(ri) + ' ' + num(ri) + ' 0 1 1 ' + point(ri, PI) + 'A' + num(ri) + ' ' + num(ri) + ' 0 1 1 ' + point(ri, 0) + 'Z';
      } else {
        var large = a2 - a1 > PI ? 1 : 0;
        path = 'M' + point(ro, a1) + 'A' + num(ro) + ' ' + num(ro) + ' 0 ' + large + ' 0 ' + point(ro, a2) +
               'L' + point(ri, a2) + 'A' + num(ri) + ' ' + num(ri) + ' 0 ' + large + ' 1 ' + point(ri, a1) + 'Z';
      }
      parts.push('<path data-n="' + n + '" fill="' + fillOf(n).css + '" stroke="' + (dark ? '#17181b' : '#fff') +
                 '" stroke-width="0.7" fill-rule="evenodd" d="' + path + '"><title>' + xml(names[n]) + '</title></path>');
    }
    parts.push('</svg>');
    return parts.join('\n');
  }
  document.getElementById('save-svg').addEventListener('click', function () {
    download(new Blob([viewSvg()], { type: 'image/svg+xml' }), baseName() + '.svg');
  });
  document.getElementById('save-png').addEventListener('click', function () {
    // The picture with a background, as it shows.
    var c = document.createElement('canvas');
    c.width = chart.width;
    c.height = chart.height;
    var g = c.getContext('2d');
    g.fillStyle = paper();
    g.fillRect(0, 0, c.width, c.height);
    g.drawImage(chart, 0, 0);
    c.toBlob(function (blob) { if (blob) download(blob, baseName() + '.png'); }, 'image/png');
  });

  // ---- Start ---------------------------------------------------------------------

  if (darkQuery && darkQuery.addEventListener) {
    darkQuery.addEventListener('change', function (e) { dark = e.matches; colourCache.clear(); redraw(); });
  }
  if (window.ResizeObserver) new ResizeObserver(resize).observe(stage); else window.addEventListener('resize', resize);
  chart.setAttribute('aria-label', document.title + ': the tree as rings; arrow keys move, Enter zooms');
  if (root >= 0) {
    layOut(current, fromFragment(location.hash));
    updateChrome();
  }
  resize();

  // For tests and benchmarks: what the page computed, in the layout's units
  // and in the page's coordinates.
  window.halvanePage = {
    count: count,
    // Nodes from this one on stand inside "(N more)" groups; the command's
    // own output has the nodes before it.
    folded: firstFolded,
    root: root,
    name: function (n) { return names[n]; },
    parent: function (n) { return parent[n]; },
    weight: function (n) { return size[n]; },
    // The weight the data gives: the input's own sums, as the command reports them.
    value: function (n) { return given[n]; },
    children: childrenOf,
    // The host's number of page node n, and the page node of a host number.
    hostId: function (n) { return hostId ? hostId[n] : n; },
    pageOf: function (id) {
      if (!hostId) return id < count ? id : -1;
      if (!pageOfHost) { pageOfHost = new Map(); for (var i = 0; i < count; i++) pageOfHost.set(hostId[i], i); }
      return pageOfHost.has(id) ? pageOfHost.get(id) : -1;
    },
    focus: function () { return current.focus; },
    busy: function () { return !!anim || framePending; },
    shown: function () { return Array.from(current.shown); },
    labels: function () { return drawnLabels.slice(); },
    view: function () { return { k: k, tx: tx, ty: ty, scale: current.scale }; },
    cursor: function () { return cursor; },
    hovered: function () { return hovered; },
    colour: function (n) { return fillOf(n).css; },
    frameTimes: function () { return frameTimes.slice(); },
    // When the first picture was painted, in ms from the start of the page's load.
    readyAt: function () { return readyAt; },
    // The values the plugin stores for node n when `f` (the root unless
    // given) is laid out over the full turn.
    geometry: function (n, f) {
      if (f === undefined) f = root;
      var L = current;
      if (L.focus !== f) {
        if (!probe) probe = new Layout();
        L = probe;
        if (L.focus !== f || L.id === 0) layOut(L, f);
      }
      if (!inside(n, f)) return null;
      var d = depth[n] - depth[f], label = sectorLabel(L.a1[n], L.a2[n], ringStart[d], ringIncr[d]);
      return { alpha1: L.a1[n], alpha2: L.a2[n], radius: ringStart[d], radiusIncr: ringIncr[d],
               polygon: sectorPolygon(L.a1[n], L.a2[n], ringStart[d], ringIncr[d]),
               labelPath: label.path, labelSizes: label.heights, shown: isShown(L, n) };
    },
    // A point well inside node n's drawn sector, in client coordinates, or null.
    pointIn: function (n) {
      if (!isShown(current, n)) return null;
      var L = current, d = depth[n] - depth[L.focus], px = pxPerUnit(L), rect = chart.getBoundingClientRect();
      var a = screenAngle((L.a1[n] + L.a2[n]) / 2), r = (ringStart[d] + ringIncr[d] / 2) * px;
      if (n === L.focus && d === 0) a = PI / 2;
      return { x: rect.left + centreX() + r * Math.cos(a), y: rect.top + centreY() - r * Math.sin(a) };
    },
    // Node n's drawn sector on the canvas: centre, angles (the layout's
    // sense; s1 and s2 the same ends as screen angles, counterclockwise on
    // screen from the canvas's x axis) and inner and outer radius in canvas
    // pixels; null when not drawn.
    sector: function (n) {
      if (!isShown(current, n)) return null;
      var L = current, d = depth[n] - depth[L.focus], px = pxPerUnit(L);
      return { cx: centreX(), cy: centreY(), a1: L.a1[n], a2: L.a2[n],
               s1: screenAngle(L.a1[n]), s2: screenAngle(L.a2[n]),
               inner: ringStart[d] * px, outer: (ringStart[d] + ringIncr[d]) * px };
    },
    centre: function () {
      var rect = chart.getBoundingClientRect();
      return { x: rect.left + centreX(), y: rect.top + centreY() };
    },
    // The name the centre shows, as drawn (cut with an ellipsis when long).
    centreName: function () { return centreName; },
    nodeAt: function (x, y) { var rect = chart.getBoundingClientRect(); return nodeAt(x - rect.left, y - rect.top); },
    svg: viewSvg,
  };
})();
)js";

}  // namespace hv
