import assert from 'node:assert/strict';
import { test } from 'node:test';

import { layouts, ringsOf, sectorGeometry } from '../../../../cli/draw/page/layout.js';
import { readTree } from '../../../../cli/draw/page/tree.js';
import { pageData, RULES, SMALL } from './fixture.mjs';

const [START, STOP] = RULES.fullTurn;

function laidOut(data, focus = 0, depth = undefined) {
  const tree = readTree(data), geometry = sectorGeometry(data), rings = ringsOf(data);
  const layout = layouts(tree, geometry, rings, data.size);
  const L = new layout.Layout();
  layout.layOut(L, focus, depth);
  return { tree, geometry, rings, layout, L };
}

test('children share their parent\'s angles by weight, in order, over the full turn', () => {
  const { tree, L } = laidOut(pageData(SMALL));
  assert.equal(L.a1[0], START);
  assert.equal(L.a2[0], STOP);
  for (let n = 0; n < tree.count; n++) {
    const kids = tree.childrenOf(n);
    if (kids.length === 0) continue;
    assert.equal(L.a1[kids[0]], L.a1[n], `first child of ${n}`);
    assert.ok(Math.abs(L.a2[kids.at(-1)] - L.a2[n]) < 1e-12, `last child of ${n}`);
    for (let i = 1; i < kids.length; i++) assert.equal(L.a1[kids[i]], L.a2[kids[i - 1]]);
    for (const c of kids) {
      const share = (L.a2[c] - L.a1[c]) / (L.a2[n] - L.a1[n]);
      assert.ok(Math.abs(share - tree.size[c] / tree.size[n]) < 1e-12, `share of ${c}`);
    }
  }
});

test('a subtree laid out alone takes the full turn and the rings from the first', () => {
  const { L, layout } = laidOut(pageData(SMALL), 4);
  assert.equal(L.focus, 4);
  assert.deepEqual([L.a1[4], L.a2[4]], [START, STOP]);
  assert.equal(L.a2[5] - L.a1[5], (STOP - START) / 2);
  assert.deepEqual(Array.from(L.shown), [4, 5, 6]);
  // Nodes outside the focus are not shown; the hole is the first ring's inside.
  assert.ok(!layout.isShown(L, 1) && !layout.isShown(L, 0));
  assert.equal(layout.nodeAtPolar(L, 5, 0), -2);
  assert.equal(layout.nodeAtPolar(L, 15, 0), 4);
  assert.equal(layout.nodeAtPolar(L, 25, START + 0.1), 5);
  assert.equal(layout.nodeAtPolar(L, 25, STOP - 0.1), 6);
  assert.equal(layout.nodeAtPolar(L, 20.5, 0), -1);  // in the gap between rings
  assert.equal(layout.nodeAtPolar(L, 40, 0), -1);  // beyond the deepest ring
});

test('the rings come from the data, not from a rule of the page', () => {
  const data = pageData({ ...SMALL, ringStart: [4, 9, 20], ringIncr: [3, 8, 0.5] });
  const { L, layout } = laidOut(data);
  assert.equal(layout.nodeAtPolar(L, 3.9, 0), -2);
  assert.equal(layout.nodeAtPolar(L, 5, 0), 0);
  assert.equal(layout.nodeAtPolar(L, 16.9, START + 1e-3), 1);
  assert.equal(layout.nodeAtPolar(L, 20.4, START + 1e-3), 2);
  assert.equal(layout.nodeAtPolar(L, 20.6, START + 1e-3), -1);
  for (const damaged of [{ ringStart: [] , ringIncr: [] }, { ringStart: [10, 21], ringIncr: [10] },
                         { ringStart: undefined, ringIncr: [10] }]) {
    assert.throws(() => ringsOf({ ...data, ...damaged }), /damaged/);
  }
});

test('a group seen from outside is a leaf; focused, its members are laid out', () => {
  const data = pageData({
    names: ['root', 'x', '(2 more)', 'm1', 'm2'], parent: [-1, 0, 0, 2, 2],
    weight: [3, 2, 1, 0.5, 0.5], id: [0, 1, 2, 3, 4], folded: 3,
  });
  const outside = laidOut(data);
  assert.deepEqual(Array.from(outside.L.shown), [0, 1, 2]);
  const inside = laidOut(data, 2);
  assert.deepEqual(Array.from(inside.L.shown), [2, 3, 4]);
  assert.equal(inside.L.a2[3] - inside.L.a1[3], (STOP - START) / 2);
});

test('a sector too small to see hides its subtree, and the scale fits the outermost ring', () => {
  // One heavy leaf and a light branch whose sectors are far under half a unit.
  const data = pageData({ names: ['r', 'big', 'tiny', 'tinier'], parent: [-1, 0, 0, 2],
                          weight: [1, 1e9, 1e-3, 1e-3], size: 100 });
  const { L } = laidOut(data);
  assert.deepEqual(Array.from(L.shown), [0, 1]);
  // Half the picture of 100 units, less its margin, over the farthest point
  // drawn: the outer arc (radius 42) of the hidden leaf, which ends on the -y axis.
  assert.ok(Math.abs(L.scale - (50 - 1) / 42) < 1e-9, L.scale);
});

