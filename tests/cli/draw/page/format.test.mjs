import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { changeText, humanCount, humanShare, itemsText, percent, printGeneral, wasText, weightFormat } from '../../../../cli/draw/page/format.js';

// The table the command's own formatting is checked against: the page must
// write every weight as the pictures do.
const TABLE = new URL('../../text/weights.tsv', import.meta.url);
const rows = readFileSync(TABLE, 'utf8').split('\n').filter((l) => l && !l.startsWith('#'))
  .map((l) => l.split('\t'));

test('weights: as the table of every output writes them', () => {
  assert.ok(rows.length > 0);
  for (const [weight, measure, text] of rows) {
    const bytes = measure === 'bytes' || measure === 'si';
    const format = weightFormat(bytes, measure === 'si', bytes || measure === 'count' ? '' : measure);
    assert.equal(format(Number(weight)), text, `${weight} ${measure}`);
  }
});

test('weights that no input gives: not a number, infinities, negative sizes', () => {
  const cases = [
    [humanCount(NaN), '?'], [humanCount(Infinity), '\u221E'], [humanCount(-Infinity), '-\u221E'],
    [weightFormat(false, false)(null), '?'], [weightFormat(true, false)(-1536), '-1536 B'],
    [weightFormat(true, false)(-1234567), '-1.23457e+06 B'], [weightFormat(true, true)(NaN), 'nan B'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('printf\'s %g: six significant digits, exponents beyond them, ties to even', () => {
  const cases = [
    [1234565, 6, '1.23456e+06'], [1234575, 6, '1.23458e+06'], [0.0001, 6, '0.0001'],
    [0.00001234, 6, '1.234e-05'], [123456, 6, '123456'], [2.5, 3, '2.5'], [9.9951, 3, '10'],
    [0, 6, '0'], [1e300, 6, '1e+300'],
  ];
  for (const [v, p, text] of cases) assert.equal(printGeneral(v, p), text, `${v} ${p}`);
});

test('shares: as the pictures write them, ? without a whole', () => {
  const cases = [
    [1, 1, '100%'], [9996, 10000, '100%'], [1, 2, '50.0%'], [1, 10, '10.0%'], [1, 40, '2.5%'],
    [1, 3000, '0.0333%'], [12, 100000, '0.012%'], [1, 1e6, '<0.001%'], [0, 5, '0%'],
    [3, 2, '150.0%'], [1, 0, '?%'], [1, -1, '?%'], [1, NaN, '?%'], [NaN, 1, '?%'],
  ];
  for (const [part, whole, text] of cases) {
    assert.equal(humanShare(part, whole), text, `${part}/${whole}`);
    assert.equal(percent(part, whole), text);
  }
});

test('a change and the centre\'s total in the pictures\' words', () => {
  const counts = weightFormat(false, false), sizes = weightFormat(true, false);
  const cases = [
    [changeText(150, 100, counts), '+50, +50.0%'],
    [changeText(20, 50, counts), '\u221230, \u221260.0%'],
    [changeText(30, 0, counts), '+30, new'],
    [changeText(0, 10, counts), '\u221210, \u2212100.0%'],
    [changeText(5, 5, counts), 'no change'],
    [changeText(1000, 1000.2, counts), '\u22120.2, \u22120.0%'],
    // The example's home folder, as its SVG's centre says it.
    [sizes(307304) + ', ' + changeText(307304, 208304, sizes), '300 KiB, +96.7 KiB, +47.5%'],
    [wasText(150, 100, counts), 'was 100, +50, +50.0%'],
    [wasText(30, NaN, counts), ''],
    [itemsText(1), '1 item'],
    [itemsText(12345), '12,345 items'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});
