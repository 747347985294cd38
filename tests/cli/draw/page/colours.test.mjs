import assert from 'node:assert/strict';
import { test } from 'node:test';

import { changeOf, changeRgb, colouring, LEGEND_ROWS } from '../../../../cli/draw/page/colours.js';
import { humanShare, weightFormat } from '../../../../cli/draw/page/format.js';
import { readTree } from '../../../../cli/draw/page/tree.js';
import { CHANGE_SCALE, COMPARED, pageData } from './fixture.mjs';

// The tree of the browser test's colours.csv, as the page gets it:
//          0 all
//    1 north            5 south
//  2 n1 3 n2 4 n3     6 s1  7 s2
const TEAMS = {
  names: ['all', 'north', 'n1', 'n2', 'n3', 'south', 's1', 's2'],
  parent: [-1, 0, 1, 1, 1, 0, 5, 5],
  weight: [3281371692, 623570616, 123456789, 500113820, 7, 2657298066, 2657297066, 1000],
};
const base64 = (typed) => Buffer.from(typed.buffer).toString('base64');
function coloured(extra = {}, dark = false) {
  const data = { ...pageData(TEAMS), hue: [0, 1], ...extra };
  const tree = readTree(data);
  return { tree, colours: colouring(tree, data, dark) };
}
const cssOf = ({ colours }, nodes, focus = 0) => nodes.map((n) => colours.fill(n, focus).css);

test('colours as the command\'s SVG of the same tree fills its sectors', () => {
  // [options, dark, nodes, the SVG's fills for them]
  const cases = [
    [{}, false, [0, 1, 5, 2, 3, 6], ['#e9e5dd', '#3083cf', '#cf3055', '#4c90cf', '#4c90cf', '#cf4c6a']],
    [{}, true, [0, 1, 5, 2, 3, 6], ['#3a3d42', '#235e95', '#95233d', '#376895', '#376895', '#95374c']],
    [{ colorBy: 'depth' }, false, [0, 1, 5, 2, 3, 6], ['#e9e5dd', '#619bd1', '#619bd1', '#d1617b', '#d1617b', '#d1617b']],
    [{ colorBy: 'column', column: 'cost', scale: [1, 40],
       colourValue: base64(Float64Array.from([NaN, NaN, 3.5, 12, 1, NaN, 40, NaN])) },
     false, [0, 1, 5, 2, 3, 6], ['#e9e5dd', '#f3f1ec', '#f3f1ec', '#e6eca7', '#98e47e', '#212d9c']],
    [{ colorBy: 'column', column: 'cost', scale: [1, 40],
       colourValue: base64(Float64Array.from([NaN, NaN, 3.5, 12, 1, NaN, 40, NaN])) },
     true, [0, 1, 5, 2, 3, 6], ['#3a3d42', '#3a3d42', '#3a3d42', '#a6aa78', '#6da45b', '#182070']],
    [{ colorBy: 'column', column: 'team', categories: ['red', 'blue', 'green'],
       colourRank: base64(Int32Array.from([-1, 0, 0, 1, 0, 1, 2, 1])) },
     false, [1, 3], ['#478fd1', '#d14767']],
  ];
  for (const [extra, dark, nodes, fills] of cases) {
    assert.deepEqual(cssOf(coloured(extra, dark), nodes), fills, JSON.stringify(extra) + (dark ? ' dark' : ''));
  }
});

test('groups are grey and own parts neutral in every scheme and theme', () => {
  for (const colorBy of [undefined, 'depth']) {
    assert.deepEqual(cssOf(coloured({ colorBy, groups: [4], own: [7] }), [4, 7]), ['#b4b4b4', '#f3f1ec']);
    assert.deepEqual(cssOf(coloured({ colorBy, groups: [4], own: [7] }, true), [4, 7]), ['#5c5f66', '#3a3d42']);
  }
});

test('zoomed into a branch, its children start branches of their own', () => {
  const page = coloured();
  const rootView = cssOf(page, [2, 3, 4]);
  assert.equal(new Set(rootView).size, 1, 'siblings share their branch\'s colour from the root');
  const zoomed = cssOf(page, [2, 3, 4], 1);
  assert.equal(new Set(zoomed).size, 3, `siblings differ below the focus: ${zoomed}`);
  // The first in the hue one golden angle on from the focus's branch (that
  // of the root's next branch, south), at a first ring's colour; none in the
  // focus's own.
  assert.equal(zoomed[0], cssOf(page, [5])[0]);
  assert.ok(!zoomed.includes(cssOf(page, [1])[0]), 'a child in the focus\'s colour');
  // The focus and what lies outside it keep their colours.
  assert.deepEqual(cssOf(page, [1, 5, 6], 1), cssOf(page, [1, 5, 6]));
  // The depth scheme and columns do not depend on the focus.
  const byDepth = coloured({ colorBy: 'depth' });
  assert.deepEqual(cssOf(byDepth, [2, 3, 4], 1), cssOf(byDepth, [2, 3, 4]));
});

