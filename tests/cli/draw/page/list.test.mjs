import assert from 'node:assert/strict';
import { test } from 'node:test';

import { childEntries, entryHolding, leafCounts } from '../../../../cli/draw/page/list.js';
import { readTree } from '../../../../cli/draw/page/tree.js';
import { pageData, SMALL } from './fixture.mjs';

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
