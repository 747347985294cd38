import assert from 'node:assert/strict';
import { test } from 'node:test';

import { readTree } from '../../../../cli/draw/page/tree.js';
import { pageData, SMALL } from './fixture.mjs';

test('subtrees, depths and branches from the parents', () => {
  const tree = readTree(pageData(SMALL));
  assert.equal(tree.count, 8);
  assert.equal(tree.root, 0);
  assert.deepEqual(Array.from(tree.end), [8, 4, 3, 4, 7, 6, 7, 8]);
  assert.deepEqual(Array.from(tree.depth), [0, 1, 2, 2, 1, 2, 2, 1]);
  assert.deepEqual(Array.from(tree.branch), [-1, 0, 0, 0, 1, 1, 1, 2]);
  assert.equal(tree.branchCount, 3);
  assert.deepEqual(Array.from(tree.height), [2, 1, 0, 0, 1, 0, 0, 0]);
  assert.deepEqual(tree.childrenOf(0), [1, 4, 7]);
  assert.equal(tree.childCount(4), 2);
  assert.equal(tree.childCount(7), 0);
  assert.deepEqual(tree.ancestry(6), [0, 4, 6]);
  assert.ok(tree.inside(3, 1) && tree.inside(1, 1) && !tree.inside(4, 1) && !tree.inside(0, 1));
});

test('weights as the layout makes them: light leaves raised, inner nodes summed', () => {
  // The data's inner weights are the input's sums, which the layout ignores.
  const data = pageData({ ...SMALL, weight: [99, 99, 1.5e-05, 2, 99, 3e-6, 3, 0] });
  const tree = readTree(data);
  assert.equal(tree.size[7], 1e-05);  // a leaf of weight 0
  assert.equal(tree.size[5], 1e-05);  // lighter than the smallest weight
  assert.equal(tree.size[4], 1e-05 + 3);
  assert.equal(tree.size[2], 1.5e-05);  // just above it, kept
  assert.equal(tree.size[1], 1.5e-05 + 2);
  assert.equal(tree.size[0], ((1.5e-05 + 2) + (1e-05 + 3)) + 1e-05);  // added in child order
  assert.equal(tree.given[0], 99);  // the data's own value stays
});

test('a group is a leaf to the layout and weighs what its members weigh in the data', () => {
  // Host nodes 0..2 are laid out; 3 and up are the members of group 2 and below.
  const group = {
    names: ['root', 'x', '(2 more)', 'm1', 'm1a', 'm2'],
    parent: [-1, 0, 0, 2, 3, 2],
    weight: [10, 4, 6, 5, 7, 1e-7],
    id: [0, 1, 2, 3, 4, 5],
    folded: 3,
  };
  const data = pageData(group);
  const tree = readTree(data);
  assert.ok(tree.isGroup(2));
  assert.ok(!tree.isGroup(1) && !tree.isGroup(3));
  assert.ok(tree.isFolded(3) && tree.isFolded(5) && !tree.isFolded(2));
  assert.equal(tree.size[2], 5 + 1e-7);  // the members' data weights, not their subtrees'
  assert.equal(tree.size[3], 7);  // inside the group, the members' own subtrees
  assert.equal(tree.size[5], 1e-05);
  // Lighter than the smallest weight, a group is raised as a leaf is.
  const light = readTree(pageData({ ...group, weight: [1, 1, 0, 2e-6, 0, 1e-6] }));
  assert.equal(light.size[2], 1e-05);
});

test('damaged data is refused', () => {
  const cases = [
    { why: 'parents fewer than names', data: { ...pageData(SMALL), names: SMALL.names.concat('x') } },
    { why: 'a parent after its child', data: pageData({ ...SMALL, parent: [-1, 0, 3, 1, 0, 4, 4, 0] }) },
    { why: 'a root with a parent', data: pageData({ ...SMALL, parent: [0, 0, 1, 1, 0, 4, 4, 0] }) },
    { why: 'host numbers missing', data: { ...pageData(SMALL), id: pageData({ ...SMALL, parent: [-1] }).parent } },
  ];
  for (const c of cases) assert.throws(() => readTree(c.data), /damaged/, c.why);
});

test('an empty tree has no root', () => {
  const tree = readTree(pageData({ names: [], parent: [], weight: [] }));
  assert.equal(tree.count, 0);
  assert.equal(tree.root, -1);
});
