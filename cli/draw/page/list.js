// The list beside the chart: the focused node's children, largest first.
// Needs no DOM.

// How many leaves each node has below it (0 for a leaf itself), in a new
// array. A "(N more)" group counts its members. O(nodes).
export function leafCounts(tree) {
  var count = tree.count, end = tree.end, parent = tree.parent, leaves = new Int32Array(count);
  for (var n = count - 1; n > 0; n--) {
    if (end[n] === n + 1) leaves[parent[n]] += 1;
    else leaves[parent[n]] += leaves[n];
  }
  return leaves;
}

// The entries of the list for `focus`: each child with its weight, its
// share of the focus's and the leaves below it (null for a leaf), heaviest
// first, ties in the layout's order. O(c log c) for c children.
export function childEntries(tree, leaves, focus) {
  var size = tree.size, whole = size[focus], list = [];
  if (focus < 0) return list;
  for (var c = focus + 1; c < tree.end[focus]; c = tree.end[c]) {
    list.push({ node: c, name: tree.names[c], weight: size[c], share: whole > 0 ? size[c] / whole : 0,
                items: tree.end[c] > c + 1 ? leaves[c] : null });
  }
  list.sort(function (a, b) { return b.weight - a.weight || a.node - b.node; });
  return list;
}

// The entry of `entries` that holds node n (the entry itself or one above
// n), or -1: the entry the keyboard's cursor is in.
export function entryHolding(tree, entries, n) {
  for (var i = 0; i < entries.length; i++) if (tree.inside(n, entries[i].node)) return i;
  return -1;
}
