import assert from 'node:assert/strict';
import { test } from 'node:test';

import { findMatches, foundText, matchHolders, visibleMatches } from '../../../../cli/draw/page/search.js';
import { readTree } from '../../../../cli/draw/page/tree.js';
import { pageData, SMALL } from './fixture.mjs';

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
    [true, 6, -1, '6 matches, all out of sight', 6], [true, 6, -1, '6 matches, 4 out of sight', 4],
    [true, 1, -1, '1 match, out of sight', 1], [true, 6, 2, '3 of 6 matches, 1 out of sight', 1],
    [false, 6, -1, '', 6],
  ];
  for (const [searching, hits, at, text, hidden] of cases) assert.equal(foundText(searching, hits, at, hidden), text);
});

// SMALL:  0 root > 1 a (2 a1, 3 a2), 4 b (5 b1, 6 b2), 7 c
test('the matches and every node above them stay lit', () => {
  const tree = readTree(pageData(SMALL));
  const cases = [[[], []], [[2], [0, 1, 2]], [[2, 6], [0, 1, 2, 4, 6]], [[0], [0]], [[3, 1], [0, 1, 3]]];
  for (const [list, lit] of cases) {
    const flags = matchHolders(tree, list);
    assert.deepEqual(Array.from(flags).flatMap((f, n) => (f ? [n] : [])), lit, JSON.stringify(list));
  }
});

test('matches too small to see show through their deepest shown ancestor, with counts', () => {
  const tree = readTree(pageData(SMALL));
  const flagsOf = (list) => Uint8Array.from({ length: tree.count }, (_, n) => (list.includes(n) ? 1 : 0));
  const cases = [
    // matches, focus, shown nodes -> marks, counts, hidden
    { matches: [2, 3, 6], focus: 0, shown: [0, 1, 2, 3, 4, 5, 6, 7], marks: [2, 3, 6], counts: [1, 1, 1], hidden: 0 },
    { matches: [2, 3, 6], focus: 0, shown: [0, 1, 4, 7], marks: [1, 4], counts: [2, 1], hidden: 3 },
    { matches: [2, 3, 6], focus: 0, shown: [0, 7], marks: [0], counts: [3], hidden: 3 },
    // A shown match that stands for a hidden one below it too.
    { matches: [1, 3], focus: 0, shown: [0, 1, 4], marks: [1], counts: [2], hidden: 1 },
    // Matches outside the focus are out of sight and marked nowhere.
    { matches: [2, 6], focus: 4, shown: [4, 5, 6], marks: [6], counts: [1], hidden: 1 },
    { matches: [], focus: 0, shown: [0], marks: [], counts: [], hidden: 0 },
  ];
  for (const c of cases) {
    const got = visibleMatches(tree, flagsOf(c.matches), c.matches.length, c.focus, (n) => c.shown.includes(n));
    assert.deepEqual([got.marks, got.counts, got.hidden], [c.marks, c.counts, c.hidden], JSON.stringify(c));
  }
});
