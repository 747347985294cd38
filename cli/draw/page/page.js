// The interactive page: draws the tree as rings on a canvas and lets one
// zoom, search, move with the keys and save the view. Its rules and the
// tree come from the data block the command wrote.

import { readTree } from './tree.js';
import { layouts, ringsOf, sectorGeometry } from './layout.js';
import { changeText, itemsText, percent, wasText, weightFormat } from './format.js';
import { colouring } from './colours.js';
import { findMatches, foundText, matchHolders, visibleMatches } from './search.js';
import { addresses, arrowTarget } from './navigate.js';
import { childEntries, entryHolding, leafCounts } from './list.js';
import { savedName } from './save.js';

var data = JSON.parse(document.getElementById('tree-data').textContent);
var chart = document.getElementById('chart');
var marks = document.getElementById('marks');
var stage = chart.parentNode;
var tip = document.getElementById('tip');
var crumbs = document.getElementById('crumbs');
var search = document.getElementById('search');
var found = document.getElementById('found');
var upButton = document.getElementById('up');
var depthInput = document.getElementById('depth');
var listPanel = document.getElementById('list');
var helpDialog = document.getElementById('help');
var statusLine = document.getElementById('status');
var ctx = chart.getContext('2d');
var mctx = marks.getContext('2d');

// ---- The tree and the layout's rules ---------------------------------------

var S = data.size, PI = Math.PI;
var tree = readTree(data);
var names = tree.names, count = tree.count, root = tree.root, parent = tree.parent;
var given = tree.given, hostId = tree.hostId, firstFolded = tree.firstFolded;
var depth = tree.depth, branch = tree.branch, branchCount = tree.branchCount, size = tree.size;
var childCount = tree.childCount, childrenOf = tree.childrenOf, inside = tree.inside;
var ancestry = tree.ancestry, oldWeight = tree.old, items = tree.items;
var geometry = sectorGeometry(data);
var START = geometry.START, STOP = geometry.STOP, LABEL_POINTS = geometry.LABEL_POINTS;
var screenAngle = geometry.screenAngle, layoutAngle = geometry.layoutAngle;
var sectorPolygon = geometry.sectorPolygon, labelPlace = geometry.labelPlace;
var sectorLabel = geometry.sectorLabel;
var rings = ringsOf(data), ringStart = rings.ringStart, ringIncr = rings.ringIncr;
var layout = layouts(tree, geometry, rings, S);
var Layout = layout.Layout, layOut = layout.layOut, isShown = layout.isShown;
// The rings shown below the centre: the command's choice, the page's control.
var ringsShown = data.depth > 0 ? data.depth : Infinity;
var nodeAddresses = addresses(tree);
var fragmentOf = nodeAddresses.fragmentOf, fromFragment = nodeAddresses.fromFragment;

// ---- Colours ---------------------------------------------------------------

// The theme the command was asked for; without one, the browser's preference.
var darkQuery = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;
var dark = data.theme ? data.theme === 'dark' : !!(darkQuery && darkQuery.matches);
var colours = colouring(tree, data, dark);
// Node n's fill ({ css, light }) in the view as it stands.
function fillOf(n) { return colours.fill(n, current.focus); }
function ink() { return dark ? '#e6e4df' : '#1f2328'; }
function paper() { return dark ? '#17181b' : '#f7f6f3'; }

// ---- Numbers -------------------------------------------------------------

var formatWeight = weightFormat(data.bytes, data.si, data.unit);
// In a comparison, what node n weighed before and its change: "was 203 KiB,
// +96.7 KiB, +47.5%"; '' otherwise.
function wasOf(n) { return oldWeight ? wasText(given[n], oldWeight[n], formatWeight) : ''; }
// When items were counted, "12 items" for node n; '' otherwise.
function itemsOf(n) { return items && items[n] >= 0 ? itemsText(items[n]) : ''; }
// The centre's second line: the total and, in a comparison, its change, in
// the pictures' words ("300 KiB, +96.7 KiB, +47.5%").
function totalText(n, weight) {
  var text = formatWeight(weight);
  if (oldWeight && oldWeight[n] === oldWeight[n]) text += ', ' + changeText(given[n], oldWeight[n], formatWeight);
  return text;
}
function describe(n) {
  var text = names[n] + ', ' + formatWeight(given[n]);
  if (n !== root) text += ', ' + percent(given[n], given[root]) + ' of total';
  if (wasOf(n)) text += ', ' + wasOf(n);
  var kids = childCount(n);
  if (kids > 0) text += ', ' + kids + (kids === 1 ? ' child' : ' children');
  return text;
}

