// Opens pages written by the HTML writer in a headless Chromium and checks
// that they stay offline, answer hover, click, centre click and search, and
// show hostile names as text.
//
//   node page.test.mjs PAGE.html [BYTES.html SI-BYTES.html [BIG.html]]
//
// PAGE must come from the sample tree of picture-driver (see
// ../PictureDriver.cpp): a root "sample" whose children include "docs"
// (weight 30 of 100) and a node named "<script>window.__owned = 1</script>".
// BYTES and SI-BYTES are pages of a directory-like tree (weights in bytes)
// written without and with --si; BIG is the page of a tree of 10^5 nodes.
// The browser is CHROMIUM_PATH, or chromium on PATH.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [pagePath, bytesPath, siPath, bigPath] = process.argv.slice(2);
if (!pagePath) {
  console.error('usage: node page.test.mjs PAGE.html [BYTES.html SI-BYTES.html [BIG.html]]');
  process.exit(2);
}

function findChromium() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('no Chromium found: install it or set CHROMIUM_PATH');
}

const args = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
if (process.getuid?.() === 0) args.push('--no-sandbox');

const browser = await chromium.launch({ executablePath: findChromium(), args, headless: true });
const failures = [];
const foreignRequests = [];
const errors = [];

async function check(name, body) {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`not ok - ${name}\n  ${String(e && e.stack || e).split('\n').join('\n  ')}`);
  }
}

