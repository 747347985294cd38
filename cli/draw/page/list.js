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

// The orders the list can take: by size, heaviest first, or, in a
// comparison, by change, the largest growth first and ties by size; ties
// in the layout's order either way, as --sort size and --sort change order
// siblings.
function bySize(a, b) { return b.weight - a.weight || a.node - b.node; }
function byChange(a, b) {
  var x = a.change, y = b.change, xUnknown = x !== x, yUnknown = y !== y;
  if (xUnknown !== yUnknown) return xUnknown ? 1 : -1;
  if (!xUnknown && x !== y) return y - x;
  return bySize(a, b);
}
export var LIST_ORDERS = { size: bySize, change: byChange };

// The entries of the list for `focus`: each child with its weight, its
// share of the focus's, the leaves below it (from the data when counted,
// else the page's own count; null for a leaf of one item or none) and, in a
// comparison, its weight in the data (`value`), its old weight and its
// change (NaN where not known). Sorted by `order` ('size', the default, or
// 'change'). O(c log c) for c children.
export function childEntries(tree, leaves, focus, order) {
  var size = tree.size, whole = size[focus], list = [], old = tree.old, items = tree.items;
  if (focus < 0) return list;
  for (var c = focus + 1; c < tree.end[focus]; c = tree.end[c]) {
    var leaf = tree.end[c] === c + 1, counted = items && items[c] >= 0 ? items[c] : null;
    var entry = { node: c, name: tree.names[c], weight: size[c], share: whole > 0 ? size[c] / whole : 0,
                  items: counted !== null ? (leaf && counted <= 1 ? null : counted) : leaf ? null : leaves[c] };
    if (old) {
      entry.value = tree.given[c];
      entry.old = old[c];
      entry.change = tree.given[c] - old[c];
    }
    list.push(entry);
  }
  list.sort(LIST_ORDERS[order] || bySize);
  return list;
}

// The entry of `entries` that holds node n (the entry itself or one above
// n), or -1: the entry the keyboard's cursor is in.
export function entryHolding(tree, entries, n) {
  for (var i = 0; i < entries.length; i++) if (tree.inside(n, entries[i].node)) return i;
  return -1;
}