// ---- Legend --------------------------------------------------------------------

// With --legend, a panel beside the chart for the focused node: its
// children, largest first, with their colours, weights and shares of it;
// or the column that colours the sectors, with its scale or categories.
// A row of a node zooms to it.
var legendPanel = null;
if (data.legend && root >= 0) {
  legendPanel = document.createElement('aside');
  legendPanel.id = 'legend';
  legendPanel.setAttribute('aria-label', 'Legend');
  stage.appendChild(legendPanel);
  stage.classList.add('with-legend');
  legendPanel.addEventListener('click', function (e) {
    var row = e.target.closest && e.target.closest('[data-n]');
    if (row) go(+row.getAttribute('data-n'));
  });
}
function showLegend() {
  if (!legendPanel) return;
  var f = current.focus;
  var rows = colours.legendRows(f, function (n) { return given[n]; }, formatWeight, percent);
  legendPanel.textContent = '';
  var title = document.createElement('h2');
  title.textContent = rows.length && rows[0].title !== undefined ? rows[0].title : names[f];
  legendPanel.appendChild(title);
  var list = document.createElement('ol');
  rows.forEach(function (r) {
    if (r.title !== undefined) return;
    var item = document.createElement('li');
    if (r.node !== undefined) item.setAttribute('data-n', String(r.node));
    var swatch = document.createElement('span');
    swatch.className = 'swatch';
    if (r.colour) swatch.style.background = r.colour;
    item.appendChild(swatch);
    for (var part of ['name', 'weight', 'share']) {
      if (r[part] === undefined) continue;
      var cell = document.createElement('span');
      cell.className = part;
      cell.textContent = r[part] === '' && part === 'name' ? '(own part)' : r[part];
      item.appendChild(cell);
    }
    list.appendChild(item);
  });
  legendPanel.appendChild(list);
}

// ---- The view on screen ------------------------------------------------------

// The picture of S units fits the canvas; the wheel scales it by k about
// the pointer and a drag moves it by (tx, ty).
var cw = 1, ch = 1, dpr = 1, k = 1, tx = 0, ty = 0;
var MIN_FONT = 7, MAX_ZOOM = 80, DURATION = 500;
var current = new Layout(), previous = new Layout(), probe = null, pageOfHost = null;
var anim = null, hovered = -1, cursor = -1, highlighted = -1;
var matchFlags = null, matchList = [], matchAt = -1, searching = false;
// The matches and the nodes holding them (left unfaded), and where they show
// in the current view (see visibleMatches).
var matchLit = null, matchView = null;
function fit() { return Math.min(cw, ch) / S; }
function centreX() { return cw / 2 + tx; }
function centreY() { return ch / 2 + ty; }
function pxPerUnit(L) { return L.scale * fit() * k; }

