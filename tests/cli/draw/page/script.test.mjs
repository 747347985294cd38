// The page's script as the command carries it: its modules joined into one
// script that a browser can run inline.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const built = process.env.HALVANE_PAGE_SCRIPT;

test('the joined script is one classic script with no imports or exports left', { skip: !built && 'HALVANE_PAGE_SCRIPT not set' }, () => {
  const script = readFileSync(built, 'utf8');
  assert.doesNotThrow(() => new vm.Script(script, { filename: built }));
  assert.doesNotMatch(script, /^\s*(import|export)\b/m);
  assert.match(script, /^\n\(function \(\) \{\n'use strict';\n/);
  assert.match(script, /\}\)\(\);\n$/);
});
