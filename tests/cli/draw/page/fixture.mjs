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

function base64Of(typed) {
  return Buffer.from(typed.buffer, typed.byteOffset, typed.byteLength).toString('base64');
}

// A data block for nodes listed each before its children: `parent` (-1 for
// the root), `weight` (the data's weights), and optionally `id` (the host's
// numbers) and `folded` (the first host number inside a group). Rings of
// width 10 one apart unless `ringStart` and `ringIncr` are given.
export function pageData({ names, parent, weight, id, folded, size = 1000, ringStart, ringIncr,
                           startAngle = 0, counterclockwise = false, bytes = false, si = false }) {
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
