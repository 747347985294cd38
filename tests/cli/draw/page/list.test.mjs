import assert from 'node:assert/strict';
import { test } from 'node:test';

import { childEntries, entryHolding, leafCounts } from '../../../../cli/draw/page/list.js';
import { readTree } from '../../../../cli/draw/page/tree.js';
import { COMPARED, pageData, SMALL } from './fixture.mjs';

// SMALL:  0 root > 1 a (2 a1 1, 3 a2 2), 4 b (5 b1 3, 6 b2 3), 7 c 0
const tree = readTree(pageData(SMALL));

test('leaves below each node', () => {
  assert.deepEqual(Array.from(leafCounts(tree)), [5, 2, 0, 0, 2, 0, 0, 0]);
  const group = readTree(pageData({ names: ['r', '(2 more)', 'm1', 'm2', 'x'], parent: [-1, 0, 1, 1, 0],
                                    weight: [3, 1, 0.5, 0.5, 2], id: [0, 1, 2, 3, 4], folded: 2 }));
  assert.deepEqual(Array.from(leafCounts(group)), [3, 2, 0, 0, 0]);
});

test('the entries are the focus\'s children, heaviest first, ties in the layout\'s order', () => {
  const leaves = leafCounts(tree);
  const cases = [
    [0, [[4, 'b', 6, 2], [1, 'a', 3, 2], [7, 'c', 1e-5, null]]],
    [4, [[5, 'b1', 3, null], [6, 'b2', 3, null]]],
    [1, [[3, 'a2', 2, null], [2, 'a1', 1, null]]],
    [2, []],
  ];
  for (const [focus, expected] of cases) {
    const entries = childEntries(tree, leaves, focus);
    assert.deepEqual(entries.map((e) => [e.node, e.name, e.weight, e.items]), expected, `focus ${focus}`);
    for (const e of entries) assert.equal(e.share, e.weight / tree.size[focus]);
  }
});

test('the entry holding a node: itself or the child above it', () => {
  const entries = childEntries(tree, leafCounts(tree), 0);  // b, a, c
  const cases = [[4, 0], [6, 0], [1, 1], [3, 1], [7, 2], [0, -1]];
  for (const [n, at] of cases) assert.equal(entryHolding(tree, entries, n), at, `node ${n}`);
});

test('in a comparison the list sorts by size or by change, ties by size, then in the layout\'s order', () => {
  // COMPARED: a +50 (150), b -30 (20), n +30 (30, new), s 0 (5), t 0 (7), g -10 (gone)
  const compared = readTree(pageData(COMPARED));
  const leaves = leafCounts(compared);
  const order = (how) => childEntries(compared, leaves, 0, how).map((e) => compared.names[e.node]);
  assert.deepEqual(order('size'), ['a', 'n', 'b', 't', 's', 'g']);
  assert.deepEqual(order(undefined), order('size'));
  assert.deepEqual(order('change'), ['a', 'n', 't', 's', 'g', 'b']);
  const ties = readTree(pageData({ names: ['r', 'x', 'y', 'z'], parent: [-1, 0, 0, 0], weight: [6, 2, 2, 2],
                                   oldWeight: [3, 1, 1, 1] }));
  assert.deepEqual(childEntries(ties, leafCounts(ties), 0, 'change').map((e) => e.node), [1, 2, 3]);
  // Each entry has its old weight and change; the items counted, none for a leaf of one or none.
  const entries = childEntries(compared, leaves, 0, 'change');
  assert.deepEqual(entries.map((e) => [e.value, e.old, e.change, e.items]),
                   [[150, 100, 50, null], [30, 0, 30, null], [7, 7, 0, null], [5, 5, 0, null], [0, 10, -10, null],
                    [20, 50, -30, null]]);
  // A change not known (inside a group) goes last.
  const unknown = readTree(pageData({ ...COMPARED, oldWeight: [172, NaN, 50, 0, 5, 7, 10] }));
  assert.deepEqual(childEntries(unknown, leafCounts(unknown), 0, 'change').map((e) => unknown.names[e.node]),
                   ['n', 't', 's', 'g', 'b', 'a']);
});

test('items counted by the command replace the page\'s own count', () => {
  const counted = readTree(pageData({ ...SMALL, items: [7, 3, 1, 1, 2, 1, 1, 4] }));
  assert.deepEqual(childEntries(counted, leafCounts(counted), 0).map((e) => [e.node, e.items]),
                   [[4, 2], [1, 3], [7, 4]]);
});