function resize() {
  var rect = chart.getBoundingClientRect();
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
    var n = nodes[i], dim = faded && !matchLit[n] ? 1 : 0;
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

// The hole in the middle: the focused node's name and total (and its
// change, in a comparison). A name too
// long for the hole takes a smaller font, down to the smallest one labels
// take, before it is cut.
var centreName = '', centreFont = 0, centreValue = '', centreValueFont = 0;
function paintCentre(L, px) {
  var r = ringStart[0] * px - 0.5, cx = centreX(), cy = centreY();
  centreName = '';
  centreValue = '';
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
  centreFont = font;
  if (width > room) {
    // Text grows about in proportion to its font; a little to spare.
    centreFont = Math.max(Math.min(font, MIN_FONT), 0.97 * font * room / width);
    ctx.font = '600 ' + centreFont + family;
  }
  while (name.length > 1 && ctx.measureText(name).width > room) name = name.slice(0, -2) + '\u2026';
  centreName = name;
  ctx.fillText(name, cx, cy - 0.6 * font);
  // The total, with its change in a comparison; that line is made smaller
  // when it is wider than the hole.
  var value = totalText(f, given[f]);
  centreValueFont = 0.85 * font;
  ctx.font = centreValueFont + family;
  var valueWidth = ctx.measureText(value).width;
  if (oldWeight && valueWidth > room) {
    centreValueFont = Math.max(Math.min(centreValueFont, 5), 0.97 * centreValueFont * room / valueWidth);
    ctx.font = centreValueFont + family;
  }
  centreValue = value;
  ctx.fillText(value, cx, cy + 0.7 * font);
}

// Labels: where the layout puts them, in a font that fits the path at the
// current scale, upright.
var drawnLabels = [], labelShapes = [];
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
// What a label says in a font that fits: the name with its value under
// it, or beside it after a dot, or the name alone, whichever fits first
// (values need room of their own). Each line is a text and its offset from
// the label's path in ems, down as the text reads.
function labelLines(n, chars, length, heightPx, maxFont) {
  var alone = labelFont(chars, length, heightPx, maxFont);
  if (!alone) return null;  // no room for more either
  var value = formatWeight(size[n]), valueChars = Array.from(value).length;
  var font = labelFont(Math.max(chars, valueChars), length, heightPx * 0.55, maxFont);
  if (font) return { font: font, lines: [[names[n], -0.6], [value, 0.6]] };
  font = labelFont(chars + 3 + valueChars, length, heightPx, maxFont);
  if (font) return { font: font, lines: [[names[n] + ' \u00B7 ' + value, 0]] };
  return { font: alone, lines: [[names[n], 0]] };
}
function paintLabels(L, px) {
  drawnLabels = [];
  labelShapes = [];
  var cx = centreX(), cy = centreY(), maxFont = Math.max(MIN_FONT, Math.min(cw, ch) / 38);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (var i = 0; i < L.shown.length; i++) {
    var n = L.shown[i];
    if (names[n] === '') continue;
    var d = depth[n] - depth[L.focus], a1 = L.a1[n], a2 = L.a2[n];
    var place = labelPlace(a1, a2, ringStart[d], ringIncr[d]);
    var chars = Array.from(names[n]).length, label, length, fill = fillOf(n).light ? '#ffffff' : '#22252a';
    var shape = { n: n, fill: fill, font: 0, lines: null, path: '' };
    if (place.radial) {
      length = Math.abs(place.r1 - place.r2) * px;
      label = labelLines(n, chars, length, Math.min(place.s1, place.s5) * px, maxFont);
      if (!label) continue;
      var h = screenAngle(place.halpha);
      var x1 = cx + place.r1 * px * Math.cos(h), y1 = cy - place.r1 * px * Math.sin(h);
      var x5 = cx + place.r2 * px * Math.cos(h), y5 = cy - place.r2 * px * Math.sin(h);
      if (runsBackwards(x5 - x1, y5 - y1)) { var t = x1; x1 = x5; x5 = t; t = y1; y1 = y5; y5 = t; }
      if (!onScreen((x1 + x5) / 2, (y1 + y5) / 2, length)) continue;
      ctx.save();
      ctx.translate((x1 + x5) / 2, (y1 + y5) / 2);
      ctx.rotate(Math.atan2(y5 - y1, x5 - x1));
      ctx.font = label.font + 'px "DejaVu Sans", system-ui, sans-serif';
      ctx.fillStyle = fill;
      for (var k = 0; k < label.lines.length; k++) ctx.fillText(label.lines[k][0], 0, label.lines[k][1] * label.font);
      ctx.restore();
      shape.path = 'M' + num(x1) + ' ' + num(y1) + 'L' + num(x5) + ' ' + num(y5);
    } else {
      var R = place.middle * px;
      var first = screenAngle(place.from + place.step), last = screenAngle(place.from + LABEL_POINTS * place.step);
      length = (LABEL_POINTS - 1) * 2 * R * Math.sin(Math.abs(place.step) / 2);
      label = labelLines(n, chars, length, place.height * px, maxFont);
      if (!label) continue;
      var mid = (first + last) / 2;
      if (!onScreen(cx + R * Math.cos(mid), cy - R * Math.sin(mid), length)) continue;
      // The text follows the arc from its first point to its last (on
      // screen, y down: sense -1 turns counterclockwise) unless that would
      // stand it on its head.
      var fx = Math.cos(first), fy = -Math.sin(first), lx = Math.cos(last), ly = -Math.sin(last);
      var along = last > first ? -1 : 1;
      var sense = runsBackwards(lx - fx, ly - fy) ? -along : along;
      ctx.font = label.font + 'px "DejaVu Sans", system-ui, sans-serif';
      ctx.fillStyle = fill;
      for (k = 0; k < label.lines.length; k++) {
        // A line further up as the text reads lies further out when the
        // text runs clockwise.
        var text = label.lines[k][0], letters = Array.from(text), Rl = R - sense * label.lines[k][1] * label.font;
        var width = ctx.measureText(text).width, theta = -mid - sense * width / 2 / Rl;
        for (var c = 0; c < letters.length; c++) {
          var advance = ctx.measureText(letters[c]).width;
          var at = theta + sense * advance / 2 / Rl;
          ctx.save();
          ctx.translate(cx + Rl * Math.cos(at), cy + Rl * Math.sin(at));
          ctx.rotate(at + sense * PI / 2);
          ctx.fillText(letters[c], 0, 0);
          ctx.restore();
          theta += sense * advance / Rl;
        }
      }
      var span = Math.min(length / R, 2 * PI - 1e-3), from = -mid - sense * span / 2, to = -mid + sense * span / 2;
      shape.path = 'M' + num(cx + R * Math.cos(from)) + ' ' + num(cy + R * Math.sin(from)) + 'A' + num(R) + ' ' + num(R) +
                   ' 0 ' + (span > PI ? 1 : 0) + ' ' + (sense > 0 ? 1 : 0) + ' ' + num(cx + R * Math.cos(to)) + ' ' + num(cy + R * Math.sin(to));
    }
    shape.font = label.font;
    shape.lines = label.lines;
    labelShapes.push(shape);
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
// The sectors that show matches are outlined: a match drawn itself, and,
// for matches too small to see, the sector that holds them, with how many
// it holds on a badge at its outer edge.
function paintMatches(L, px) {
  var view = matchesInView(L), p = new Path2D(), cx = centreX(), cy = centreY(), badges = [];
  for (var i = 0; i < view.marks.length; i++) {
    var n = view.marks[i], d = depth[n] - depth[L.focus];
    addSector(p, cx, cy, L.a1[n], L.a2[n], ringStart[d] * px, (ringStart[d] + ringIncr[d]) * px);
    if (view.counts[i] > 1 || !matchFlags[n]) badges.push(i);
  }
  if (!view.marks.length) return;
  ctx.lineWidth = 1.6;
  ctx.strokeStyle = '#c0392b';
  ctx.stroke(p);
  ctx.font = '600 10px system-ui, "DejaVu Sans", sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (i = 0; i < badges.length; i++) {
    n = view.marks[badges[i]];
    d = depth[n] - depth[L.focus];
    var a = screenAngle((L.a1[n] + L.a2[n]) / 2), r = (ringStart[d] + ringIncr[d]) * px;
    if (n === L.focus) { a = PI / 2; r = (ringStart[0] + ringIncr[0] / 2) * px; }
    var x = cx + r * Math.cos(a), y = cy - r * Math.sin(a), text = String(view.counts[badges[i]]);
    var w = Math.max(14, ctx.measureText(text).width + 8);
    ctx.fillStyle = '#c0392b';
    ctx.beginPath();
    ctx.roundRect ? ctx.roundRect(x - w / 2, y - 7, w, 14, 7) : ctx.rect(x - w / 2, y - 7, w, 14);
    ctx.fill();
    ctx.fillStyle = '#ffffff';
    ctx.fillText(text, x, y + 0.5);
  }
}
function matchesInView(L) {
  if (!matchView || matchView.layout !== L.id) {
    matchView = visibleMatches(tree, matchFlags, matchList.length, L.focus, function (n) { return isShown(L, n); });
    matchView.layout = L.id;
  }
  return matchView;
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

function markPath(L, n, px, cx, cy) {
  var d = depth[n] - depth[L.focus], p = new Path2D();
  addSector(p, cx, cy, L.a1[n], L.a2[n], ringStart[d] * px, (ringStart[d] + ringIncr[d]) * px);
  return p;
}
// The outlines of the hovered sector and its ancestors, of the match Enter
// went to, and of the keyboard's sector, on a layer of their own.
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
  if (searching && highlighted >= 0 && isShown(L, highlighted)) {
    // The match Enter went to, on a light halo so that it shows on any colour.
    mctx.save();
    mctx.shadowColor = dark ? '#000000' : '#ffffff';
    mctx.shadowBlur = 4;
    mctx.lineWidth = 3.2;
    mctx.strokeStyle = '#c0392b';
    mctx.stroke(markPath(L, highlighted, px, cx, cy));
    mctx.restore();
  }
  if (cursor >= 0 && document.activeElement === chart && chart.matches(':focus-visible')) outline(cursor, 2.2, [5, 3]);
  mctx.setLineDash([]);
}

// ---- Zooming -------------------------------------------------------------------

function ease(t) { return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2; }
// frameTimes: the animation's frames, as requestAnimationFrame gives them;
// clickedAt: the last click on the chart (its event's time); firstPainted:
// when the first frame of the last zoom was painted. All from the page's
// time origin.
var frameTimes = [], clickedAt = -1, firstPainted = -1;
function zoomTo(f, animate) {
  if (f < 0 || f >= count || f === current.focus) { redraw(); return; }
  var from = current;
  current = previous;
  previous = from;
  layOut(current, f, ringsShown);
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
    if (frameTimes.length === 1) firstPainted = performance.now();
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

// Goes to node n, the fragment naming it (see addresses()), so that back
// and forward and a copied link give the same view.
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
  showLegend();
  if (searching) showFound();
  showList();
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
  w.textContent = formatWeight(given[n]);
  crumbs.appendChild(w);
}
crumbs.addEventListener('click', function (e) {
  var n = e.target.getAttribute && e.target.getAttribute('data-n');
  if (n !== null && n !== undefined) go(+n);
});

// ---- The list beside the chart ----------------------------------------------

// The centre's children, heaviest first, each a button: a click or Enter
// zooms to it, hovering or focusing it outlines its sector, and the entry
// holding the keyboard's cursor is marked. A long list shows its heaviest
// entries and says how many more there are, and the cursor's entry
// besides. In a comparison each entry says what it weighed before and its
// change, and the list can be sorted by change.
var LIST_LONGEST = 300, leaves = null, listOf = -1, listEntries = [], listMarked = -1, listOrder = 'size';
function sortControl() {
  var label = document.createElement('label');
  label.className = 'sort';
  label.textContent = 'Sort by ';
  var select = document.createElement('select');
  select.id = 'list-sort';
  [['size', 'size'], ['change', 'change']].forEach(function (o) {
    var option = document.createElement('option');
    option.value = o[0];
    option.textContent = o[1];
    select.appendChild(option);
  });
  select.value = listOrder;
  select.addEventListener('change', function () {
    listOrder = select.value;
    listOf = -1;
    showList();
    var again = document.getElementById('list-sort');
    if (again) again.focus();
  });
  label.appendChild(select);
  return label;
}
function showList() {
  if (root < 0 || current.focus === listOf) return;
  listOf = current.focus;
  if (!leaves) leaves = leafCounts(tree);
  listEntries = childEntries(tree, leaves, listOf, listOrder);
  listMarked = -1;
  var hadFocus = listPanel.contains(document.activeElement) && document.activeElement.id !== 'list-sort';
  listPanel.textContent = '';
  var head = document.createElement('div');
  head.className = 'list-head';
  var title = document.createElement('span');
  title.className = 'name';
  title.textContent = names[listOf];
  head.appendChild(title);
  var total = document.createElement('span');
  total.className = 'total';
  total.textContent = formatWeight(size[listOf]) + ' \u00B7 ' +
    (listEntries.length === 1 ? '1 entry' : listEntries.length + ' entries');
  head.appendChild(total);
  if (oldWeight) {
    var was = document.createElement('span');
    was.className = 'total change';
    was.textContent = wasOf(listOf);
    head.appendChild(was);
    head.appendChild(sortControl());
  }
  listPanel.appendChild(head);
  var list = document.createElement('ol');
  // The entries shown: the first ones, and the one holding the cursor.
  var shownEntries = listEntries.slice(0, LIST_LONGEST), held = cursor >= 0 ? entryHolding(tree, listEntries, cursor) : -1;
  if (held >= LIST_LONGEST) shownEntries.push(listEntries[held]);
  for (var i = 0; i < shownEntries.length; i++) {
    var entry = shownEntries[i], item = document.createElement('li'), button = document.createElement('button');
    button.type = 'button';
    button.className = 'entry';
    button.setAttribute('data-n', String(entry.node));
    var cells = [['name', entry.name], ['value', formatWeight(entry.weight)],
                 ['share', percent(entry.weight, size[listOf])],
                 ['change', entry.old === undefined ? '' : wasText(entry.value, entry.old, formatWeight)],
                 ['items', entry.items === null ? '' : itemsText(entry.items)]];
    for (var c = 0; c < cells.length; c++) {
      var cell = document.createElement('span');
      cell.className = cells[c][0];
      cell.textContent = cells[c][1];
      button.appendChild(cell);
    }
    var bar = document.createElement('span');
    bar.className = 'bar';
    bar.style.width = (100 * entry.share).toFixed(1) + '%';
    button.appendChild(bar);
    item.appendChild(button);
    list.appendChild(item);
  }
  listPanel.appendChild(list);
  if (listEntries.length > LIST_LONGEST) {
    var more = document.createElement('p');
    more.className = 'more';
    more.textContent = 'and ' + (listEntries.length - LIST_LONGEST) + (listOrder === 'size' ? ' smaller ones' : ' more');
    listPanel.appendChild(more);
  }
  if (cursor >= 0) markListEntry(cursor);
  var first = hadFocus ? listPanel.querySelector('button.entry') : null;
  if (first) first.focus({ preventScroll: true });
}
function listButton(n) { return listPanel.querySelector('button.entry[data-n="' + n + '"]'); }
// Marks the entry holding node n.
function markListEntry(n) {
  var at = entryHolding(tree, listEntries, n), node = at >= 0 ? listEntries[at].node : -1;
  if (node === listMarked) return;
  var old = listMarked >= 0 ? listButton(listMarked) : null;
  if (old) { old.classList.remove('cursor'); old.removeAttribute('aria-current'); }
  listMarked = node;
  var button = node >= 0 ? listButton(node) : null;
  if (button) {
    button.classList.add('cursor');
    button.setAttribute('aria-current', 'true');
    button.scrollIntoView({ block: 'nearest' });
  }
}
function entryOf(e) {
  var button = e.target && e.target.closest ? e.target.closest('button.entry') : null;
  return button ? +button.getAttribute('data-n') : -1;
}
function pointAt(n) {
  if (n === hovered) return;
  hovered = n;
  paintMarks();
  showCrumbs(n >= 0 ? n : current.focus);
}
listPanel.addEventListener('click', function (e) {
  var n = entryOf(e);
  if (n < 0 || anim) return;
  cursor = n;
  go(n);
});
listPanel.addEventListener('mouseover', function (e) { var n = entryOf(e); if (n >= 0) pointAt(n); });
listPanel.addEventListener('mouseout', function (e) { if (entryOf(e) >= 0) pointAt(-1); });
listPanel.addEventListener('focusin', function (e) {
  var n = entryOf(e);
  if (n < 0) return;
  cursor = n;
  markListEntry(n);
  pointAt(n);
});
listPanel.addEventListener('focusout', function () { pointAt(-1); });
listPanel.addEventListener('keydown', function (e) {
  var n = entryOf(e);
  if (n < 0 || (e.key !== 'ArrowDown' && e.key !== 'ArrowUp')) return;
  var buttons = Array.from(listPanel.querySelectorAll('button.entry')), at = buttons.indexOf(listButton(n));
  var next = buttons[at + (e.key === 'ArrowDown' ? 1 : -1)];
  e.preventDefault();
  if (next) next.focus();
});

// ---- Pointer -------------------------------------------------------------------

// The node under a point of the canvas: its ring from the radius, then the
// child whose angles hold the point, ring by ring from the focus. -2 for
// the hole in the middle, -1 for nothing.
function nodeAt(x, y) {
  if (anim || root < 0) return -1;
  var L = current, px = pxPerUnit(L), dx = x - centreX(), dy = y - centreY();
  return layout.nodeAtPolar(L, Math.hypot(dx, dy) / px, layoutAngle(Math.atan2(-dy, dx)));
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
  var text = formatWeight(given[n]);
  if (p >= 0) text += ' \u00B7 ' + percent(given[n], given[p]) + ' of parent';
  if (n !== root) text += ' \u00B7 ' + percent(given[n], given[root]) + ' of total';
  line.textContent = text;
  line.className = 'weight';
  tip.appendChild(line);
  // In a comparison the old weight and the change; the items when counted.
  for (var extra of [['change', wasOf(n)], ['items', itemsOf(n)]]) {
    if (!extra[1]) continue;
    var more = document.createElement('span');
    more.className = extra[0];
    more.textContent = extra[1];
    tip.appendChild(more);
  }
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
  clickedAt = e.timeStamp;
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
  markListEntry(n);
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
  var n = cursor >= 0 ? cursor : current.focus;
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    if (n === current.focus) up(); else go(n);
    moveCursor(n);
    return;
  }
  if (['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].indexOf(e.key) < 0) return;
  var next = arrowTarget(tree, n, current.focus, e.key);
  if (e.key === 'ArrowUp' && next >= 0 && !inside(next, current.focus)) go(next);
  e.preventDefault();
  if (next >= 0) moveCursor(next);
});
document.addEventListener('keydown', function (e) {
  if (e.target === search || e.target === depthInput || e.defaultPrevented || helpDialog.open) return;
  if (e.key === '?' || e.key === '/') {
    e.preventDefault();
    if (e.key === '/') search.focus(); else helpDialog.showModal();
    return;
  }
  if (e.key === 'Escape' || e.key === 'Backspace') {
    e.preventDefault();
    up();
    if (document.activeElement === chart) moveCursor(current.focus);
  }
});

// ---- Depth and keys ----------------------------------------------------------

// The control of the rings shown below the centre: from one to the deepest
// the tree has.
var deepestRing = root >= 0 ? Math.max(1, tree.height[root]) : 1;
depthInput.max = String(deepestRing);
depthInput.value = String(Math.min(ringsShown, deepestRing));
function showRings(rings) {
  if (!(rings >= 1)) return;
  ringsShown = Math.min(Math.round(rings), deepestRing);
  if (String(ringsShown) !== depthInput.value) depthInput.value = String(ringsShown);
  if (root < 0 || anim) return;
  layOut(current, current.focus, ringsShown);
  matchView = null;
  if (searching) showFound();
  redraw();
}
depthInput.addEventListener('input', function () { showRings(+depthInput.value); });
document.getElementById('keys').addEventListener('click', function () { helpDialog.showModal(); });
document.getElementById('help-close').addEventListener('click', function () { helpDialog.close(); });

// ---- Search --------------------------------------------------------------------

// The nodes whose names contain the text, in any case, counted and
// outlined; Enter zooms to the first and then to each next one.
var lower = null, searchTimer = 0, lastQuery = null, matchProbe = null;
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
  matchAt = -1;
  matchList = findMatches(lower, q, matchFlags);
  matchLit = matchHolders(tree, matchList);
  matchView = null;
  highlighted = -1;
  searching = q !== '';
  showFound();
  redraw();
}
function showFound() {
  var hidden = searching && root >= 0 ? matchesInView(current).hidden : 0;
  found.textContent = foundText(searching, matchList.length, matchAt, hidden);
}
search.addEventListener('keydown', function (e) {
  if (e.key === 'Escape') { search.value = ''; runSearch(); return; }
  if (e.key !== 'Enter') return;
  e.preventDefault();
  if (searchTimer || lastQuery !== search.value) runSearch();
  if (!matchList.length) return;
  matchAt = (matchAt + 1) % matchList.length;
  showMatch(matchList[matchAt]);
});
// A match is shown in its parent, where its siblings give it context, and
// highlighted; in itself when it is too small to see even there, unless it
// is gone (only the older tree has it, and it has no area): then its
// parent's list shows it, marked.
function isGone(n) { return !!oldWeight && !(given[n] > 0) && oldWeight[n] > 0; }
function showMatch(n) {
  var place = n === root ? root : parent[n];
  if (!matchProbe) matchProbe = new Layout();
  layOut(matchProbe, place, ringsShown);
  if (!isShown(matchProbe, n) && !isGone(n)) place = n;
  cursor = n;
  highlighted = n;
  if (place === current.focus) redraw(); else go(place);
  showFound();
}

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
// Saved views are named after the path of the node in the centre.
function fileName(extension) { return savedName(root >= 0 ? ancestry(current.focus).map(function (m) { return names[m]; }) : [], extension); }
function xml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
function num(v) { return String(Math.round(v * 100) / 100); }
// The current view as an SVG picture, in the form of the command's: the
// sectors with their paths and weights as tooltips, the labels on paths of
// their own, the centre's name and total.
function viewSvg() {
  var L = current, px = pxPerUnit(L), cx = centreX(), cy = centreY(), parts = [];
  parts.push('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="' + num(cw) + '" height="' + num(ch) +
             '" viewBox="0 0 ' + num(cw) + ' ' + num(ch) + '">');
  parts.push('<title>' + xml(ancestry(L.focus).map(function (m) { return names[m]; }).join('/')) + '</title>');
  parts.push('<rect id="background" width="100%" height="100%" fill="' + paper() + '"/>');
  parts.push('<g id="sectors" stroke="' + (dark ? '#17181b' : '#fff') + '" stroke-width="0.7" stroke-linejoin="round">');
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
    var faded = searching && !matchLit[n] ? '" fill-opacity="0.25' : '';
    parts.push('<path data-n="' + n + '" fill="' + fillOf(n).css + faded + '" fill-rule="evenodd" d="' + path + '"><title>' +
               xml(ancestry(n).map(function (m) { return names[m]; }).join('/')) + '\n' + xml(formatWeight(size[n])) +
               (n !== root ? ' (' + xml(percent(size[n], size[root])) + ')' : '') +
               (wasOf(n) ? '\n' + xml(wasOf(n)) : '') + (itemsOf(n) ? '\n' + xml(itemsOf(n)) : '') + '</title></path>');
  }
  parts.push('</g>');
  // Labels as drawn, on the paths they were drawn along.
  parts.push('<defs>');
  for (i = 0; i < labelShapes.length; i++) parts.push('<path id="l' + i + '" d="' + labelShapes[i].path + '"/>');
  parts.push('</defs>');
  parts.push('<g id="labels" font-family="DejaVu Sans, sans-serif" text-anchor="middle" pointer-events="none">');
  for (i = 0; i < labelShapes.length; i++) {
    var shape = labelShapes[i];
    for (var k = 0; k < shape.lines.length; k++) {
      parts.push('<text font-size="' + num(shape.font) + '" dy="' + num(shape.lines[k][1] + 0.36) + 'em" fill="' + shape.fill +
                 '"><textPath xlink:href="#l' + i + '" startOffset="50%">' + xml(shape.lines[k][0]) + '</textPath></text>');
    }
  }
  parts.push('</g>');
  if (centreName !== '') {
    var font = Math.min(16, (ringStart[0] * px - 0.5) / 3);
    parts.push('<g id="captions" font-family="system-ui, DejaVu Sans, sans-serif" text-anchor="middle" fill="' + ink() + '">');
    parts.push('<text x="' + num(cx) + '" y="' + num(cy - 0.6 * font) + '" dy="0.36em" font-size="' + num(centreFont) +
               '" font-weight="600">' + xml(centreName) + '</text>');
    parts.push('<text x="' + num(cx) + '" y="' + num(cy + 0.7 * font) + '" dy="0.36em" font-size="' + num(centreValueFont) + '">' +
               xml(totalText(L.focus, size[L.focus])) + '</text>');
    parts.push('</g>');
  }
  parts.push('</svg>');
  return parts.join('\n');
}
document.getElementById('save-svg').addEventListener('click', function () {
  download(new Blob([viewSvg()], { type: 'image/svg+xml' }), fileName('svg'));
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
  c.toBlob(function (blob) { if (blob) download(blob, fileName('png')); }, 'image/png');
});

