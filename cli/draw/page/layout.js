// The layout's rules, as the command gives them, and the layout of any
// subtree over the full turn by them. Needs no DOM.

// The sector measures of the plugin, from the rules the page's data block
// carries (`data.rules`) and the picture's turn (`data.startAngle` degrees
// clockwise from 12 o'clock, `data.counterclockwise`).
export function sectorGeometry(data) {
  var rules = data.rules, PI = Math.PI;
  var START = rules.fullTurn[0], STOP = rules.fullTurn[1], SLICES = rules.slices;
  var LABEL_POINTS = rules.arcLabelPoints;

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
    if (m.labelratio < rules.shortLabelRatio) m.labelHeight = m.labelLength / rules.shortLabelRatio;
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
    if (m.labelratio < rules.radialLabelRatio) {
      var r1 = radius, r2 = radius + radiusIncr;
      if (m.labelratio < rules.narrowLabelRatio && m.labelLength > 0) {
        var dd = radiusIncr - 4 * m.labelLength;
        r1 = radius + dd;
        r2 = (radius + radiusIncr) - dd;
      }
      return { radial: true, halpha: (alpha2 + alpha1) / 2, r1: r1, r2: r2,
               s1: r1 * (alpha2 - alpha1) / 2, s5: r2 * (alpha2 - alpha1) / 2 };
    }
    var from = alpha1, step = m.dalpha;
    if (alpha2 - alpha1 > rules.wideSector) {
      from = (alpha2 + alpha1) / 2 - rules.labelHalfSpan;
      step = rules.wideLabelStep;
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
      for (var i = 0; i < LABEL_POINTS; i++) { path.push(polarPoint(place.middle, alpha)); heights.push(place.height); alpha += place.step; }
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

  return {
    START: START, STOP: STOP, LABEL_POINTS: LABEL_POINTS, screenAngle: screenAngle,
    layoutAngle: layoutAngle, sectorMeasures: sectorMeasures, sectorPolygon: sectorPolygon,
    labelPlace: labelPlace, sectorLabel: sectorLabel, boxArc: boxArc, sectorVisible: sectorVisible,
  };
}

// The rings by depth below the node laid out, as the command worked them out
// for the run: where each starts and how wide it is.
export function ringsOf(data) {
  if (!Array.isArray(data.ringStart) || !Array.isArray(data.ringIncr) ||
      data.ringStart.length === 0 || data.ringStart.length !== data.ringIncr.length) {
    throw new Error('the page\'s tree data is damaged');
  }
  return { ringStart: data.ringStart, ringIncr: data.ringIncr };
}

// Layouts of `tree` (readTree's) with `geometry` (sectorGeometry's) and
// `rings` (ringsOf's) for a picture of `S` units.
export function layouts(tree, geometry, rings, S) {
  var count = tree.count, root = tree.root, end = tree.end, depth = tree.depth, size = tree.size;
  var height = tree.height, isGroup = tree.isGroup, inside = tree.inside;
  var START = geometry.START, STOP = geometry.STOP, boxArc = geometry.boxArc;
  var sectorVisible = geometry.sectorVisible;
  var ringStart = rings.ringStart, ringIncr = rings.ringIncr;

  // One layout: the subtree of `focus` over the full turn, as the plugin
  // lays out a whole tree: angles shared by weight in child order, the rings
  // above, the picture's scale from the outermost outline, and the sectors
  // big enough to see (with every ancestor shown too), parents first. Only
  // `depth` rings below the focus show (all of them when it is Infinity):
  // the picture fits those, so that a deep tree keeps rings wide enough to
  // read, and the deeper ones come into view as one zooms in.
  function Layout() {
    this.a1 = new Float64Array(count);
    this.a2 = new Float64Array(count);
    this.stamp = new Int32Array(count);
    this.id = 0;
    this.focus = root;
    this.depth = Infinity;
    this.scale = 1;
    this.shown = new Int32Array(0);
  }
  var layoutCount = 0;
  function layOut(L, f, rings) {
    L.focus = f;
    L.id = ++layoutCount;
    L.depth = rings >= 1 ? rings : Infinity;
    var a1 = L.a1, a2 = L.a2, base = depth[f], box = [Infinity, -Infinity, Infinity, -Infinity];
    var deepest = L.depth;
    var farthest = 0;  // the outermost ring's outer radius
    a1[f] = START;
    a2[f] = STOP;
    for (var n = f; n < end[f]; n++) {
      var d = depth[n] - base, outer = ringStart[d] + ringIncr[d];
      if (d <= deepest && outer > farthest) farthest = outer;
      // Children tile their parent's angles further out, so only the outer
      // arcs of leaves (and of the deepest ring shown), and only those beyond
      // the box so far, can stretch it.
      var leaf = end[n] === n + 1 || (isGroup(n) && !inside(f, n)) || d === deepest;
      if (leaf && d <= deepest && (outer > box[1] || outer > -box[0] || outer > box[3] || outer > -box[2])) {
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
      if (d > deepest || !sectorVisible(a1[n], a2[n], ringStart[d] + ringIncr[d], ringIncr[d], seen)) {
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

  // The node of layout L at radius r (layout units) and layout angle a: its
  // ring from the radius, then the child whose angles hold the angle, ring
  // by ring from the focus. -2 for the hole in the middle, -1 for nothing.
  function nodeAtPolar(L, r, a) {
    if (r < ringStart[0]) return -2;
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

  return { Layout: Layout, layOut: layOut, isShown: isShown, nodeAtPolar: nodeAtPolar };
}
