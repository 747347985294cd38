// Search: the nodes whose names hold a text, in any case.

// Marks in `flags` (one per name) the names of `lower` (the names in lower
// case) that hold `query` (already trimmed and in lower case) and returns
// them in order; nothing matches an empty query. O(names).
export function findMatches(lower, query, flags) {
  var list = [];
  for (var m = 0; m < lower.length; m++) {
    var hit = query !== '' && lower[m].indexOf(query) >= 0;
    flags[m] = hit ? 1 : 0;
    if (hit) list.push(m);
  }
  return list;
}

// Flags in a new array the matches of `list` and every node that holds one
// below it: the sectors a search leaves unfaded. O(nodes), each ancestor
// climbed once.
export function matchHolders(tree, list) {
  var lit = new Uint8Array(tree.count), parent = tree.parent;
  for (var i = 0; i < list.length; i++) {
    for (var m = list[i]; m >= 0 && !lit[m]; m = parent[m]) lit[m] = 1;
  }
  return lit;
}

// Where the matches of `flags` (one per node, 1 for a match) show in a view
// of the subtree of `focus` whose shown sectors `isShown` tells: each match
// that is shown stands for itself, one too small to see for its deepest
// shown ancestor. Returns `marks`, the shown nodes that stand for matches,
// parents first, with `counts` (how many matches each stands for), and
// `hidden`, how many matches are not drawn themselves (those outside the
// focus too). O(nodes of the focus's subtree).
export function visibleMatches(tree, flags, total, focus, isShown) {
  var end = tree.end, parent = tree.parent, marks = [], counts = [], inView = 0, shown = 0;
  if (focus < 0 || total === 0) return { marks: marks, counts: counts, hidden: total };
  // Each node's deepest shown ancestor or itself, in the order of the nodes
  // (parents first); -1 above the first shown one.
  var carrier = new Int32Array(end[focus] - focus), slot = new Int32Array(end[focus] - focus).fill(-1);
  for (var n = focus; n < end[focus]; n++) {
    var up = n === focus ? -1 : carrier[parent[n] - focus];
    carrier[n - focus] = isShown(n) ? n : up;
    if (!flags[n]) continue;
    var at = carrier[n - focus];
    if (at < 0) continue;
    inView++;
    if (at === n) shown++;
    if (slot[at - focus] < 0) { slot[at - focus] = marks.length; marks.push(at); counts.push(0); }
    counts[slot[at - focus]]++;
  }
  return { marks: marks, counts: counts, hidden: total - shown, inView: inView };
}

// What the line beside the search box says: nothing when no search runs,
// else the number of matches, how many of them are too small to see (or
// outside the view) when some are, and, once Enter went to one, which it is.
export function foundText(searching, hits, at, hidden) {
  if (!searching) return '';
  if (hits === 0) return 'no match';
  var text = (at >= 0 ? (at + 1) + ' of ' : '') + (hits === 1 ? '1 match' : hits + ' matches');
  if (hidden > 0) text += ', ' + (hidden === hits ? (hits === 1 ? 'out' : 'all out') : hidden + ' out') + ' of sight';
  return text;
}
