// The sectors' colours, by the pictures' rules, and the legend's rows.
// Needs no DOM.
//
// Each of the root's children starts a branch with a hue of its own, turned
// on by the golden angle from the one before (by the rank the data gives,
// so that a branch has the same colour in every output); deeper rings get
// lighter and softer, for six rings. "(N more)" groups are grey, an inner
// node's own part and the root neutral. `--color-by depth` gives each ring
// a hue, `--color-by COLUMN` a colour for each category of the column or a
// place on a scale from its lowest value to its highest. The dark theme
// darkens every colour, as the dark pictures do.
//
// Zoomed into a node below the root, the colours are those of a picture of
// that node's subtree: each child of the focus starts a branch of its own,
// in the layout's order, the first with the hue one golden angle on from the
// focus's branch (so that it stands apart from the focus's own ring) and
// each next one turned on by one more, and the rings below it get lighter
// from the focus's first ring out. So sectors stay apart however
// deep one goes; the focus and what lies outside it keep their colours.

import { humanCount } from './format.js';

export var GOLDEN_TURN = 0.3819660112501051;
var GROUP = [0xb4, 0xb4, 0xb4], GROUP_DARK = [0x5c, 0x5f, 0x66];
var OWN_PART = [0xf3, 0xf1, 0xec], ROOT = [0xe9, 0xe5, 0xdd], ROOT_DARK = [0x3a, 0x3d, 0x42];
var DEPTH_STEPS = 6;
// Rows of a legend; the remaining entries share one more row.
export var LEGEND_ROWS = 24;

// The colour of hue `h` (in turns), saturation and lightness, as [r, g, b].
export function hslToRgb(h, s, l) {
  h = isFinite(h) ? h - Math.floor(h) : 0;
  s = s >= 0 ? Math.min(s, 1) : 0;
  l = l >= 0 ? Math.min(l, 1) : 0;
  function channel(n) {
    var k = (n + h * 12) % 12, a = s * Math.min(l, 1 - l);
    var v = l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
    return Math.round(Math.min(1, Math.max(0, v)) * 255);
  }
  return [channel(0), channel(8), channel(4)];
}
function darker(c) { return c.map(function (v) { return Math.round(v * 0.72); }); }

// Branch `rank`'s colour, `step` rings below the branch's first.
export function branchRgb(rank, step) {
  step = Math.min(step, DEPTH_STEPS);
  return hslToRgb(0.58 + rank * GOLDEN_TURN, 0.62 - 0.04 * step, 0.50 + 0.055 * step);
}
// The colour of the ring `depth` rings out from the root.
export function depthRgb(depth) { return hslToRgb(0.58 + (depth - 1) * GOLDEN_TURN, 0.55, 0.6); }
// A point of the numeric scale, 0 the lowest value, 1 the highest: pale
// yellow through green to deep blue.
export function scaleRgb(t) {
  t = isFinite(t) ? Math.min(1, Math.max(0, t)) : 0;
  return hslToRgb(0.15 + 0.5 * t, 0.65, 0.82 - 0.45 * t);
}
export function categoryRgb(rank) { return hslToRgb(0.58 + rank * GOLDEN_TURN, 0.6, 0.55); }

// What the change from `old` to `now` is: 'new' where only now weighs,
// 'gone' where only old did, else 'grew', 'shrank' or 'same'.
export function changeOf(now, old) {
  if (old <= 0 && now > 0) return 'new';
  if (now <= 0 && old > 0) return 'gone';
  return now > old ? 'grew' : now < old ? 'shrank' : 'same';
}
// The colour of that change on `scale`, the pictures' scale of change as
// the data gives it: for each change a hue, a saturation, the lightness at
// the smallest change and how much deeper it gets as the change grows to
// the node's larger weight.
export function changeRgb(scale, now, old) {
  var tone = scale[changeOf(now, old)];
  if (!(tone[3] > 0)) return hslToRgb(tone[0], tone[1], tone[2]);
  var share = Math.abs(now - old) / Math.max(Math.max(now, old), 1e-300);
  return hslToRgb(tone[0], tone[1], tone[2] - tone[3] * share);
}

