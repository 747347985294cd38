/*
 * Holds the interactive page's style sheet and script as raw literals. The HTML writer hashes each
 * for the page's security policy and then pastes the same constant between its tags; the digest
 * covers every character there, even the newline after the opening delimiter, so the text must not
 * change in between. The two are tied by element ids and class names: the script toggles classes
 * and the style sheet decides how they look, so a rename has to be made in both. After loading the
 * tree data, clicks, wheel and drags all change one shared scale, translation and focus, which
 * applyView puts on the chart and marks layers together.
 */
#include "PageAssets.h"

namespace hv {

// The marks layer lies over the chart, so it takes no pointer events; otherwise hovering and
// clicking would stop reaching the sectors. Non-scaling strokes keep outlines equally thin at each
// zoom. The view glides to a clicked sector, but the live class turns the transition off so that
// wheel and drag follow the pointer without lag. The fixed height of the crumbs line keeps the
// header from changing height as hovering rewrites it. Class f fades sectors outside the focus, m
// marks search matches, and h hides labels too small to read. The text must not contain a closing
// style tag, which would end the element early.
const char* const PAGE_STYLE = R"css(
:root { color-scheme: light; font-family: system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; }
* { box-sizing: border-box; }
body { margin: 0; height: 100vh; display: flex; flex-direction: column; background: #f7f6f3; color: #1f2328; }
header { display: flex; flex-wrap: wrap; align-items: center; gap: .4rem 1rem; padding: .55rem 1rem; background: #fff; border-bottom: 1px solid #e4e1da; }
h1 { margin: 0; font-size: 1rem; font-weight: 600; overflow-wrap: anywhere; }
#search { font: inherit; font-size: .9rem; padding: .25rem .55rem; border: 1px solid #cfcbc2; border-radius: 999px; min-width: 14rem; }
#search:focus { outline: 2px solid #6d8fd6; outline-offset: 0; }
#found { font-size: .8rem; color: #6b6b6b; }
#up { font: inherit; font-size: .85rem; padding: .2rem .7rem; border: 1px solid #cfcbc2; border-radius: 999px; background: #fff; cursor: pointer; }
#up:hover { background: #f1efe9; }
#up[hidden] { display: none; }
#crumbs { flex: 1 1 100%; height: 1.35em; font-size: .85rem; color: #4a4f57; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
#crumbs span { cursor: pointer; }
#crumbs span:hover { text-decoration: underline; }
#crumbs span + span::before { content: " \203A  "; color: #a19d94; }
#crumbs .weight { color: #7b7770; cursor: default; text-decoration: none; }
#crumbs .weight::before { content: "  \00B7  "; }
#crumbs .more { cursor: default; color: #a19d94; }
main { position: relative; flex: 1; min-height: 0; }
/* The chart, the hover marks and the tooltip each paint on a layer of their
   own: hovering repaints a few outlines, never the thousands of sectors. */
#chart, #marks { position: absolute; inset: 0; display: block; width: 100%; height: 100%; will-change: transform; }
#chart { cursor: grab; touch-action: none; user-select: none; }
#chart.dragging { cursor: grabbing; }
#marks { pointer-events: none; }
#marks path { fill: none; stroke: #1f2328; stroke-width: 1.6px; vector-effect: non-scaling-stroke; }
#marks path.at { stroke-width: 2.6px; }
#view, #marks-view { transition: transform .35s ease; }
main.live #view, main.live #marks-view { transition: none; }
#sectors path { stroke: #fff; stroke-width: .7px; vector-effect: non-scaling-stroke; cursor: pointer; }
#sectors path.f { fill-opacity: .16; stroke-opacity: .4; }
#chart.searching #sectors path:not(.m) { fill-opacity: .22; }
#sectors path.m { stroke: #c0392b; stroke-width: 1.6px; }
#labels { pointer-events: none; }
#labels text { fill: #22252a; font-family: "DejaVu Sans", system-ui, sans-serif; }
#labels text.w { fill: #fff; }
#labels text.d { fill: #22252a; fill-opacity: .45; }
#labels .h { display: none; }
#centre { fill: #fff; stroke: #d9d5cd; stroke-width: 1px; vector-effect: non-scaling-stroke; cursor: pointer; }
#centre:hover { fill: #f1efe9; }
#tip { position: absolute; left: 0; top: 0; will-change: transform; z-index: 2; pointer-events: none; max-width: 26rem; padding: .45rem .65rem; font-size: .85rem; line-height: 1.35; background: rgba(255, 255, 255, .97); border: 1px solid #d6d2c9; border-radius: 6px; box-shadow: 0 3px 10px rgba(0, 0, 0, .12); }
#tip .name { display: block; font-weight: 600; overflow-wrap: anywhere; }
#tip .path { display: block; color: #6b6b6b; font-size: .78rem; overflow-wrap: anywhere; }
#tip[hidden] { display: none; }
)css";

// The tree walk keeps its own stack, so depth cannot overflow the call stack. A visited node stays
// there as -1 - id, negative even for id 0, until its subtree is done and end can be set. With
// nodes 1 and 2 under root 0, and 3 under 1, the order is 0, 1, 3, 2: pre[1] = 1 and end[1] = 3
// take in node 3 but not 2. The wheel holds the point under the pointer still: at x = 100, going
// from k = 1, tx = 0 to k = 2 gives tx = -100, and 2 * 100 - 100 is 100 again.
const char* const PAGE_SCRIPT = R"js(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('tree-data').textContent);
  var svg = document.getElementById('chart');
  var view = document.getElementById('view');
  var sectors = document.getElementById('sectors');
  var labelGroup = document.getElementById('labels');
  var centre = document.getElementById('centre');
  var marks = document.getElementById('marks-view');
  var stage = svg.parentNode;
  var tip = document.getElementById('tip');
  var crumbs = document.getElementById('crumbs');
  var search = document.getElementById('search');
  var found = document.getElementById('found');
  var upButton = document.getElementById('up');

  var S = data.size, names = data.names, parent = data.parent, weight = data.weight;
  var box = data.box, root = data.root, count = parent.length;
  var MIN_FONT_PX = 7, MAX_FONT_PX = 30, MAX_ZOOM = 80;

  // Sectors by node id: one lookup table instead of one listener per path.
  var el = new Array(count);
  var paths = sectors.children;
  for (var i = 0; i < paths.length; i++) el[+paths[i].getAttribute('data-n')] = paths[i];

  // Pre-order numbering: m lies in n's subtree when pre[n] <= pre[m] < end[n].
  var first = new Int32Array(count).fill(-1), next = new Int32Array(count).fill(-1);
  var last = new Int32Array(count).fill(-1);
  for (var n = 0; n < count; n++) {
    var p = parent[n];
    if (p < 0) continue;
    if (first[p] < 0) first[p] = n; else next[last[p]] = n;
    last[p] = n;
  }
  var pre = new Int32Array(count), end = new Int32Array(count), order = new Int32Array(count);
  var counter = 0, stack = [root];
  while (stack.length) {
    var top = stack[stack.length - 1];
    if (top >= 0) {
      stack[stack.length - 1] = -1 - top;
      pre[top] = counter; order[counter++] = top;
      var kids = [];
      for (var c = first[top]; c >= 0; c = next[c]) kids.push(c);
      for (var j = kids.length - 1; j >= 0; j--) stack.push(kids[j]);
    } else {
      stack.pop();
      end[-1 - top] = counter;
    }
  }
  function inside(m, n) { return pre[n] <= pre[m] && pre[m] < end[n]; }

  var labels = [];
  var texts = labelGroup.getElementsByTagName('text');
  for (var t = 0; t < texts.length; t++) {
    var font = +texts[t].getAttribute('font-size');
    labels.push({ el: texts[t], n: +texts[t].getAttribute('data-n'), font: font, set: font,
                  shown: !texts[t].classList.contains('h') });
  }

  // Weights: sizes in bytes get binary (or decimal) units, anything else a plain number.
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
    var v = 100 * part / whole;
    return (v >= 10 || v === 0 ? v.toFixed(1) : v.toPrecision(2)) + ' %';
  }
  function ancestry(n) {
    var chain = [];
    for (var m = n; m >= 0; m = parent[m]) chain.push(m);
    return chain.reverse();
  }