try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 900 } });

  // A new tab showing the page at `path`. Every request but the page itself
  // is refused and remembered, and so is every script error (and, with
  // `consoleErrors`, every error the page logs).
  async function openOffline(path, { consoleErrors = false } = {}) {
    const url = pathToFileURL(path).href;
    const tab = await context.newPage();
    await tab.route('**/*', (route) => {
      if (route.request().url() === url) return route.continue();
      foreignRequests.push(route.request().url());
      return route.abort();
    });
    if (consoleErrors) tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    tab.on('pageerror', (e) => errors.push(String(e)));
    await tab.goto(url, { waitUntil: 'load' });
    return tab;
  }

  // A point well inside the sector of node n, in page coordinates, where
  // that sector is what the pointer hits.
  async function pointInside(tab, n) {
    const point = await tab.evaluate((id) => {
      const path = document.querySelector(`#sectors path[data-n="${id}"]`);
      if (!path) return null;
      const b = path.getBBox();
      const m = path.getScreenCTM();
      const svg = path.ownerSVGElement;
      for (let i = 1; i < 24; i++) {
        for (let j = 1; j < 24; j++) {
          const p = svg.createSVGPoint();
          p.x = b.x + b.width * i / 24;
          p.y = b.y + b.height * j / 24;
          if (!path.isPointInFill(p)) continue;
          const s = p.matrixTransform(m);
          if (document.elementFromPoint(s.x, s.y) === path) return { x: s.x, y: s.y };
        }
      }
      return null;
    }, n);
    assert.ok(point, `no visible point inside sector ${n}`);
    return point;
  }

  // The root's heaviest child in the page's tree data.
  const heaviestRootChild = (tab) => tab.evaluate(() => {
    const data = JSON.parse(document.getElementById('tree-data').textContent);
    return data.parent.map((p, i) => (p === data.root ? i : -1)).filter((i) => i >= 0)
      .sort((a, b) => data.weight[b] - data.weight[a])[0];
  });

  const page = await openOffline(pagePath, { consoleErrors: true });
  await page.waitForTimeout(200);
  const nodeNamed = (name) => page.evaluate(
    (wanted) => JSON.parse(document.getElementById('tree-data').textContent).names.indexOf(wanted),
    name);
  const docs = await nodeNamed('docs');
  const root = await page.evaluate(
    () => JSON.parse(document.getElementById('tree-data').textContent).root);

  await check('the page draws a sector per node and some labels', async () => {
    assert.ok(docs >= 0, 'the sample tree has no node "docs"');
    assert.ok(await page.locator('#sectors path').count() >= 6);
    assert.ok(await page.locator('#labels text:not(.h)').count() >= 3);
  });

  await check('hovering a sector shows its name, weight and shares', async () => {
    const p = await pointInside(page, docs);
    await page.mouse.move(p.x, p.y);
    const tip = page.locator('#tip');
    await tip.waitFor({ state: 'visible', timeout: 2000 });
    const text = await tip.innerText();
    assert.match(text, /docs/);
    assert.match(text, /\b30\b/);
    assert.match(text, /30\.0 % of total/);
    assert.match(await page.locator('#crumbs').innerText(), /sample[\s\S]*docs/);
    // The sector and its ancestors are outlined, each along its own outline.
    const lit = await page.evaluate(() => [...document.querySelectorAll('#marks path')].map((e) => ({
      n: +e.getAttribute('data-n'),
      same: e.getAttribute('d') === document.querySelector(
        `#sectors path[data-n="${e.getAttribute('data-n')}"]`).getAttribute('d'),
    })));
    assert.deepEqual(lit.map((l) => l.n).sort(), [root, docs].sort());
    assert.ok(lit.every((l) => l.same));
  });

  await check('leaving the chart hides the tooltip', async () => {
    await page.mouse.move(2, 2);
    await page.locator('#tip').waitFor({ state: 'hidden', timeout: 2000 });
  });

  await check('a click zooms into a subtree and a centre click restores the view', async () => {
    const before = await page.evaluate(() => document.getElementById('view').style.transform);
    const p = await pointInside(page, docs);
    await page.mouse.click(p.x, p.y);
    const zoomed = await page.evaluate(() => ({
      focus: +document.getElementById('chart').getAttribute('data-focus'),
      zoom: +document.getElementById('chart').getAttribute('data-zoom'),
      faded: document.querySelectorAll('#sectors path.f').length,
    }));
    assert.equal(zoomed.focus, docs);
    assert.ok(zoomed.zoom > 1.2, `zoom ${zoomed.zoom}`);
    assert.ok(zoomed.faded > 0);
    await page.waitForTimeout(450);  // the view glides into place
    const c = await page.evaluate(() => {
      const r = document.getElementById('centre').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.mouse.click(c.x, c.y);
    const after = await page.evaluate(() => ({
      transform: document.getElementById('view').style.transform,
      focus: +document.getElementById('chart').getAttribute('data-focus'),
      faded: document.querySelectorAll('#sectors path.f').length,
    }));
    assert.equal(after.focus, root);
    assert.equal(after.transform, before);
    assert.equal(after.faded, 0);
  });

  await check('the up button climbs one level at a time', async () => {
    const guide = await nodeNamed('guide.md');
    assert.ok(await page.locator('#up').isHidden());
    const p = await pointInside(page, guide);
    await page.mouse.click(p.x, p.y);
    const focus = () => page.evaluate(() => +document.getElementById('chart').getAttribute('data-focus'));
    assert.equal(await focus(), guide);
    await page.click('#up');
    assert.equal(await focus(), docs);
    await page.click('#up');
    assert.equal(await focus(), root);
    assert.ok(await page.locator('#up').isHidden());
  });

  await check('wheel and drag move the view; labels show only where they are readable', async () => {
    const state = () => page.evaluate(() => ({
      zoom: +document.getElementById('chart').getAttribute('data-zoom'),
      transform: document.getElementById('view').style.transform,
      labels: document.querySelectorAll('#labels text:not(.h)').length,
    }));
    const start = await state();
    const c = await page.evaluate(() => {
      const r = document.getElementById('chart').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.mouse.move(c.x, c.y);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, 120);
    await page.waitForTimeout(100);
    const out = await state();
    assert.ok(out.zoom < 0.7 * start.zoom, `zoom ${out.zoom}`);
    assert.ok(out.labels < start.labels, `${out.labels} labels when zoomed out, ${start.labels} before`);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -120);
    await page.waitForTimeout(100);
    const back = await state();
    assert.ok(Math.abs(back.zoom - start.zoom) < 1e-6, `zoom ${back.zoom}`);
    assert.equal(back.labels, start.labels);
    // Dragging from the hole moves the picture by as much as the pointer.
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x + 40, c.y + 25, { steps: 4 });
    await page.mouse.up();
    const moved = await page.evaluate(() => {
      const r = document.getElementById('centre').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    assert.ok(Math.abs(moved.x - c.x - 40) < 2 && Math.abs(moved.y - c.y - 25) < 2,
              `centre at ${moved.x},${moved.y} after dragging from ${c.x},${c.y}`);
    assert.equal(await page.evaluate(() => +document.getElementById('chart').getAttribute('data-focus')), root,
                 'a drag is not a click');
    // A click in the hole brings back the whole picture.
    await page.mouse.click(moved.x, moved.y);
    assert.equal((await state()).transform, start.transform);
  });

  await check('the search box marks the sectors whose names match', async () => {
    await page.fill('#search', 'DOC');
    await page.waitForFunction(() => document.getElementById('found').textContent !== '');
    const marked = await page.evaluate(() =>
      [...document.querySelectorAll('#sectors path.m')].map((e) => +e.getAttribute('data-n')));
    const expected = await page.evaluate(() => {
      const names = JSON.parse(document.getElementById('tree-data').textContent).names;
      return names.map((s, i) => (s.toLowerCase().includes('doc') ? i : -1)).filter((i) => i >= 0);
    });
    assert.ok(marked.includes(docs));
    assert.deepEqual(marked.sort(), expected.sort());
    await page.fill('#search', '');
    await page.waitForFunction(() => document.querySelectorAll('#sectors path.m').length === 0);
  });

  await check('a name with markup in it shows as text and runs nothing', async () => {
    const hostile = '<script>window.__owned = 1</script>';
    const n = await nodeNamed(hostile);
    assert.ok(n >= 0, 'the sample tree has no hostile name');
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    assert.equal(await page.locator('script').count(), 2);
    const p = await pointInside(page, n);
    await page.mouse.move(p.x, p.y);
    await page.locator('#tip').waitFor({ state: 'visible', timeout: 2000 });
    assert.equal(await page.locator('#tip .name').innerText(), hostile);
    const label = page.locator(`#labels text[data-n="${n}"]`);
    if (await label.count()) assert.equal(await label.textContent(), hostile);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });

  // Sizes in bytes: the tooltip gives them in binary units (KiB, MiB, ...) or,
  // with --si, in decimal ones (kB, MB, ...), and the number agrees with the weight.
  const unitPages = [[bytesPath, 1024, ['B', 'KiB', 'MiB', 'GiB', 'TiB']],
                     [siPath, 1000, ['B', 'kB', 'MB', 'GB', 'TB']]];
  for (const [path, base, units] of unitPages) {
    if (!path) continue;
    await check(`weights in bytes read in ${units[1]}, ${units[2]}, ...`, async () => {
      const p2 = await openOffline(path);
      const data = await p2.evaluate(() => JSON.parse(document.getElementById('tree-data').textContent));
      assert.equal(data.bytes, true);
      // The root's biggest child: big enough to hover, heavy enough for a unit.
      const n = await heaviestRootChild(p2);
      const box = await pointInside(p2, n);
      await p2.mouse.move(box.x, box.y);
      await p2.locator('#tip').waitFor({ state: 'visible', timeout: 2000 });
      const line = await p2.locator('#tip .weight').innerText();
      const m = /^([\d.]+) (\S+) /.exec(line);
      assert.ok(m, line);
      const power = units.indexOf(m[2]);
      assert.ok(power >= 1, `unit ${m[2]} in "${line}"`);
      const shown = Number(m[1]) * base ** power;
      assert.ok(Math.abs(shown - data.weight[n]) <= 0.01 * data.weight[n], `${line} for ${data.weight[n]}`);
      await p2.close();
    });
  }
  if (bigPath) {
    await check('a page of 10^5 nodes opens, culls specks and answers hover', async () => {
      const p3 = await openOffline(bigPath);
      const sizes = await p3.evaluate(() => ({
        nodes: JSON.parse(document.getElementById('tree-data').textContent).names.length,
        paths: document.querySelectorAll('#sectors path').length,
      }));
      assert.ok(sizes.nodes >= 100000, `${sizes.nodes} nodes`);
      assert.ok(sizes.paths > 100 && sizes.paths < sizes.nodes, `${sizes.paths} sectors drawn`);
      // The root's heaviest child: its name comes up on hover.
      const n = await heaviestRootChild(p3);
      const name = await p3.evaluate(
        (id) => JSON.parse(document.getElementById('tree-data').textContent).names[id], n);
      const target = await pointInside(p3, n);
      await p3.mouse.move(target.x, target.y);
      await p3.locator('#tip').waitFor({ state: 'visible', timeout: 5000 });
      assert.equal(await p3.locator('#tip .name').innerText(), name);
      await p3.close();
    });
  }

  await check('the page asked for nothing and logged no error', async () => {
    assert.deepEqual(foreignRequests, []);
    assert.deepEqual(errors, []);
  });
} finally {
  await browser.close();
}

if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