export function hex(rgb) {
  return '#' + rgb.map(function (x) { return (x < 16 ? '0' : '') + x.toString(16); }).join('');
}
function base64Bytes(text) {
  var s = atob(text), b = new Uint8Array(s.length);
  for (var i = 0; i < s.length; i++) b[i] = s.charCodeAt(i);
  return b;
}

// How the page colours `tree` under the options of its `data` block:
// data.colorBy ("depth", "column" or none for branches), data.groups and
// data.own (the nodes that are "(N more)" groups and inner nodes' own
// parts), and for a column its name (data.column), either its scale
// (data.scale: [lowest, highest], data.colourValue: a double for each node,
// NaN for none) or its categories (data.categories, data.colourRank: an
// index into them for each node, -1 for none). "change" colours each node
// by its change against the older tree (tree.old) on data.changeScale,
// whose legend rows it gives too. `dark` picks the dark colours.
export function colouring(tree, data, dark) {
  var count = tree.count, depth = tree.depth, branch = tree.branch, end = tree.end;
  var scheme = data.colorBy === 'depth' || data.colorBy === 'column' ? data.colorBy : 'branch';
  if (data.colorBy === 'change' && data.changeScale && tree.old) scheme = 'change';
  var kind = new Uint8Array(count);  // 1: a group, 2: an own part
  (data.groups || []).forEach(function (n) { if (n >= 0 && n < count) kind[n] = 1; });
  (data.own || []).forEach(function (n) { if (n >= 0 && n < count) kind[n] = 2; });
  for (var i = 0; i < count; i++) if (!kind[i] && tree.isGroup && tree.isGroup(i)) kind[i] = 1;
  var values = null, ranks = null;
  if (scheme === 'column' && data.colourValue) values = new Float64Array(base64Bytes(data.colourValue).buffer);
  if (scheme === 'column' && data.colourRank) ranks = new Int32Array(base64Bytes(data.colourRank).buffer);
  var low = data.scale ? data.scale[0] : 0, high = data.scale ? data.scale[1] : 0;
  function share(v) { return high > low ? (v - low) / (high - low) : 0.5; }

  // Below a focus other than the root: the index of the focus's child above
  // each node of its subtree.
  var subRank = null, rankedFor = -1;
  function rankBelow(f) {
    if (rankedFor === f) return;
    if (!subRank) subRank = new Int32Array(count);
    for (var c = f + 1, r = 0; c < end[f]; c = end[c], r++) subRank.fill(r, c, end[c]);
    rankedFor = f;
  }
  function hueRank(b) { return data.hue && b < data.hue.length ? data.hue[b] : b; }

  var special = new Map(), cache = new Map(), byNode = scheme === 'change' ? new Array(count) : null;
  // `fixed`: a colour of its own in the dark theme, not darkened.
  function entry(map, key, rgb, fixed) {
    var c = map.get(key);
    if (!c) {
      if (dark && !fixed) rgb = darker(rgb);
      c = { css: hex(rgb), light: 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2] < 120 };
      map.set(key, c);
    }
    return c;
  }
  // Node n's fill, { css, light } (light: a light ink reads on it), with
  // the page focused on node `focus`.
  function fill(n, focus) {
    var k = kind[n];
    if (k === 1) return special.get(1) || entry(special, 1, dark ? GROUP_DARK : GROUP, true);
    if (k === 2) return special.get(2) || entry(special, 2, dark ? ROOT_DARK : OWN_PART, true);
    if (depth[n] === 0 || branch[n] < 0) return special.get(0) || entry(special, 0, dark ? ROOT_DARK : ROOT, true);
    if (scheme === 'depth') return cache.get(depth[n]) || entry(cache, depth[n], depthRgb(depth[n]));
    if (scheme === 'change') {
      // Where the old weight is not known (inside a group), as a node without a value.
      var was = tree.old[n];
      if (was !== was) return special.get(2) || entry(special, 2, dark ? ROOT_DARK : OWN_PART, true);
      if (byNode[n]) return byNode[n];
      var rgb = changeRgb(data.changeScale, tree.given[n], was);
      return (byNode[n] = entry(cache, rgb.join(','), rgb));
    }
    if (scheme === 'column') {
      if (values) {
        var v = values[n];
        if (v !== v) return special.get(2) || entry(special, 2, dark ? ROOT_DARK : OWN_PART, true);
        return cache.get(v) || entry(cache, v, scaleRgb(share(v)));
      }
      var r = ranks ? ranks[n] : -1;
      if (r < 0) return special.get(2) || entry(special, 2, dark ? ROOT_DARK : OWN_PART, true);
      return cache.get(r) || entry(cache, r, categoryRgb(r));
    }
    var rank, step;
    if (focus > 0 && depth[focus] > 0 && focus < n && n < end[focus]) {
      rankBelow(focus);
      rank = hueRank(branch[focus]) + 1 + subRank[n];
      step = depth[n] - depth[focus] - 1;
    } else {
      rank = hueRank(branch[n]);
      step = depth[n] - 1;
    }
    var key = rank * 8 + Math.min(step, DEPTH_STEPS);
    return cache.get(key) || entry(cache, key, branchRgb(rank, step));
  }
  // The legend for the focus: for the change, its rows; for a column, its name and then its scale
  // (five steps from the lowest value to the highest) or its categories;
  // else the focus's children, largest first, with their weights and
  // shares of the focus, the smallest together in a last row when there are
  // more than the legend holds. Rows: { colour, name, weight, share } (the
  // weight and share formatted by `formatWeight` and `formatShare`), and
  // for a column a first row { title }.
  function legendRows(focus, weightOf, formatWeight, formatShare) {
    var rows = [], i;
    if (scheme === 'change') {
      rows.push({ title: 'change' });
      (data.changeScale.legend || []).forEach(function (r) {
        var rgb = changeRgb(data.changeScale, r[1], r[2]);
        rows.push({ colour: hex(dark ? darker(rgb) : rgb), name: r[0] });
      });
      return rows;
    }
    if (scheme === 'column') {
      rows.push({ title: data.column || '' });
      if (values) {
        for (var t of [0, 0.25, 0.5, 0.75, 1]) {
          rows.push({ colour: hex(dark ? darker(scaleRgb(t)) : scaleRgb(t)), name: humanCount(low + t * (high - low)) });
        }
        return rows;
      }
      var categories = data.categories || [], shown = Math.min(categories.length, LEGEND_ROWS);
      for (i = 0; i < shown; i++) rows.push({ colour: hex(dark ? darker(categoryRgb(i)) : categoryRgb(i)), name: categories[i] });
      if (categories.length > shown) rows.push({ name: (categories.length - shown) + ' more' });
      return rows;
    }
    var children = tree.childrenOf(focus);
    children.sort(function (a, b) { return weightOf(b) - weightOf(a) || a - b; });
    var whole = weightOf(focus), keep = children.length > LEGEND_ROWS ? LEGEND_ROWS - 1 : children.length;
    for (i = 0; i < keep; i++) {
      var c = children[i];
      rows.push({ node: c, colour: fill(c, focus).css, name: tree.names[c], weight: formatWeight(weightOf(c)),
                  share: formatShare(weightOf(c), whole) });
    }
    if (keep < children.length) {
      var rest = 0;
      for (i = keep; i < children.length; i++) rest += weightOf(children[i]);
      rows.push({ colour: hex(dark ? GROUP_DARK : GROUP), name: (children.length - keep) + ' more',
                  weight: formatWeight(rest), share: formatShare(rest, whole) });
    }
    return rows;
  }

  return { scheme: scheme, fill: fill, legendRows: legendRows, isGroup: function (n) { return kind[n] === 1; } };
}