  // View: a scale and a translation of the whole picture.
  var k = 1, tx = 0, ty = 0, focus = root;
  function applyView(live) {
    stage.classList.toggle('live', !!live);
    var transform = 'translate(' + tx + 'px,' + ty + 'px) scale(' + k + ')';
    view.style.transform = transform;
    marks.style.transform = transform;
    svg.setAttribute('data-zoom', String(k));
    svg.setAttribute('data-focus', String(focus));
    scheduleLabels();
  }
  var labelsPending = false;
  function scheduleLabels() {
    if (labelsPending) return;
    labelsPending = true;
    requestAnimationFrame(updateLabels);
  }
  // A label shows when its letters are big enough on screen at this zoom and
  // it belongs to the subtree in focus; zoomed far in, letters stop growing.
  function updateLabels() {
    labelsPending = false;
    var rect = svg.getBoundingClientRect();
    var px = Math.min(rect.width, rect.height) / S * k;
    for (var i = 0; i < labels.length; i++) {
      var l = labels[i];
      var show = l.font * px >= MIN_FONT_PX && (focus === root || inside(l.n, focus));
      if (show !== l.shown) { l.el.classList.toggle('h', !show); l.shown = show; }
      var font = show ? Math.min(l.font, MAX_FONT_PX / px) : l.font;
      if (Math.abs(font - l.set) > 1e-3 * l.font) {
        l.el.setAttribute('font-size', String(font));
        l.set = font;
      }
    }
  }