test('the legend: the focus\'s children largest first, or the column\'s scale or categories', () => {
  const format = weightFormat(false, false);
  const page = coloured();
  const weight = (n) => page.tree.given[n];
  const rows = page.colours.legendRows(1, weight, format, humanShare);
  assert.deepEqual(rows.map((r) => [r.node, r.name, r.weight, r.share]),
                   [[3, 'n2', '500,113,820', '80.2%'], [2, 'n1', '123,456,789', '19.8%'], [4, 'n3', '7', '<0.001%']]);
  assert.deepEqual(rows.map((r) => r.colour), cssOf(page, [3, 2, 4], 1));

  const scale = coloured({ colorBy: 'column', column: 'cost', scale: [1, 40],
                           colourValue: base64(Float64Array.from([NaN, NaN, 3.5, 12, 1, NaN, 40, NaN])) });
  const steps = scale.colours.legendRows(0, weight, format, humanShare);
  assert.deepEqual(steps.map((r) => r.title ?? r.name), ['cost', '1', '10.75', '20.5', '30.25', '40']);

  const teams = coloured({ colorBy: 'column', column: 'team', categories: ['red', 'blue', 'green'],
                           colourRank: base64(Int32Array.from([-1, 0, 0, 1, 0, 1, 2, 1])) });
  assert.deepEqual(teams.colours.legendRows(0, weight, format, humanShare).map((r) => r.title ?? [r.name, r.colour]),
                   ['team', ['red', '#478fd1'], ['blue', '#d14767'], ['green', cssOf(teams, [6])[0]]]);
});

test('a legend of many children keeps the largest and sums up the rest', () => {
  const many = LEGEND_ROWS + 5;
  const names = ['top'], parent = [-1], weight = [0];
  for (let i = 1; i <= many; i++) { names.push('c' + i); parent.push(0); weight.push(i); weight[0] += i; }
  const data = pageData({ names, parent, weight });
  const tree = readTree(data), colours = colouring(tree, data, false);
  const rows = colours.legendRows(0, (n) => tree.given[n], weightFormat(false, false), humanShare);
  assert.equal(rows.length, LEGEND_ROWS);
  assert.equal(rows[0].name, 'c' + many);
  const rest = rows[rows.length - 1];
  assert.equal(rest.name, `${many - LEGEND_ROWS + 1} more`);
  let sum = 0;
  for (let i = 1; i <= many - LEGEND_ROWS + 1; i++) sum += i;
  assert.equal(rest.weight, String(sum));
  assert.equal(rest.colour, '#b4b4b4');
});

test('a comparison colours by change as the command\'s SVG of the same two trees does', () => {
  const compared = (dark) => {
    const data = pageData(COMPARED);
    const tree = readTree(data);
    return { tree, colours: colouring(tree, data, dark) };
  };
  // r, a grew, b shrank, n new, s unchanged: the SVG's fills, light and dark.
  const cases = [
    [false, ['#e9e5dd', '#9bd99a', '#da8b81', '#239535', '#deddd8']],
    [true, ['#3a3d42', '#709c6f', '#9d645d', '#196b26', '#a09f9c']],
  ];
  for (const [dark, fills] of cases) {
    const page = compared(dark);
    assert.equal(page.colours.scheme, 'change');
    assert.deepEqual(cssOf(page, [0, 1, 2, 3, 4]), fills, dark ? 'dark' : 'light');
    // Zooming changes nothing: the change is the node's own.
    assert.deepEqual(cssOf(page, [1, 2, 3, 4], 1), fills.slice(1));
  }
  // The legend: its rows, in the SVG legend's colours.
  const rows = compared(false).colours.legendRows(0, () => 0, weightFormat(false, false), humanShare);
  assert.deepEqual(rows.map((r) => r.title ?? [r.name, r.colour]), [
    'change', ['new', '#239535'], ['grew', '#86d185'], ['grew a little', '#b9e4b8'], ['no change', '#deddd8'],
    ['shrank a little', '#ecc3bd'], ['shrank', '#de968c'], ['gone', '#ba2c2c']]);
  // What is gone takes the legend's colour for it; inside a group, where
  // the old weight is not known, a node is neutral.
  assert.equal(cssOf(compared(false), [6])[0], '#ba2c2c');
  const unknown = pageData({ ...COMPARED, oldWeight: [172, 100, NaN, 0, 5, 7, 10] });
  assert.equal(colouring(readTree(unknown), unknown, false).fill(2, 0).css, '#f3f1ec');
  // Depth or a column colour a comparison as they ask.
  const byDepth = pageData({ ...COMPARED, colorBy: 'depth' });
  assert.equal(colouring(readTree(byDepth), byDepth, false).scheme, 'depth');
});

test('change, grew, shrank, new, gone and same', () => {
  const cases = [[2, 1, 'grew'], [1, 2, 'shrank'], [1, 0, 'new'], [0, 1, 'gone'], [1, 1, 'same'], [0, 0, 'same']];
  for (const [now, old, what] of cases) assert.equal(changeOf(now, old), what, `${now} against ${old}`);
  // Deeper the larger the change against the node's size.
  const light = (rgb) => rgb[0] + rgb[1] + rgb[2];
  assert.ok(light(changeRgb(CHANGE_SCALE, 2, 1)) < light(changeRgb(CHANGE_SCALE, 11, 10)));
  assert.ok(light(changeRgb(CHANGE_SCALE, 1, 2)) < light(changeRgb(CHANGE_SCALE, 10, 11)));
});