test('the picture\'s turn: screen angles and back', () => {
  const turns = [
    { startAngle: 0, counterclockwise: false, top: START },
    { startAngle: 90, counterclockwise: false, top: START - Math.PI / 2 },
    { startAngle: 0, counterclockwise: true, top: START },
  ];
  for (const t of turns) {
    const g = sectorGeometry(pageData({ ...SMALL, ...t }));
    // The layout's first angle shows at startAngle degrees clockwise from 12 o'clock.
    const expected = Math.PI / 2 - t.startAngle * Math.PI / 180;
    const shown = g.screenAngle(START);
    assert.ok(Math.abs(Math.cos(shown) - Math.cos(expected)) < 1e-12, JSON.stringify(t));
    assert.ok(Math.abs(Math.sin(shown) - Math.sin(expected)) < 1e-12, JSON.stringify(t));
    // Children follow clockwise on screen unless counterclockwise.
    const sense = Math.sin(g.screenAngle(START + 0.1) - shown);
    assert.equal(sense < 0, !t.counterclockwise, JSON.stringify(t));
    for (const a of [START, 0, 1, 3, STOP - 1e-9]) {
      assert.ok(Math.abs(g.layoutAngle(g.screenAngle(a)) - a) < 1e-9, `${a} ${JSON.stringify(t)}`);
    }
    assert.equal(g.layoutAngle(g.screenAngle(STOP)), START);
  }
});

test('labels: along the ring, of fixed span on a wide sector, or along the radius', () => {
  const g = sectorGeometry(pageData(SMALL));
  const cases = [
    // Wide: a label of fixed span about the bisector.
    { a1: 0, a2: 3, r: 10, w: 10, radial: false, from: 1.5 - RULES.labelHalfSpan, step: RULES.wideLabelStep },
    // Along the ring, over the whole sector.
    { a1: 0, a2: 1, r: 10, w: 10, radial: false, from: 0, step: 1 / (RULES.slices - 1) },
    // Shorter than half the ring's width: along the radius.
    { a1: 0, a2: 0.2, r: 10, w: 10, radial: true },
  ];
  for (const c of cases) {
    const place = g.labelPlace(c.a1, c.a2, c.r, c.w);
    assert.equal(place.radial, c.radial, JSON.stringify(c));
    if (!c.radial) {
      assert.ok(Math.abs(place.from - c.from) < 1e-15 && Math.abs(place.step - c.step) < 1e-15);
      const label = g.sectorLabel(c.a1, c.a2, c.r, c.w);
      assert.equal(label.path.length, RULES.arcLabelPoints);
    } else {
      assert.equal(place.halpha, 0.1);
      assert.equal(g.sectorLabel(c.a1, c.a2, c.r, c.w).path.length, 4);
    }
  }
  // A short label's height is cut to its length over the ratio.
  const m = g.sectorMeasures(0, 0.3, 10, 10);
  assert.equal(m.labelHeight, m.labelLength / RULES.shortLabelRatio);
  // The outline: an arc of SLICES points in and one out, as floats.
  const polygon = g.sectorPolygon(0, 1, 10, 5);
  assert.equal(polygon.length, 2 * RULES.slices);
  assert.deepEqual(polygon[0], [10, 0]);
  assert.deepEqual(polygon[RULES.slices], [Math.fround(15 * Math.cos(1)), Math.fround(15 * Math.sin(1))]);
});

test('the box of an arc reaches each axis it crosses', () => {
  const g = sectorGeometry(pageData(SMALL));
  const cases = [
    { a1: 0.1, a2: 0.2, box: [Math.cos(0.2), Math.cos(0.1), Math.sin(0.1), Math.sin(0.2)] },
    { a1: -0.1, a2: 0.1, box: [Math.cos(0.1), 1, -Math.sin(0.1), Math.sin(0.1)] },
    { a1: START, a2: STOP, box: [-1, 1, -1, 1] },
  ];
  for (const c of cases) {
    const box = [Infinity, -Infinity, Infinity, -Infinity];
    g.boxArc(box, 1, c.a1, c.a2);
    for (let i = 0; i < 4; i++) assert.ok(Math.abs(box[i] - c.box[i]) < 1e-12, `${JSON.stringify(c)} ${i}`);
  }
});

test('a depth shows that many rings below the focus and fits the picture to them', () => {
  // A chain four rings deep below the root, with a sibling leaf.
  const chain = { names: ['r', 'a', 'b', 'c', 'd', 'e'], parent: [-1, 0, 1, 2, 3, 0], weight: [2, 1, 1, 1, 1, 1], size: 100 };
  const data = pageData(chain);
  const cases = [
    // depth, focus, shown, the outermost ring's outer radius the scale fits
    [undefined, 0, [0, 1, 2, 3, 4, 5], 64], [0, 0, [0, 1, 2, 3, 4, 5], 64],
    [1, 0, [0, 1, 5], 31], [2, 0, [0, 1, 2, 5], 42], [2, 1, [1, 2, 3], 42], [2, 3, [3, 4], 31],
  ];
  for (const [depth, focus, shown, outer] of cases) {
    const { L, layout } = laidOut(data, focus, depth);
    const what = `depth ${depth}, focus ${focus}`;
    assert.deepEqual(Array.from(L.shown), shown, what);
    assert.ok(Math.abs(L.scale - 49 / outer) < 1e-9, `${what}: scale ${L.scale}`);
    // Beyond the last ring shown there is nothing to point at.
    assert.equal(layout.nodeAtPolar(L, outer + 5, START + 0.5), -1, what);
    // The angles of the rings not shown are laid out all the same.
    assert.equal(L.a1[4] <= L.a2[4], true, what);
  }
  const deep = laidOut(data, 0, 1);
  const all = laidOut(data, 0);
  assert.deepEqual([deep.L.a1[4], deep.L.a2[4]], [all.L.a1[4], all.L.a2[4]]);
});
