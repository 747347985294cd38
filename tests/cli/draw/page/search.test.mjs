import assert from 'node:assert/strict';
import { test } from 'node:test';

import { findMatches, foundText } from '../../../../cli/draw/page/search.js';

test('matches hold the text anywhere in the name, in the order of the nodes', () => {
  const lower = ['src', 'main.cpp', 'readme.md', 'mainframe', '', 'ünïcode'];
  const cases = [
    ['main', [1, 3]], ['.', [1, 2]], ['src', [0]], ['ünï', [5]], ['nothing', []], ['', []],
  ];
  const flags = new Uint8Array(lower.length).fill(1);  // a search before this one
  for (const [query, hits] of cases) {
    assert.deepEqual(findMatches(lower, query, flags), hits, query);
    assert.deepEqual(Array.from(flags), lower.map((_, m) => (hits.includes(m) ? 1 : 0)), query);
  }
});

test('the line beside the search box', () => {
  const cases = [
    [false, 3, -1, ''], [true, 0, -1, 'no match'], [true, 1, -1, '1 match'],
    [true, 7, -1, '7 matches'], [true, 7, 0, '1 of 7 matches'], [true, 1, 0, '1 of 1 match'],
  ];
  for (const [searching, hits, at, text] of cases) assert.equal(foundText(searching, hits, at), text);
});
