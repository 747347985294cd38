// Numbers as the page writes them: weights (in bytes, by powers of 1024 or
// of 1000, when the tree's weights are sizes of files) and shares.

// The function that writes a weight; `bytes` and `si` as the page's data
// block gives them.
export function weightFormat(bytes, si) {
  return function formatWeight(w) {
    if (w === null || !isFinite(w)) return '?';
    if (bytes) {
      var base = si ? 1000 : 1024;
      var units = si ? ['B', 'kB', 'MB', 'GB', 'TB', 'PB', 'EB'] : ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB'];
      var u = 0;
      while (Math.abs(w) >= base && u < units.length - 1) { w /= base; u++; }
      return (u === 0 ? String(Math.round(w)) : w.toFixed(w < 10 ? 2 : w < 100 ? 1 : 0)) + ' ' + units[u];
    }
    if (Math.abs(w) >= 1e15 || (w !== 0 && Math.abs(w) < 1e-3)) return w.toExponential(3);
    return String(Number(w.toPrecision(6)));
  };
}

// `part` as a share of `whole`: one decimal from 10 % up, two digits below.
export function percent(part, whole) {
  if (!(whole > 0)) return '?';
  var value = 100 * part / whole;
  return (value >= 10 || value === 0 ? value.toFixed(1) : value.toPrecision(2)) + ' %';
}
