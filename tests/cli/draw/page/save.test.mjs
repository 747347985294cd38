import assert from 'node:assert/strict';
import { test } from 'node:test';

import { savedName } from '../../../../cli/draw/page/save.js';

test('a saved view is named after the path shown', () => {
  const long = Array.from({ length: 30 }, (_, i) => `folder${i}`);
  const cases = [
    [['include'], 'include.svg'],
    [['/usr/include', 'x86_64-linux-gnu', 'sys'], 'include_x86_64-linux-gnu_sys.svg'],
    [['/usr/include/'], 'include.svg'],
    [['root', 'my file: "draft"?', 'a<b>|c'], 'root_my_file_draft_a_b_c.svg'],
    [['.hidden', '..', 'x'], 'hidden_x.svg'],
    [['/'], 'halvane.svg'],
    [[], 'halvane.svg'],
    [['r', 'tab\there'], 'r_tab_here.svg'],
    [long, 'folder0_\u2026_' + long.slice(-12).join('_') + '.svg'],
  ];
  for (const [names, name] of cases) assert.equal(savedName(names, 'svg'), name, JSON.stringify(names));
  assert.equal(savedName(['a', 'b'], 'png'), 'a_b.png');
  assert.ok(savedName(long, 'svg').length <= 124);
});
