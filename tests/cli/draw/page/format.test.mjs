import assert from 'node:assert/strict';
import { test } from 'node:test';

import { percent, weightFormat } from '../../../../cli/draw/page/format.js';

test('weights: six significant digits, exponents for the very large and small', () => {
  const plain = weightFormat(false, false);
  const cases = [
    [0, '0'], [1, '1'], [1234567, '1234570'], [0.1 + 0.2, '0.3'], [12.3456789, '12.3457'],
    [-42.5, '-42.5'], [1e15, '1.000e+15'], [9.99e14, '999000000000000'], [0.001, '0.001'],
    [0.000999, '9.990e-4'], [-2e-7, '-2.000e-7'], [NaN, '?'], [Infinity, '?'], [null, '?'],
  ];
  for (const [w, text] of cases) assert.equal(plain(w), text, String(w));
});

test('sizes of files: by powers of 1024, or of 1000 with SI units', () => {
  const cases = [
    // [bytes, binary, SI]
    [0, '0 B', '0 B'],
    [999, '999 B', '999 B'],
    [1000, '1000 B', '1.00 kB'],
    [1023.6, '1024 B', '1.02 kB'],
    [1024, '1.00 KiB', '1.02 kB'],
    [1536, '1.50 KiB', '1.54 kB'],
    [10 * 1024 * 1024, '10.0 MiB', '10.5 MB'],
    [123.4 * 2 ** 30, '123 GiB', '132 GB'],
    [2 ** 70, '1024 EiB', '1181 EB'],
  ];
  const binary = weightFormat(true, false), si = weightFormat(true, true);
  for (const [w, b, s] of cases) {
    assert.equal(binary(w), b, `binary ${w}`);
    assert.equal(si(w), s, `SI ${w}`);
  }
});

test('shares: one decimal from 10 % up, two digits below, ? without a whole', () => {
  const cases = [
    [1, 1, '100.0 %'], [1, 10, '10.0 %'], [1, 30, '3.3 %'], [1, 3000, '0.033 %'],
    [0, 5, '0.0 %'], [1, 0, '?'], [1, -1, '?'], [1, NaN, '?'],
  ];
  for (const [part, whole, text] of cases) assert.equal(percent(part, whole), text, `${part}/${whole}`);
});