  function subtreeBox(n) {
    var x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (var i = pre[n]; i < end[n]; i++) {
      var m = order[i];
      if (!el[m]) continue;
      x0 = Math.min(x0, box[4 * m]); y0 = Math.min(y0, box[4 * m + 1]);
      x1 = Math.max(x1, box[4 * m + 2]); y1 = Math.max(y1, box[4 * m + 3]);
    }
    return x1 > x0 ? [x0, y0, x1, y1] : null;
  }
  function zoomTo(n) {
    var b = n === root ? null : subtreeBox(n);
    if (!b) {
      n = root; k = 1; tx = 0; ty = 0;
    } else {
      k = Math.min(MAX_ZOOM, 0.94 * S / Math.max(b[2] - b[0], b[3] - b[1]));
      tx = S / 2 - k * (b[0] + b[2]) / 2;
      ty = S / 2 - k * (b[1] + b[3]) / 2;
    }
    focus = n;
    upButton.hidden = n === root;
    for (var m = 0; m < count; m++) {
      if (el[m]) el[m].classList.toggle('f', n !== root && !inside(m, n));
    }
    applyView(false);
    showCrumbs(focus);
  }
  // One level up; at the root, back to the whole picture after any wheel or drag.
  function up() { zoomTo(focus !== root && parent[focus] >= 0 ? parent[focus] : root); }

  // The path from the root on one line: a long one keeps its two first and
  // its four last names.
  function showCrumbs(n) {
    crumbs.textContent = '';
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
    w.textContent = formatWeight(weight[n]);
    crumbs.appendChild(w);
  }
  crumbs.addEventListener('click', function (e) {
    var n = e.target.getAttribute && e.target.getAttribute('data-n');
    if (n !== null && n !== undefined) zoomTo(+n);
  });

  // Hover: the sector and its ancestors are outlined on the marks layer, the
  // tooltip tells the rest.
  var outlines = [];
  function highlight(n) {
    var chain = n < 0 ? [] : ancestry(n).filter(function (m) { return el[m]; });
    for (var i = 0; i < chain.length; i++) {
      var o = outlines[i];
      if (!o) {
        o = document.createElementNS(svg.namespaceURI, 'path');
        outlines.push(o);
      }
      o.setAttribute('d', el[chain[i]].getAttribute('d'));
      o.setAttribute('data-n', String(chain[i]));
      o.setAttribute('class', chain[i] === n ? 'at' : '');
      if (o.parentNode !== marks) marks.appendChild(o);
    }
    for (var j = chain.length; j < outlines.length; j++) {
      if (outlines[j].parentNode) marks.removeChild(outlines[j]);
    }
  }
  function showTip(n, e) {
    tip.textContent = '';
    var name = document.createElement('span');
    name.className = 'name';
    name.textContent = names[n];
    tip.appendChild(name);
    var line = document.createElement('span');
    var p = parent[n];
    var text = formatWeight(weight[n]);
    if (p >= 0) text += ' \u00B7 ' + percent(weight[n], weight[p]) + ' of parent';
    if (n !== root) text += ' \u00B7 ' + percent(weight[n], weight[root]) + ' of total';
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
    var area = tip.parentNode.getBoundingClientRect();
    var x = e.clientX - area.left + 14, y = e.clientY - area.top + 14;
    if (x + tip.offsetWidth > area.width) x = Math.max(0, e.clientX - area.left - tip.offsetWidth - 14);
    if (y + tip.offsetHeight > area.height) y = Math.max(0, e.clientY - area.top - tip.offsetHeight - 14);
    tip.style.transform = 'translate(' + Math.round(x) + 'px,' + Math.round(y) + 'px)';
  }
  var hovered = -1;
  sectors.addEventListener('pointerover', function (e) {
    if (dragging) return;
    var n = +e.target.getAttribute('data-n');
    if (!(n >= 0)) return;
    hovered = n;
    highlight(n);
    showTip(n, e);
    showCrumbs(n);
  });
  sectors.addEventListener('pointermove', function (e) { if (hovered >= 0 && !tip.hidden) moveTip(e); });
  sectors.addEventListener('pointerleave', function () {
    hovered = -1;
    highlight(-1);
    tip.hidden = true;
    showCrumbs(focus);
  });

