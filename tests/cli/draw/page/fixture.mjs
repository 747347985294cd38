// Page data blocks for the tests of the page's modules, written as the
// command writes them.

// The layout's rules as the command passes them to the page.
export const RULES = {
  fullTurn: [-1.5707963267948966, 4.71238898038469],
  minLeafWeight: 1e-05,
  slices: 50,
  arcLabelPoints: 48,
  wideSector: 1.5707963267948966,
  labelHalfSpan: 0.7853981633974483,
  wideLabelStep: 0.031415926535897934,
  shortLabelRatio: 4,
  radialLabelRatio: 1,
  narrowLabelRatio: 0.16666666666666666,
};

// The scale of change as the command passes it to the page of a comparison.
export const CHANGE_SCALE = {
  grew: [0.33, 0.45, 0.84, 0.34], shrank: [0.02, 0.55, 0.86, 0.3], new: [0.36, 0.62, 0.36, 0],
  gone: [0, 0.62, 0.45, 0], same: [0.12, 0.08, 0.86, 0],
  legend: [['new', 1, 0], ['grew', 2, 1], ['grew a little', 11, 10], ['no change', 1, 1],
           ['shrank a little', 10, 11], ['shrank', 1, 2], ['gone', 0, 1]],
};

function base64Of(typed) {
  return Buffer.from(typed.buffer, typed.byteOffset, typed.byteLength).toString('base64');
}

// A data block for nodes listed each before its children: `parent` (-1 for
// the root), `weight` (the data's weights), and optionally `id` (the host's
// numbers), `folded` (the first host number inside a group), and for a
// comparison `oldWeight` (coloured by change unless `colorBy` says
// otherwise) and `items`. Rings of
// width 10 one apart unless `ringStart` and `ringIncr` are given.
export function pageData({ names, parent, weight, id, folded, size = 1000, ringStart, ringIncr,
                           startAngle = 0, counterclockwise = false, bytes = false, si = false,
                           oldWeight, items, colorBy }) {
  const depth = [];
  for (let i = 0; i < parent.length; i++) depth.push(parent[i] < 0 ? 0 : depth[parent[i]] + 1);
  const deepest = Math.max(0, ...depth);
  if (!ringStart) {
    ringStart = [10];
    ringIncr = [10];
    for (let d = 1; d <= deepest; d++) { ringStart.push(ringStart[d - 1] + 11); ringIncr.push(10); }
  }
  const data = {
    size, root: 0, bytes, si, equalSurface: false, ringWidth: 10, ringGap: 1, startAngle,
    counterclockwise, rules: RULES, ringStart, ringIncr, folded: folded ?? names.length,
    names, parent: base64Of(Int32Array.from(parent)), weight: base64Of(Float64Array.from(weight)),
  };
  if (id) data.id = base64Of(Int32Array.from(id));
  if (oldWeight) data.oldWeight = base64Of(Float64Array.from(oldWeight));
  if (items) data.items = base64Of(Int32Array.from(items));
  if (oldWeight && !colorBy) Object.assign(data, { colorBy: 'change', changeScale: CHANGE_SCALE });
  if (colorBy) data.colorBy = colorBy;
  return data;
}

// A small tree:            0 root
//                 1 a               4 b          7 c (weight 0)
//             2 a1  3 a2       5 b1  6 b2
export const SMALL = {
  names: ['root', 'a', 'a1', 'a2', 'b', 'b1', 'b2', 'c'],
  parent: [-1, 0, 1, 1, 0, 4, 4, 0],
  weight: [10, 3, 1, 2, 6, 3, 3, 0],
};

// Two states of a tree compared, as the command's test of the pictures has
// it: a grew, b shrank, n is new, s and t stayed, g is gone (weight 0).
//            0 r
//   1 a  2 b  3 n  4 s  5 t  6 g
export const COMPARED = {
  names: ['r', 'a', 'b', 'n', 's', 't', 'g'],
  parent: [-1, 0, 0, 0, 0, 0, 0],
  weight: [212, 150, 20, 30, 5, 7, 0],
  oldWeight: [172, 100, 50, 0, 5, 7, 10],
  items: [6, 1, 1, 1, 1, 1, 0],
};
