// Saving the view: the file's name. Needs no DOM.

// A file name for a view of the node whose path from the root is `names`,
// with `extension`: the names joined by "_", each cleared of what file
// systems refuse or shells trip on, the root's last part of a path only. A
// long path keeps its root and its deepest names. "halvane" when nothing is
// left.
export function savedName(names, extension) {
  var parts = [];
  for (var i = 0; i < names.length; i++) {
    var name = i === 0 ? names[i].replace(/[\\/]+$/, '').replace(/^.*[\\/]/, '') : names[i];
    var clean = name.replace(/[\u0000-\u001f\u007f\\/:*?"<>|\s]+/g, '_').replace(/^[._]+|_+$/g, '');
    if (clean !== '') parts.push(clean);
  }
  var LONGEST = 120, text = parts.join('_');
  if (text.length > LONGEST && parts.length > 1) {
    var tail = [];
    for (var j = parts.length - 1, used = parts[0].length + 2; j > 0 && used + parts[j].length + 1 <= LONGEST; j--) {
      tail.unshift(parts[j]);
      used += parts[j].length + 1;
    }
    text = [parts[0], '\u2026'].concat(tail).join('_');
  }
  if (text.length > LONGEST) text = text.slice(0, LONGEST);
  return (text || 'halvane') + '.' + extension;
}
