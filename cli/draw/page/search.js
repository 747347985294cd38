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

// What the line beside the search box says: nothing when no search runs,
// else the number of matches and, once Enter went to one, which it is.
export function foundText(searching, hits, at) {
  return !searching ? '' : hits === 0 ? 'no match'
    : (at >= 0 ? (at + 1) + ' of ' : '') + (hits === 1 ? '1 match' : hits + ' matches');
}
