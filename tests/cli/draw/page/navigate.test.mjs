import assert from 'node:assert/strict';
import { test } from 'node:test';

import { addresses, arrowTarget } from '../../../../cli/draw/page/navigate.js';
import { readTree } from '../../../../cli/draw/page/tree.js';
import { pageData, SMALL } from './fixture.mjs';

// Siblings of the same name, names with the characters a fragment escapes.
const NAMED = {
  names: ['top', 'same', 'a', 'same', 'b', 'x~1', 'a/b c%', 'ünï', 'same'],
  parent: [-1, 0, 1, 0, 3, 0, 0, 6, 0],
  weight: [1, 1, 1, 1, 1, 1, 1, 1, 1],
};

test('every node has an address that leads back to it', () => {
  const tree = readTree(pageData(NAMED));
  const { fragmentOf, fromFragment } = addresses(tree);
  const expected = ['', '#/same', '#/same/a', '#/same~2', '#/same~2/b', '#/x%7E1',
                    '#/a%2Fb%20c%25', '#/a%2Fb%20c%25/%C3%BCn%C3%AF', '#/same~3'];
  for (let n = 0; n < tree.count; n++) {
    assert.equal(fragmentOf(n), expected[n], `node ${n}`);
    assert.equal(fromFragment(fragmentOf(n)), n, `node ${n}`);
  }
});

test('a fragment that leads nowhere stops at the deepest node it names', () => {
  const tree = readTree(pageData(NAMED));
  const { fromFragment } = addresses(tree);
  const cases = [
    ['', 0], ['#', 0], ['#/', 0], ['#/same/nothing', 1], ['#/same~2/b/deeper', 4],
    ['#/same~4', 0], ['#/same/%E0%A4%A', 1], ['#same', 1], ['#/same//a', 2], ['#/a', 0],
  ];
  for (const [hash, n] of cases) assert.equal(fromFragment(hash), n, hash);
});

test('the arrow keys: up to the parent, down to the first child, round the siblings', () => {
  const tree = readTree(pageData(SMALL));
  const cases = [
    // [from, focus, key, to]
    [2, 0, 'ArrowUp', 1], [1, 0, 'ArrowUp', 0], [0, 0, 'ArrowUp', -1],
    [0, 0, 'ArrowDown', 1], [4, 0, 'ArrowDown', 5], [7, 0, 'ArrowDown', -1],
    [1, 0, 'ArrowRight', 4], [4, 0, 'ArrowRight', 7], [7, 0, 'ArrowRight', 1],
    [1, 0, 'ArrowLeft', 7], [3, 0, 'ArrowLeft', 2],
    // The focus in the centre has no siblings to go to.
    [4, 4, 'ArrowRight', -1], [0, 0, 'ArrowLeft', -1],
    [2, 0, 'Enter', -1], [2, 0, 'a', -1],
  ];
  for (const [from, focus, key, to] of cases) {
    assert.equal(arrowTarget(tree, from, focus, key), to, `${key} from ${from}, focus ${focus}`);
  }
});
