// Moving about the tree: the addresses of nodes in the page's fragment, and
// where the arrow keys go. Needs no DOM.

// The focused path lives in the fragment: names from the root down, so
// that back and forward and a copied link give the same view.
// A name that an elder sibling bears too gets "~2", "~3", ... after it
// (a '~' of the name itself is escaped), so that every node has an address.
export function addresses(tree) {
  var names = tree.names, parent = tree.parent, end = tree.end, root = tree.root;
  function segmentOf(m) {
    var same = 1;
    for (var c = parent[m] + 1; c < m; c = end[c]) if (names[c] === names[m]) same++;
    return encodeURIComponent(names[m]).replace(/~/g, '%7E') + (same > 1 ? '~' + same : '');
  }
  function fragmentOf(n) {
    if (n === root || n < 0) return '';
    return '#/' + tree.ancestry(n).slice(1).map(segmentOf).join('/');
  }
  // The node a fragment names, or the deepest one of its path that exists.
  function fromFragment(hash) {
    var parts = hash.replace(/^#\/?/, '').split('/'), n = root;
    for (var i = 0; i < parts.length && n >= 0; i++) {
      if (parts[i] === '') continue;
      var mark = /~(\d+)$/.exec(parts[i]), wanted, same = mark ? +mark[1] : 1;
      try { wanted = decodeURIComponent(mark ? parts[i].slice(0, mark.index) : parts[i]); } catch (e) { break; }
      var next = -1;
      for (var c = n + 1; c < end[n]; c = end[c]) {
        if (names[c] === wanted && --same === 0) { next = c; break; }
      }
      if (next < 0) break;
      n = next;
    }
    return n;
  }
  return { fragmentOf: fragmentOf, fromFragment: fromFragment };
}

// Where an arrow key moves the keyboard's cursor from node n when `focus` is
// in the centre: up to the parent, down to the first child, left and right
// among siblings, round. -1 when it stays, or for another key.
export function arrowTarget(tree, n, focus, key) {
  if (key === 'ArrowUp') return n !== tree.root ? tree.parent[n] : -1;
  if (key === 'ArrowDown') return tree.end[n] > n + 1 ? n + 1 : -1;
  if (key === 'ArrowLeft' || key === 'ArrowRight') {
    var p = tree.parent[n];
    if (!(p >= 0 && n !== focus)) return -1;
    var kids = tree.childrenOf(p), at = kids.indexOf(n);
    return kids[(at + (key === 'ArrowRight' ? 1 : kids.length - 1)) % kids.length];
  }
  return -1;
}
