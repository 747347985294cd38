// The tree, from the page's data block: names, parents, weights and the
// layout's rules as the command wrote them. Needs no DOM.

// Each phase is a function of its own, so that the engine compiles its
// loop; a tree of a million nodes opens in well under a second of these.
export function bytesOf(text) {
  var s = atob(text), b = new Uint8Array(s.length);
  for (var i = 0; i < s.length; i++) b[i] = s.charCodeAt(i);
  return b;
}
function damaged() { throw new Error('the page\'s tree data is damaged'); }

// The tree of `data`, the object the page's data block holds. Throws when
// its arrays do not fit together. O(nodes).
export function readTree(data) {
  var names = data.names, count = names.length;
  var root = count > 0 ? 0 : -1;
  var parent = new Int32Array(bytesOf(data.parent).buffer);
  var given = new Float64Array(bytesOf(data.weight).buffer);
  // Each node's number in the host's numbering, when the page's is another.
  var hostId = data.id ? new Int32Array(bytesOf(data.id).buffer) : null;
  // In a comparison, each node's subtree weight in the older tree (NaN where
  // it is not known); when counted, the input's leaves under each node (-1
  // where not known).
  var old = data.oldWeight ? new Float64Array(bytesOf(data.oldWeight).buffer) : null;
  var items = data.items ? new Int32Array(bytesOf(data.items).buffer) : null;
  if (parent.length !== count || given.length !== count || (hostId && hostId.length !== count) ||
      (old && old.length !== count) || (items && items.length !== count)) damaged();
  // Nodes whose host number is `firstFolded` or more are the members of
  // "(N more)" groups and what lies below them: the layout saw each group
  // as one leaf.
  var firstFolded = typeof data.folded === 'number' ? data.folded : count;

  // The nodes come each before its children, siblings in the layout's
  // order, from the root at 0: n's subtree is n .. end[n] - 1, its first
  // child n + 1, the next one end[n + 1], and so on.
  var end = new Int32Array(count), depth = new Int32Array(count), branch = new Int32Array(count).fill(-1);
  var branchCount = 0;
  function numberSubtrees() {
    if (count > 0 && parent[0] !== -1) damaged();
    for (var i = 1; i < count; i++) if (!(parent[i] >= 0 && parent[i] < i)) damaged();
    for (i = 0; i < count; i++) end[i] = i + 1;
    for (i = count - 1; i > 0; i--) if (end[i] > end[parent[i]]) end[parent[i]] = end[i];
    for (i = 1; i < count; i++) {
      depth[i] = depth[parent[i]] + 1;
      branch[i] = parent[i] === 0 ? branchCount++ : branch[parent[i]];
    }
  }
  numberSubtrees();
  function isFolded(n) { return (hostId ? hostId[n] : n) >= firstFolded; }
  // A group: a node the layout saw as a leaf, whose children are folded.
  function isGroup(n) { return end[n] > n + 1 && !isFolded(n) && isFolded(n + 1); }
  function childCount(n) { var k = 0; for (var c = n + 1; c < end[n]; c = end[c]) k++; return k; }
  function childrenOf(n) { var list = []; for (var c = n + 1; c < end[n]; c = end[c]) list.push(c); return list; }

  // Subtree weights as the layout makes them: a leaf lighter than the
  // smallest weight is raised to it, an inner node is the sum of its
  // children's, added in child order; a group, a leaf to the layout, weighs
  // what its members weigh in the data, added in order as the command did.
  // The data's own values (the input's sums) stay in `given`, for the
  // command's agreement. `height` is the depth of the deepest ring below a node.
  var MIN_LEAF = data.rules.minLeafWeight;
  var size = new Float64Array(count), height = new Int32Array(count);
  function weigh() {
    for (var v = count - 1; v >= 0; v--) {
      var sum = 0.0, h = 0, last = end[v];
      for (var c = v + 1; c < last; c = end[c]) {
        sum += size[c];
        if (height[c] + 1 > h) h = height[c] + 1;
      }
      if (isGroup(v)) {
        // The layout's leaf: its members' weights as the command added them.
        sum = 0.0;
        for (c = v + 1; c < last; c = end[c]) sum += given[c];
      } else if (last === v + 1) {
        sum = given[v];
      }
      if (last === v + 1 || isGroup(v)) sum = sum >= MIN_LEAF ? sum : MIN_LEAF;
      size[v] = sum;
      height[v] = h;
    }
  }
  weigh();
  function inside(m, f) { return f <= m && m < end[f]; }
  // The nodes from the root down to n.
  function ancestry(n) {
    var chain = [];
    for (var m = n; m >= 0; m = parent[m]) chain.push(m);
    return chain.reverse();
  }

  return {
    names: names, count: count, root: root, parent: parent, given: given, hostId: hostId, old: old, items: items,
    firstFolded: firstFolded, end: end, depth: depth, branch: branch, branchCount: branchCount,
    size: size, height: height, isFolded: isFolded, isGroup: isGroup, childCount: childCount,
    childrenOf: childrenOf, inside: inside, ancestry: ancestry,
  };
}