// ---- Start ---------------------------------------------------------------------

if (!data.theme && darkQuery && darkQuery.addEventListener) {
  darkQuery.addEventListener('change', function (e) { dark = e.matches; colours = colouring(tree, data, dark); showLegend(); redraw(); });
}
if (window.ResizeObserver) new ResizeObserver(resize).observe(stage); else window.addEventListener('resize', resize);
chart.setAttribute('aria-label', document.title + ': the tree as rings; arrow keys move, Enter zooms');
if (root >= 0) {
  layOut(current, fromFragment(location.hash), ringsShown);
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
  // The last click on the chart and the first frame of the zoom it started,
  // in ms from the page's time origin.
  zoomTiming: function () { return { clickedAt: clickedAt, firstPainted: firstPainted }; },
  depth: function () { return ringsShown; },
  // The labels that show a value: node, and the lines drawn.
  labelText: function () { return labelShapes.map(function (l) { return { n: l.n, lines: l.lines.map(function (x) { return x[0]; }) }; }); },
  format: function (n) { return formatWeight(size[n]); },
  // In a comparison node n's old weight (NaN where not known), else null;
  // the items counted under it, else null.
  oldWeight: function (n) { return oldWeight ? oldWeight[n] : null; },
  items: function (n) { return items ? items[n] : null; },
  // The centre's second line as drawn: the total, and its change in a comparison.
  centreValue: function () { return centreValue; },
  listOrder: function () { return listOrder; },
  highlighted: function () { return searching ? highlighted : -1; },
  // The sectors that stand for matches in the view, and how many each holds.
  matchMarks: function () { var v = searching ? matchesInView(current) : { marks: [], counts: [] }; return { marks: v.marks.slice(), counts: v.counts.slice() }; },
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