  // Click a sector to zoom into it, click it again or the centre to go back up.
  var suppressClick = false;
  sectors.addEventListener('click', function (e) {
    if (suppressClick) return;
    var n = +e.target.getAttribute('data-n');
    if (!(n >= 0)) return;
    if (n === focus) up(); else zoomTo(n);
  });
  centre.addEventListener('click', function () { if (!suppressClick) up(); });
  upButton.addEventListener('click', up);
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && e.target !== search) up();
  });

  // Wheel zooms about the pointer, drag pans.
  function toPicture(e) {
    var m = svg.getScreenCTM();
    var pt = svg.createSVGPoint();
    pt.x = e.clientX; pt.y = e.clientY;
    return pt.matrixTransform(m.inverse());
  }
  svg.addEventListener('wheel', function (e) {
    e.preventDefault();
    var p = toPicture(e);
    var factor = Math.exp(-e.deltaY * (e.deltaMode === 1 ? 0.05 : 0.0015));
    var nk = Math.min(MAX_ZOOM, Math.max(0.5, k * factor));
    tx = p.x - (p.x - tx) * nk / k;
    ty = p.y - (p.y - ty) * nk / k;
    k = nk;
    applyView(true);
  }, { passive: false });
  var dragging = false, down = null;
  svg.addEventListener('pointerdown', function (e) {
    if (e.button !== 0) return;
    down = { x: e.clientX, y: e.clientY, tx: tx, ty: ty, id: e.pointerId };
    suppressClick = false;
  });
  svg.addEventListener('pointermove', function (e) {
    if (!down || e.pointerId !== down.id) return;
    var dx = e.clientX - down.x, dy = e.clientY - down.y;
    if (!dragging && dx * dx + dy * dy < 16) return;
    if (!dragging) {
      dragging = true;
      svg.setPointerCapture(e.pointerId);
      svg.classList.add('dragging');
      tip.hidden = true;
    }
    var m = svg.getScreenCTM();
    tx = down.tx + dx / m.a;
    ty = down.ty + dy / m.d;
    applyView(true);
  });
  function release(e) {
    if (!down || e.pointerId !== down.id) return;
    if (dragging) {
      suppressClick = true;
      setTimeout(function () { suppressClick = false; }, 0);
      svg.classList.remove('dragging');
    }
    dragging = false;
    down = null;
  }
  svg.addEventListener('pointerup', release);
  svg.addEventListener('pointercancel', release);

  // Search: the sectors whose names contain the text, in any case.
  var lower = null, searchTimer = 0;
  search.addEventListener('input', function () {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(runSearch, 80);
  });
  function runSearch() {
    var q = search.value.trim().toLowerCase();
    if (!lower) lower = names.map(function (s) { return s.toLowerCase(); });
    var hits = 0, hit = new Uint8Array(count);
    for (var m = 0; m < count; m++) {
      hit[m] = q !== '' && lower[m].indexOf(q) >= 0 ? 1 : 0;
      hits += hit[m];
      if (el[m]) el[m].classList.toggle('m', hit[m] === 1);
    }
    // Labels on the faded sectors turn dark and faint, to stay readable.
    for (var i = 0; i < labels.length; i++) {
      labels[i].el.classList.toggle('d', q !== '' && !hit[labels[i].n]);
    }
    svg.classList.toggle('searching', q !== '');
    found.textContent = q === '' ? '' : hits === 1 ? '1 match' : hits + ' matches';
  }

  window.addEventListener('resize', scheduleLabels);
  showCrumbs(root);
  applyView(false);
})();
)js";

}  // namespace hv
