// Opens pages written by the HTML writer in a headless Chromium and checks
// that they stay offline, lay the tree out as the command does, answer
// hover, click, centre click, keyboard and search, zoom by laying the
// clicked subtree out over the full turn, follow back and forward, and show
// hostile names as text.
//
//   node page.test.mjs [--nav=HEADERS.html] PAGE.html BYTES.html SI-BYTES.html BIG.html [HTML JSON]...
//
// HEADERS is the page, at the command's own depth, of a folder of headers
// "include": folders dir0 to dir5 of forty files each, six files "stdio.h"
// in dir1 to dir5 (two in dir2) too small to see from the root but not in
// their folders, and below dir0 a chain level1 ... level7 ending in bottom.h.
// PAGE must come from the sample tree of picture-driver (see
// ../PictureDriver.cpp): a root "sample" whose children include "docs"
// (weight 30 of 100, with "guide.md" below it) and a node named
// "<script>window.__owned = 1</script>". BYTES and SI-BYTES are pages of a
// directory-like tree (weights in bytes) written without and with --si; BIG
// is the page of a tree of 10^5 nodes. Each HTML JSON pair is a page and the
// -T json output of the command for the same input and settings.
// The browser is CHROMIUM_PATH, or chromium on PATH.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const navArg = process.argv.slice(2).find((a) => a.startsWith('--nav='));
const navPath = navArg ? navArg.slice('--nav='.length) : null;
const [pagePath, bytesPath, siPath, bigPath, ...pairPaths] = process.argv.slice(2).filter((a) => a !== navArg);
if (!pagePath) {
  console.error('usage: node page.test.mjs PAGE.html [BYTES.html SI-BYTES.html [BIG.html [HTML JSON]...]]');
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
  const context = await browser.newContext({ viewport: { width: 1000, height: 900 }, acceptDownloads: true });

  // A new tab showing the page at `path` (with `fragment`). Every request
  // but the page itself is refused and remembered, and so is every script
  // error and every error the page logs.
  async function openOffline(path, { fragment = '', scheme = 'light', on = context } = {}) {
    const url = pathToFileURL(path).href;
    const tab = await on.newPage();
    await tab.emulateMedia({ colorScheme: scheme });
    await tab.route('**/*', (route) => {
      if (route.request().url().split('#')[0] === url) return route.continue();
      foreignRequests.push(route.request().url());
      return route.abort();
    });
    tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    tab.on('pageerror', (e) => errors.push(String(e)));
    await tab.goto(url + fragment, { waitUntil: 'load' });
    await settled(tab);
    return tab;
  }
  // Waits until no zoom is running and the last frame is painted.
  const settled = (tab) => tab.waitForFunction(() => window.halvanePage && !window.halvanePage.busy(),
                                               null, { timeout: 10000 });

  const hook = (tab, name, ...rest) => tab.evaluate(
    ([fn, params]) => window.halvanePage[fn](...params), [name, rest]);
  const focusOf = (tab) => hook(tab, 'focus');
  const shownOf = (tab) => hook(tab, 'shown');
  const nodeNamed = (tab, wanted) => tab.evaluate((name) => {
    const p = window.halvanePage;
    for (let i = 0; i < p.count; i++) if (p.name(i) === name) return i;
    return -1;
  }, wanted);

  // A point inside the drawn sector of node n, where the page's own hit
  // test finds that node.
  async function pointInside(tab, n) {
    const point = await hook(tab, 'pointIn', n);
    assert.ok(point, `sector ${n} is not drawn`);
    assert.equal(await hook(tab, 'nodeAt', point.x, point.y), n, `the point found for ${n} hits another node`);
    return point;
  }
  async function clickNode(tab, n) {
    const p = await pointInside(tab, n);
    await tab.mouse.click(p.x, p.y);
    await settled(tab);
  }
  async function clickCentre(tab) {
    const c = await hook(tab, 'centre');
    await tab.mouse.click(c.x, c.y);
    await settled(tab);
  }

  // The root's heaviest child.
  const heaviestRootChild = (tab) => tab.evaluate(() => {
    const p = window.halvanePage;
    return p.children(p.root).sort((a, b) => p.weight(b) - p.weight(a))[0];
  });

  const page = await openOffline(pagePath);
  const docs = await nodeNamed(page, 'docs');
  const root = await page.evaluate(() => window.halvanePage.root);
  const firstView = await shownOf(page);

  await check('the page draws a sector per visible node and some labels', async () => {
    assert.ok(docs >= 0, 'the sample tree has no node "docs"');
    assert.ok(firstView.length >= 6, `${firstView.length} sectors`);
    assert.ok((await hook(page, 'labels')).length >= 3);
    assert.equal(await page.title(), 'sample <b>tree</b>');
  });

  await check('hovering a sector shows its name, weight and shares', async () => {
    const p = await pointInside(page, docs);
    await page.mouse.move(p.x, p.y);
    const tip = page.locator('#tip');
    await tip.waitFor({ state: 'visible', timeout: 2000 });
    const text = await tip.innerText();
    assert.match(text, /docs/);
    assert.match(text, /\b30\b/);
    assert.match(text, /30\.0% of total/);
    assert.match(await page.locator('#crumbs').innerText(), /sample[\s\S]*docs/);
    assert.equal(await hook(page, 'hovered'), docs);
  });

  await check('leaving the chart hides the tooltip', async () => {
    await page.mouse.move(2, 2);
    await page.locator('#tip').waitFor({ state: 'hidden', timeout: 2000 });
    assert.equal(await hook(page, 'hovered'), -1);
  });

  await check('a click makes the sector the centre over the full turn; a centre click restores the view', async () => {
    await clickNode(page, docs);
    assert.equal(await focusOf(page), docs);
    const g = await hook(page, 'geometry', docs, docs);
    assert.equal(g.alpha1, -1.5707963267948966);
    assert.equal(g.alpha2, 4.71238898038469);
    assert.equal(g.radius, 10);
    const shown = await shownOf(page);
    const kids = await hook(page, 'children', docs);
    assert.deepEqual(shown.slice().sort(), [docs, ...kids].sort(), 'the subtree and nothing else');
    assert.equal(await page.evaluate(() => location.hash), '#/docs');
    assert.match(await page.locator('#crumbs').innerText(), /sample[\s\S]*docs/);
    assert.ok(await page.locator('#up').isVisible());
    await clickCentre(page);
    assert.equal(await focusOf(page), root);
    assert.deepEqual(await shownOf(page), firstView);
    const view = await hook(page, 'view');
    assert.deepEqual([view.k, view.tx, view.ty], [1, 0, 0]);
  });

  await check('the zoom is animated: frames for about half a second, the reverse going up', async () => {
    await clickNode(page, docs);
    const frames = await hook(page, 'frameTimes');
    assert.ok(frames.length >= 5, `${frames.length} frames`);
    const span = frames[frames.length - 1] - frames[0];
    assert.ok(span > 350 && span < 900, `the animation took ${span} ms`);
    await clickCentre(page);
    assert.ok((await hook(page, 'frameTimes')).length >= 5);
  });

  await check('the up button, Escape and Backspace climb one level at a time', async () => {
    const guide = await nodeNamed(page, 'guide.md');
    assert.ok(await page.locator('#up').isHidden());
    await clickNode(page, docs);
    await clickNode(page, guide);
    assert.equal(await focusOf(page), guide);
    await page.click('#up');
    await settled(page);
    assert.equal(await focusOf(page), docs);
    await page.click('#up');
    await settled(page);
    assert.equal(await focusOf(page), root);
    assert.ok(await page.locator('#up').isHidden());
    for (const key of ['Escape', 'Backspace']) {
      await clickNode(page, docs);
      await clickNode(page, guide);
      await page.keyboard.press(key);
      await settled(page);
      assert.equal(await focusOf(page), docs, key);
      await page.keyboard.press(key);
      await settled(page);
      assert.equal(await focusOf(page), root, key);
    }
  });

  await check('back and forward follow the zooms; a link with the fragment opens the same view', async () => {
    const guide = await nodeNamed(page, 'guide.md');
    await clickNode(page, docs);
    await clickNode(page, guide);
    assert.equal(await page.evaluate(() => location.hash), '#/docs/guide.md');
    const zoomed = await shownOf(page);
    for (const [move, focus] of [['back', docs], ['back', root], ['forward', docs], ['forward', guide]]) {
      await (move === 'back' ? page.goBack() : page.goForward());
      await settled(page);
      assert.equal(await focusOf(page), focus, `after ${move}`);
    }
    const link = await page.evaluate(() => location.hash);
    const copy = await openOffline(pagePath, { fragment: link });
    assert.equal(await focusOf(copy), guide);
    assert.deepEqual(await shownOf(copy), zoomed);
    await copy.close();
    await page.click('#crumbs span[data-n="' + root + '"]');
    await settled(page);
    assert.equal(await focusOf(page), root, 'the breadcrumb jumps to an ancestor');
  });

  await check('wheel and drag move the view; labels show only where they are readable', async () => {
    const state = () => page.evaluate(() => ({
      view: window.halvanePage.view(), labels: window.halvanePage.labels().length,
    }));
    const start = await state();
    const c = await hook(page, 'centre');
    await page.mouse.move(c.x, c.y);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, 120);
    await page.waitForTimeout(100);
    await settled(page);
    const out = await state();
    assert.ok(out.view.k < 0.7 * start.view.k, `zoom ${out.view.k}`);
    assert.ok(out.labels < start.labels, `${out.labels} labels when zoomed out, ${start.labels} before`);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -120);
    await page.waitForTimeout(100);
    await settled(page);
    const back = await state();
    assert.ok(Math.abs(back.view.k - start.view.k) < 1e-6, `zoom ${back.view.k}`);
    assert.equal(back.labels, start.labels);
    // Dragging from the hole moves the picture by as much as the pointer.
    const from = await hook(page, 'centre');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + 25, { steps: 4 });
    await page.mouse.up();
    await settled(page);
    const moved = await hook(page, 'centre');
    assert.ok(Math.abs(moved.x - from.x - 40) < 2 && Math.abs(moved.y - from.y - 25) < 2,
              `centre at ${moved.x},${moved.y} after dragging from ${from.x},${from.y}`);
    assert.equal(await focusOf(page), root, 'a drag is not a click');
    // A click in the hole brings back the whole picture.
    await page.mouse.click(moved.x, moved.y);
    await settled(page);
    const view = (await state()).view;
    assert.deepEqual([view.k, view.tx, view.ty], [1, 0, 0]);
  });

  await check('the search box counts the matches; Enter zooms to each in turn', async () => {
    await page.fill('#search', 'DOC');
    await page.waitForFunction(() => document.getElementById('found').textContent !== '');
    const expected = await page.evaluate(() => {
      const p = window.halvanePage, hits = [];
      for (let i = 0; i < p.count; i++) if (p.name(i).toLowerCase().includes('doc')) hits.push(i);
      return hits;
    });
    assert.ok(expected.includes(docs));
    assert.equal(await page.locator('#found').innerText(), expected.length === 1 ? '1 match' : `${expected.length} matches`);
    // A match is outlined in red; the rest are faded towards the ground.
    await settled(page);
    const pixels = await page.evaluate(([match, other]) => {
      const chart = document.getElementById('chart'), g = chart.getContext('2d');
      const scale = chart.width / chart.getBoundingClientRect().width;
      const at = (sector, r) => {
        const a = (sector.s1 + sector.s2) / 2;
        const x = Math.round((sector.cx + r * Math.cos(a)) * scale), y = Math.round((sector.cy - r * Math.sin(a)) * scale);
        return [...g.getImageData(x, y, 1, 1).data];
      };
      const m = window.halvanePage.sector(match), o = window.halvanePage.sector(other);
      const edge = [];
      for (let dr = -1.5; dr <= 1.5; dr += 0.5) edge.push(at(m, m.outer + dr));
      return { edge, inside: at(m, (m.inner + m.outer) / 2), faded: at(o, (o.inner + o.outer) / 2),
               fill: [window.halvanePage.colour(match), window.halvanePage.colour(other)] };
    }, [docs, await nodeNamed(page, 'src')]);
    const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    const near = (a, b, tolerance) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= tolerance);
    assert.ok(pixels.edge.some((p) => p[0] > 150 && p[1] < 90 && p[2] < 90), `no red edge: ${JSON.stringify(pixels.edge)}`);
    assert.ok(near(pixels.inside, rgb(pixels.fill[0]), 3), `the match keeps its fill: ${pixels.inside}`);
    assert.ok(!near(pixels.faded, rgb(pixels.fill[1]), 20), `the other sector is not faded: ${pixels.faded}`);
    await page.press('#search', 'Enter');
    await settled(page);
    const first = await hook(page, 'highlighted');
    assert.ok(expected.includes(first), 'Enter highlights a match');
    assert.equal(await focusOf(page), await hook(page, 'parent', first), 'Enter shows the match in its parent');
    assert.match(await page.locator('#found').innerText(), /^1 of /);
    if (expected.length > 1) {
      await page.press('#search', 'Enter');
      await settled(page);
      assert.notEqual(await hook(page, 'highlighted'), first, 'the next Enter goes to the next match');
      assert.match(await page.locator('#found').innerText(), /^2 of /);
    }
    await page.fill('#search', '');
    await page.waitForFunction(() => document.getElementById('found').textContent === '');
    await clickCentre(page);
    await clickCentre(page);
  });

  await check('the keyboard reaches the chart, walks the tree and zooms', async () => {
    await page.goto(pathToFileURL(pagePath).href);
    await settled(page);
    let reached = false;
    for (let i = 0; i < 12 && !reached; i++) {
      await page.keyboard.press('Tab');
      reached = await page.evaluate(() => document.activeElement && document.activeElement.id === 'chart');
    }
    assert.ok(reached, 'Tab never reached the chart');
    assert.equal(await hook(page, 'cursor'), root);
    const kids = await hook(page, 'children', root);
    await page.keyboard.press('ArrowDown');
    assert.equal(await hook(page, 'cursor'), kids[0]);
    await page.keyboard.press('ArrowRight');
    assert.equal(await hook(page, 'cursor'), kids[1]);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await hook(page, 'cursor'), kids[kids.length - 1], 'left from the first goes round');
    // The focused sector's accessible name: its name, weight and share.
    while (await hook(page, 'cursor') !== docs) await page.keyboard.press('ArrowRight');
    const label = await page.evaluate(() => document.getElementById('chart').getAttribute('aria-label'));
    assert.match(label, /^docs, 30, 30\.0% of total/);
    assert.equal(await page.locator('#status').innerText(), label);
    await page.keyboard.press('Enter');
    await settled(page);
    assert.equal(await focusOf(page), docs);
    await page.keyboard.press('ArrowUp');
    await settled(page);
    assert.equal(await hook(page, 'cursor'), root);
    assert.equal(await focusOf(page), root, 'up from the centre goes up a level');
  });

  await check('a name with markup in it shows as text and runs nothing', async () => {
    const hostile = '<script>window.__owned = 1</script>';
    const n = await nodeNamed(page, hostile);
    assert.ok(n >= 0, 'the sample tree has no hostile name');
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    assert.equal(await page.locator('script').count(), 2);
    const p = await pointInside(page, n);
    await page.mouse.move(p.x, p.y);
    await page.locator('#tip').waitFor({ state: 'visible', timeout: 2000 });
    assert.equal(await page.locator('#tip .name').innerText(), hostile);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });

  await check('the current view saves as SVG and PNG, made in the page', async () => {
    await clickNode(page, docs);
    const shown = await shownOf(page);
    const [svgDownload] = await Promise.all([page.waitForEvent('download'), page.click('#save-svg')]);
    const svg = readFileSync(await svgDownload.path(), 'utf8');
    assert.equal(svgDownload.suggestedFilename(), 'sample_docs.svg', 'named after the path shown');
    const sectors = /<g id="sectors"[^>]*>([\s\S]*?)<\/g>/.exec(svg);
    assert.ok(sectors, 'no group of sectors');
    assert.equal((sectors[1].match(/<path /g) || []).length, shown.length);
    assert.ok(!svg.includes('<script'), 'a hostile name stays text in the SVG');
    const [pngDownload] = await Promise.all([page.waitForEvent('download'), page.click('#save-png')]);
    const png = readFileSync(await pngDownload.path());
    assert.deepEqual([...png.subarray(1, 4)], [...Buffer.from('PNG')]);
    await clickCentre(page);
  });

  await check('a dark scheme keeps each branch\'s hue on a dark ground', async () => {
    const night = await openOffline(pagePath, { scheme: 'dark' });
    const hue = (hex) => {
      const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
      const max = Math.max(r, g, b), min = Math.min(r, g, b), d = max - min;
      if (d === 0) return 0;
      const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
      return (h * 60 + 360) % 360;
    };
    const light = await Promise.all(firstView.map((n) => hook(page, 'colour', n)));
    const darkColours = await Promise.all(firstView.map((n) => hook(night, 'colour', n)));
    for (let i = 0; i < firstView.length; i++) {
      if (firstView[i] === root) continue;
      const dh = Math.abs(hue(light[i]) - hue(darkColours[i]));
      assert.ok(Math.min(dh, 360 - dh) < 4, `node ${firstView[i]}: ${light[i]} against ${darkColours[i]}`);
    }
    const ground = await night.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const level = ground.match(/\d+/g).slice(0, 3).map(Number);
    assert.ok(Math.max(...level) < 60, `background ${ground}`);
    await night.close();
  });

  // Sizes in bytes: the tooltip gives them in binary units (KiB, MiB, ...) or,
  // with --si, in decimal ones (kB, MB, ...), and the number agrees with the weight.
  const unitPages = [[bytesPath, 1024, ['B', 'KiB', 'MiB', 'GiB', 'TiB']],
                     [siPath, 1000, ['B', 'kB', 'MB', 'GB', 'TB']]];
  for (const [path, base, units] of unitPages) {
    if (!path) continue;
    await check(`weights in bytes read in ${units[1]}, ${units[2]}, ...`, async () => {
      const p2 = await openOffline(path);
      const n = await heaviestRootChild(p2);
      const weight = await hook(p2, 'weight', n);
      const box = await pointInside(p2, n);
      await p2.mouse.move(box.x, box.y);
      await p2.locator('#tip').waitFor({ state: 'visible', timeout: 2000 });
      const line = await p2.locator('#tip .weight').innerText();
      const m = /^([\d.]+) (\S+) /.exec(line);
      assert.ok(m, line);
      const power = units.indexOf(m[2]);
      assert.ok(power >= 1, `unit ${m[2]} in "${line}"`);
      const shown = Number(m[1]) * base ** power;
      assert.ok(Math.abs(shown - weight) <= 0.01 * weight, `${line} for ${weight}`);
      await p2.close();
    });
  }

  if (bigPath) {
    const big = await openOffline(bigPath);
    await check('a page of 10^5 nodes opens, culls specks and answers hover', async () => {
      const count = await big.evaluate(() => window.halvanePage.count);
      const shown = (await shownOf(big)).length;
      assert.ok(count >= 100000, `${count} nodes`);
      assert.ok(shown > 100 && shown < count, `${shown} sectors drawn`);
      const n = await heaviestRootChild(big);
      const target = await pointInside(big, n);
      await big.mouse.move(target.x, target.y);
      await big.locator('#tip').waitFor({ state: 'visible', timeout: 5000 });
      assert.equal(await big.locator('#tip .name').innerText(), await hook(big, 'name', n));
      await big.mouse.move(2, 2);
    });

    await check('a click on a node whose children were too small to draw draws them over the full turn', async () => {
      // A drawn node with many children of which none is drawn.
      const n = await big.evaluate(() => {
        const p = window.halvanePage, shown = new Set(p.shown());
        let best = -1, most = 0;
        for (const m of shown) {
          const kids = p.children(m);
          if (kids.length > most && kids.every((c) => !shown.has(c)) && p.pointIn(m)) { best = m; most = kids.length; }
        }
        return best;
      });
      assert.ok(n >= 0, 'no drawn node with hidden children');
      const kids = await hook(big, 'children', n);
      await clickNode(big, n);
      assert.equal(await focusOf(big), n);
      const shown = new Set(await shownOf(big));
      const drawnKids = kids.filter((c) => shown.has(c));
      assert.ok(drawnKids.length >= Math.min(kids.length, 3), `${drawnKids.length} of ${kids.length} children drawn`);
      // The children share the full turn by weight, in order.
      const spans = await Promise.all(kids.map((c) => hook(big, 'geometry', c, n)));
      assert.equal(spans[0].alpha1, -1.5707963267948966);
      assert.ok(Math.abs(spans[spans.length - 1].alpha2 - 4.71238898038469) < 1e-9);
      for (let i = 1; i < spans.length; i++) assert.equal(spans[i].alpha1, spans[i - 1].alpha2);
      await clickCentre(big);
      assert.equal(await focusOf(big), await hook(big, 'parent', n));
    });
    await big.close();
  }

  // The command's -T json and the page's own layout of the whole tree, node
  // by node: weights exactly, every point within a few float steps, the same
  // kind of label (48 points along the ring or 4 along the radius).
  for (let i = 0; i + 1 < pairPaths.length; i += 2) {
    const [htmlPath, jsonPath] = [pairPaths[i], pairPaths[i + 1]];
    const name = htmlPath.split('/').pop();
    await check(`${name}: the page's whole-tree layout agrees with -T json for every node`, async () => {
      const nodes = JSON.parse(readFileSync(jsonPath, 'utf8')).nodes;
      const tab = await openOffline(htmlPath);
      const report = await tab.evaluate((list) => {
        const p = window.halvanePage, bad = [];
        let worst = 0;
        // Distance in float steps at the magnitude of the larger value.
        const steps = (a, b) => {
          if (a === b) return 0;
          const m = Math.max(Math.abs(a), Math.abs(b), 1e-30);
          const ulp = 2 ** (Math.floor(Math.log2(m)) - 23);
          return Math.abs(a - b) / ulp;
        };
        const near = (a, b, absolute) => steps(a, b) <= 4 || Math.abs(a - b) <= absolute;
        if (p.folded !== list.length) bad.push(`${p.folded} nodes in the page, ${list.length} in the json`);
        for (const node of list) {
          const n = p.pageOf(node.id), g = n >= 0 ? p.geometry(n) : null;
          if (!g) { bad.push(`node ${node.id} not laid out`); continue; }
          if (p.value(n) !== node.weight) bad.push(`node ${node.id}: weight ${p.value(n)}, json ${node.weight}`);
          if (p.name(n) !== node.name) bad.push(`node ${node.id}: name`);
          if ((p.parent(n) < 0 ? null : p.hostId(p.parent(n))) !== node.parent) bad.push(`node ${node.id}: parent`);
          const pairs = [['viewPolygonCoords', g.polygon], ['viewLabelPaths', g.labelPath]];
          for (const [key, points] of pairs) {
            if (points.length !== node[key].length) { bad.push(`node ${node.id}: ${key} has ${points.length} points, json ${node[key].length}`); continue; }
            // A point near the origin keeps the absolute error of its radius.
            const tolerance = 4 * 2 ** -23 * (g.radius + g.radiusIncr);
            for (let j = 0; j < points.length; j++) {
              for (const axis of [0, 1]) {
                const a = points[j][axis], b = node[key][j][axis];
                worst = Math.max(worst, Math.min(steps(a, b), Math.abs(a - b) / (2 ** -23 * (g.radius + g.radiusIncr))));
                if (!near(a, b, tolerance)) bad.push(`node ${node.id}: ${key}[${j}][${axis}] ${a}, json ${b}`);
              }
            }
          }
          const heights = node.viewLabelPathsSize;
          if (g.labelSizes.length !== heights.length) bad.push(`node ${node.id}: ${g.labelSizes.length} label heights, json ${heights.length}`);
          for (let j = 0; j < Math.min(heights.length, g.labelSizes.length); j++) {
            if (Math.abs(g.labelSizes[j] - heights[j]) > 1e-12 * Math.abs(heights[j])) bad.push(`node ${node.id}: label height ${g.labelSizes[j]}, json ${heights[j]}`);
          }
          if (bad.length > 20) break;
        }
        return { bad, worst };
      }, nodes);
      assert.deepEqual(report.bad, []);
      console.log(`  # worst distance ${report.worst.toFixed(2)} float steps over ${nodes.length} nodes`);
      // The first view draws the sectors the command's pictures draw: all
      // but those its note says are too small to see.
      const notePath = htmlPath.replace(/\.html$/, '.note');
      if (existsSync(notePath)) {
        const note = /(\d+) of (\d+) sectors are too small/.exec(readFileSync(notePath, 'utf8'));
        const expected = note ? Number(note[2]) - Number(note[1]) : nodes.length;
        assert.equal((await shownOf(tab)).length, expected, note ? note[0] : 'nothing left out');
      }
      await tab.close();
    });
  }

  // A "(N more)" group made by --group-below is a leaf to the layout; a
  // click lays its members out over the full turn.
  const grouped = pairPaths.find((path) => /grouped\.html$/.test(path));
  if (grouped) {
    await check('a "(N more)" group opens to show its members laid out', async () => {
      const tab = await openOffline(grouped);
      const first = await shownOf(tab);
      const group = await tab.evaluate((shownNow) => {
        const p = window.halvanePage;
        const groups = shownNow.filter((n) => /^\(\d+ more\)$/.test(p.name(n)) && p.pointIn(n));
        return groups.sort((a, b) => p.weight(b) - p.weight(a))[0];
      }, first);
      assert.ok(group !== undefined, 'no group drawn');
      const members = await hook(tab, 'children', group);
      const named = Number(/\d+/.exec(await hook(tab, 'name', group))[0]);
      assert.equal(members.length, named, 'the group holds as many members as it says');
      assert.ok(members.every((m) => !first.includes(m)), 'members stay folded in the first view');
      await clickNode(tab, group);
      assert.equal(await focusOf(tab), group);
      const shown = new Set(await shownOf(tab));
      assert.ok(members.filter((m) => shown.has(m)).length >= Math.min(members.length, 2));
      const spans = await Promise.all(members.map((m) => hook(tab, 'geometry', m, group)));
      assert.equal(spans[0].alpha1, -1.5707963267948966);
      assert.ok(Math.abs(spans[spans.length - 1].alpha2 - 4.71238898038469) < 1e-9);
      assert.match(await tab.evaluate(() => location.hash), /\(\d+%20more\)$/);
      await clickCentre(tab);
      assert.equal(await focusOf(tab), await hook(tab, 'parent', group));
      while (await focusOf(tab) !== 0) await clickCentre(tab);
      assert.deepEqual(await shownOf(tab), first, 'going up folds the group again');
      await tab.close();
    });
  }

  // Every node has its own address, siblings of the same name too.
  const duplicates = pairPaths.find((path) => /dup\.html$/.test(path));
  if (duplicates) {
    await check('siblings of the same name each have an address of their own', async () => {
      const tab = await openOffline(duplicates);
      const same = await tab.evaluate(() => window.halvanePage.children(0).filter((n) => window.halvanePage.name(n) === 'same'));
      const tilde = await nodeNamed(tab, 'x~1');
      assert.equal(same.length, 2);
      const addresses = [];
      for (const n of [...same, tilde]) {
        await clickNode(tab, n);
        addresses.push(await tab.evaluate(() => location.hash));
        await clickCentre(tab);
      }
      assert.deepEqual(addresses, ['#/same', '#/same~2', '#/x%7E1']);
      for (let i = 0; i < addresses.length; i++) {
        const copy = await openOffline(duplicates, { fragment: addresses[i] });
        assert.equal(await focusOf(copy), [...same, tilde][i], addresses[i]);
        await copy.close();
      }
      await tab.close();
    });
  }

  // A long root name is drawn whole in the centre, in a smaller font.
  const longRoot = pairPaths.find((path) => /longroot\.html$/.test(path));
  if (longRoot) {
    await check('a root name too long for the centre at its font shows whole in a smaller one', async () => {
      const tab = await openOffline(longRoot);
      assert.equal(await hook(tab, 'centreName'), '/home/alice/projects/notes');
      await tab.close();
    });
  }

  // The turn of the other pictures: the root's first child starts at
  // startAngle degrees clockwise from 12 o'clock and its siblings follow
  // clockwise, or counterclockwise. A point just after the start, on the
  // first ring, is drawn in the first child's colour and hits it; a point
  // just before the start hits the last child (a thin sector, whose pixels
  // are mostly its outline).
  const turns = [
    { file: 'project.html', start: 0, ccw: false },
    { file: 'project-ccw.html', start: 0, ccw: true },
    { file: 'project-90.html', start: 90, ccw: false },
  ];
  for (const turn of turns) {
    const htmlPath = pairPaths.find((path) => path.split('/').pop() === turn.file);
    if (!htmlPath) continue;
    await check(`${turn.file}: the first child starts at ${turn.start} degrees, ${turn.ccw ? 'counter' : ''}clockwise`, async () => {
      const tab = await openOffline(htmlPath);
      const seen = await tab.evaluate(({ start, ccw }) => {
        const p = window.halvanePage, root = p.focus();
        const kids = [];
        for (let n = 0; n < p.count; n++) if (p.parent(n) === root && p.sector(n)) kids.push(n);
        kids.sort((a, b) => p.sector(a).a1 - p.sector(b).a1);  // in the layout's order
        const first = kids[0], last = kids[kids.length - 1], s = p.sector(first);
        const chart = document.getElementById('chart'), g = chart.getContext('2d');
        const rect = chart.getBoundingClientRect(), scale = chart.width / rect.width;
        const r = (s.inner + s.outer) / 2;
        // Degrees clockwise from 12 o'clock, `by` degrees after the start in
        // the children's direction.
        const probe = (by) => {
          const clock = (start + (ccw ? -by : by)) * Math.PI / 180;
          const x = s.cx + r * Math.sin(clock), y = s.cy - r * Math.cos(clock);
          return { hit: p.nodeAt(rect.left + x, rect.top + y),
                   pixel: [...g.getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data] };
        };
        const half = (n) => Math.min(2, (p.sector(n).a2 - p.sector(n).a1) * 90 / Math.PI);
        return { first, last, after: probe(half(first)), before: probe(-half(last)),
                 colours: [p.colour(first), p.colour(last)] };
      }, turn);
      if (process.env.PAGE_SCREENSHOTS) await tab.screenshot({ path: `${process.env.PAGE_SCREENSHOTS}/${turn.file}.png` });
      const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      const near = (a, b) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= 3);
      assert.equal(seen.after.hit, seen.first, 'just after the start hits the first child');
      assert.ok(near(seen.after.pixel, rgb(seen.colours[0])), `just after the start is not drawn in the first child's colour: ${seen.after.pixel}`);
      assert.equal(seen.before.hit, seen.last, 'just before the start hits the last child');
      await tab.close();
    });
  }

  // Pages written under the pictures' options, beside the sample page (see run.sh).
  const optionPage = (name) => {
    const path = pagePath.replace(/[^/]*$/, `${name}.html`);
    return existsSync(path) ? path : null;
  };
  const groundOf = async (tab) => (await tab.evaluate(() => getComputedStyle(document.body).backgroundColor))
    .match(/\d+/g).slice(0, 3).map(Number);
  const childrenOf = (tab, n) => hook(tab, 'children', n);
  const coloursOf = (tab, nodes) => Promise.all(nodes.map((n) => hook(tab, 'colour', n)));

  if (optionPage('opt-dark')) {
    await check('--theme dark gives a dark page and --theme light a light one, whatever the browser prefers', async () => {
      const night = await openOffline(optionPage('opt-dark'), { scheme: 'light' });
      const day = await openOffline(optionPage('opt-light'), { scheme: 'dark' });
      const preferred = await openOffline(optionPage('opt-legend'), { scheme: 'dark' });
      assert.ok(Math.max(...await groundOf(night)) < 60, 'the dark theme on a light browser');
      assert.ok(Math.min(...await groundOf(day)) > 200, 'the light theme on a dark browser');
      assert.ok(Math.max(...await groundOf(preferred)) < 60, 'no theme: the browser\'s preference');
      // The sectors too: the dark theme's colours are the light ones darkened.
      const kids = await childrenOf(night, await night.evaluate(() => window.halvanePage.root));
      const dark = await coloursOf(night, kids), light = await coloursOf(day, kids);
      const sum = (hex) => [1, 3, 5].reduce((t, i) => t + parseInt(hex.slice(i, i + 2), 16), 0);
      for (let i = 0; i < kids.length; i++) assert.ok(sum(dark[i]) < sum(light[i]), `${dark[i]} against ${light[i]}`);
      for (const tab of [night, day, preferred]) await tab.close();
    });

    await check('--legend shows a panel for the focused node: its children, largest first, with weights and shares', async () => {
      const tab = await openOffline(optionPage('opt-legend'));
      const panel = async () => tab.evaluate(() => {
        const aside = document.getElementById('legend');
        if (!aside) return null;
        return { title: aside.querySelector('h2').textContent,
                 rows: [...aside.querySelectorAll('li')].map((li) => ({
                   n: li.getAttribute('data-n'), name: li.querySelector('.name').textContent,
                   weight: li.querySelector('.weight')?.textContent, share: li.querySelector('.share')?.textContent,
                   colour: getComputedStyle(li.querySelector('.swatch')).backgroundColor })) };
      });
      const root = await tab.evaluate(() => window.halvanePage.root);
      const expected = async (focus) => tab.evaluate((f) => {
        const p = window.halvanePage;
        return p.children(f).sort((a, b) => p.value(b) - p.value(a) || a - b).map((n) => p.name(n));
      }, focus);
      let seen = await panel();
      assert.ok(seen, 'no legend panel');
      assert.equal(seen.title, await hook(tab, 'name', root));
      assert.deepEqual(seen.rows.map((r) => r.name), await expected(root));
      for (const r of seen.rows) {
        assert.match(r.weight, /^[\d,.]+$/, r.name);
        assert.match(r.share, /%$/, r.name);
        const css = await hook(tab, 'colour', +r.n);
        const rgb = [1, 3, 5].map((i) => parseInt(css.slice(i, i + 2), 16));
        assert.equal(r.colour, `rgb(${rgb.join(', ')})`, `${r.name}'s swatch is its sector's colour`);
      }
      // A click on a row zooms there, and the panel follows the focus.
      const first = seen.rows.find((r) => r.n !== null && r.n !== undefined);
      await tab.click(`#legend li[data-n="${first.n}"]`);
      await settled(tab);
      assert.equal(await focusOf(tab), +first.n);
      seen = await panel();
      assert.equal(seen.title, first.name);
      assert.deepEqual(seen.rows.map((r) => r.name), await expected(+first.n));
      // Without --legend there is no panel.
      const plain = await openOffline(optionPage('opt-light'));
      assert.equal(await plain.evaluate(() => document.getElementById('legend')), null);
      await plain.close();
      await tab.close();
    });

    await check('--color-by depth gives each ring a colour of its own', async () => {
      const tab = await openOffline(optionPage('opt-depth'));
      const byDepth = await tab.evaluate(() => {
        const p = window.halvanePage, colours = new Map();
        const depthOf = (n) => { let d = 0; for (let m = n; p.parent(m) >= 0; m = p.parent(m)) d++; return d; };
        for (let n = 0; n < p.count; n++) {
          if (/^\(\d+ more\)$/.test(p.name(n))) continue;
          const d = depthOf(n);
          if (!colours.has(d)) colours.set(d, new Set());
          colours.get(d).add(p.colour(n));
        }
        return [...colours.entries()].sort((a, b) => a[0] - b[0]).map(([d, set]) => [d, [...set]]);
      });
      assert.ok(byDepth.length >= 3, 'a tree three rings deep');
      for (const [d, set] of byDepth) assert.equal(set.length, 1, `depth ${d}: ${set}`);
      const perDepth = byDepth.map(([, set]) => set[0]);
      assert.equal(new Set(perDepth).size, perDepth.length, `rings share colours: ${perDepth}`);
      await tab.close();
    });

    await check('--color-by a column: categories as the pictures colour them, a numeric column along its scale', async () => {
      const teams = await openOffline(optionPage('opt-category'));
      const named = async (tab, name) => nodeNamed(tab, name);
      const [n1, n2, n3, s1] = await Promise.all(['n1', 'n2', 'n3', 's1'].map((x) => named(teams, x)));
      const [red1, blue, red3, green] = await coloursOf(teams, [n1, n2, n3, s1]);
      // The colours of the command's SVG of the same input.
      assert.deepEqual([red1, blue, red3], ['#478fd1', '#d14767', '#478fd1']);
      assert.notEqual(green, red1);
      const legend = await teams.evaluate(() => [...document.querySelectorAll('#legend h2, #legend .name')].map((e) => e.textContent));
      assert.deepEqual(legend, ['team', 'red', 'blue', 'green']);
      await teams.close();
      const costs = await openOffline(optionPage('opt-scale'));
      const [c1, c2, c3] = await coloursOf(costs, await Promise.all(['n1', 'n2', 's1'].map((x) => named(costs, x))));
      assert.deepEqual([c1, c2, c3], ['#e6eca7', '#98e47e', '#212d9c']);
      const steps = await costs.evaluate(() => [...document.querySelectorAll('#legend h2, #legend .name')].map((e) => e.textContent));
      assert.deepEqual(steps, ['cost', '1', '10.75', '20.5', '30.25', '40']);
      await costs.close();
    });

    await check('a zoomed branch keeps its sectors apart: siblings below the focus differ', async () => {
      const tab = await openOffline(optionPage('opt-light'));
      const root = await tab.evaluate(() => window.halvanePage.root);
      const branch = await tab.evaluate(() => {
        const p = window.halvanePage;
        return p.children(p.root).sort((a, b) => p.children(b).length - p.children(a).length)[0];
      });
      const kids = await childrenOf(tab, branch);
      assert.ok(kids.length >= 3, 'a branch of three children or more');
      assert.equal(new Set(await coloursOf(tab, kids)).size, 1, 'one hue for the branch from the root');
      await clickNode(tab, branch);
      assert.equal(await focusOf(tab), branch);
      const zoomed = await coloursOf(tab, kids);
      assert.equal(new Set(zoomed).size, kids.length, `the children's fills: ${zoomed}`);
      // What the canvas shows: several fills inside the focus.
      const fills = await tab.evaluate((f) => {
        const p = window.halvanePage, g = document.getElementById('chart').getContext('2d');
        const rect = document.getElementById('chart').getBoundingClientRect(), scale = g.canvas.width / rect.width;
        const seen = new Set();
        for (const n of p.children(f)) {
          const at = p.pointIn(n);
          if (!at) continue;
          seen.add([...g.getImageData(Math.round((at.x - rect.left) * scale), Math.round((at.y - rect.top) * scale), 1, 1).data].slice(0, 3).join());
        }
        return [...seen];
      }, branch);
      assert.ok(fills.length >= 3, `painted fills: ${fills}`);
      await clickCentre(tab);
      assert.equal(await focusOf(tab), root);
      assert.equal(new Set(await coloursOf(tab, kids)).size, 1, 'back at the root, the branch\'s hue again');
      await tab.close();
    });

    await check('"(N more)" groups are grey, as in the pictures', async () => {
      const grouped = pairPaths.find((path) => /grouped\.html$/.test(path));
      const tab = await openOffline(grouped);
      const groups = await tab.evaluate(() => {
        const p = window.halvanePage, found = [];
        for (let n = 0; n < p.folded; n++) if (/^\(\d+ more\)$/.test(p.name(n))) found.push(p.colour(n));
        return found;
      });
      assert.ok(groups.length > 0, 'the page has groups');
      assert.deepEqual([...new Set(groups)], ['#b4b4b4']);
      await tab.close();
    });

    await check('--background none, which the page cannot honour, is a note', async () => {
      const note = readFileSync(optionPage('opt-background').replace(/\.html$/, '.note'), 'utf8');
      assert.match(note, /note: --background none is for the pictures/);
      assert.doesNotMatch(readFileSync(optionPage('opt-legend').replace(/\.html$/, '.note'), 'utf8'), /--background/);
    });

    await check('counts with every digit, grouped, in the tooltip, the breadcrumb and the legend', async () => {
      const tab = await openOffline(optionPage('opt-category'));
      const n2 = await nodeNamed(tab, 'n2');
      const north = await hook(tab, 'parent', n2);
      await clickNode(tab, north);
      const p = await pointInside(tab, n2);
      await tab.mouse.move(p.x, p.y);
      const tip = await tab.evaluate(() => document.getElementById('tip').textContent);
      assert.match(tip, /500,113,820 · 80\.2% of parent/);
      const crumb = await tab.evaluate(() => document.querySelector('#crumbs .weight').textContent);
      assert.equal(crumb, '500,113,820');
      await tab.close();
    });
  }

  if (optionPage('compare')) {
    await check('a comparison: colours of change as in the SVG, the centre\'s change, tooltips, the list by change, what is gone found', async () => {
      const tab = await openOffline(optionPage('compare'));
      const pathOf = (n) => tab.evaluate((m) => {
        const p = window.halvanePage, names = [];
        for (let k = m; k >= 0; k = p.parent(k)) names.unshift(p.name(k));
        return names.join('/');
      }, n);
      // Every sector in the colour the command's SVG gives the node of that path.
      const svg = readFileSync(optionPage('compare').replace(/\.html$/, '.svg'), 'utf8');
      const fills = new Map();
      for (const m of svg.matchAll(/<path[^>]* fill="(#[0-9a-f]{6})"[^>]*><title>([^\n<]*)/g)) fills.set(m[2], m[1]);
      assert.ok(fills.size >= 6, `${fills.size} sectors in the SVG`);
      let compared = 0;
      for (const n of await shownOf(tab)) {
        const path = await pathOf(n);
        if (!fills.has(path)) continue;
        assert.equal(await hook(tab, 'colour', n), fills.get(path), path);
        compared++;
      }
      assert.ok(compared >= 6, `${compared} sectors compared`);
      // The legend of change, as in the SVG.
      const legend = await tab.evaluate(() => [...document.querySelectorAll('#legend h2, #legend .name')].map((e) => e.textContent));
      assert.deepEqual(legend, ['change', 'new', 'grew', 'grew a little', 'no change', 'shrank a little', 'shrank', 'gone']);
      // The centre: the total and its change in the pictures' words.
      assert.match(svg, />300 KiB, \+96\.7 KiB, \+47\.5%</);
      assert.equal(await hook(tab, 'centreValue'), '300 KiB, +96.7 KiB, +47.5%');
      // A tooltip: old, new and change, and the items.
      const photos = await nodeNamed(tab, 'photos');
      const p = await pointInside(tab, photos);
      await tab.mouse.move(p.x, p.y);
      await tab.locator('#tip').waitFor({ state: 'visible', timeout: 2000 });
      assert.equal(await tab.locator('#tip .change').innerText(), 'was 161 KiB, +82.0 KiB, +51.1%');
      assert.equal(await tab.locator('#tip .items').innerText(), '2 items');
      await tab.mouse.move(2, 2);
      // The list by size, then by change: src shrank, the home folder's own
      // part stayed. Inside photos, hills.jpg (gone, of no area) is listed
      // with what it weighed.
      const listed = () => tab.evaluate(() => [...document.querySelectorAll('#list button.entry')].map((b) => [
        b.querySelector('.name').textContent, b.querySelector('.change').textContent]));
      assert.deepEqual((await listed()).map((e) => e[0]), ['photos', 'notes', 'src', '(own part)']);
      await tab.selectOption('#list-sort', 'change');
      assert.equal(await hook(tab, 'listOrder'), 'change');
      assert.deepEqual((await listed()).map((e) => e[0]), ['photos', 'notes', '(own part)', 'src']);
      await clickNode(tab, photos);
      assert.equal(await hook(tab, 'centreValue'), '243 KiB, +82.0 KiB, +51.1%', 'zoomed, the centre shows the focus\'s change');
      assert.deepEqual(await listed(), [
        ['2027', 'was 0 B, +151 KiB, new'], ['beach.jpg', 'was 88.0 KiB, no change'],
        ['(own part)', 'was 4.00 KiB, no change'], ['hills.jpg', 'was 68.7 KiB, \u221268.7 KiB, \u2212100.0%']]);
      await clickCentre(tab);
      // A search finds what is gone and shows it in its folder's list, marked.
      await tab.fill('#search', 'hills');
      await tab.waitForFunction(() => document.getElementById('found').textContent !== '');
      assert.match(await tab.locator('#found').innerText(), /^1 match/);
      await tab.press('#search', 'Enter');
      await settled(tab);
      assert.equal(await focusOf(tab), photos);
      const hills = await nodeNamed(tab, 'hills.jpg');
      assert.equal(await tab.evaluate(() => +document.querySelector('#list button.entry.cursor').dataset.n), hills);
      await tab.close();
    });
  }

  await check('the header names the title asked for, else the root', async () => {
    assert.equal(await page.locator('h1').innerText(), 'sample <b>tree</b>');
    if (!navPath) return;
    const tab = await openOffline(navPath);
    assert.equal(await tab.locator('h1').innerText(), 'include');
    assert.equal(await tab.title(), 'include');
    await tab.close();
  });

  if (navPath) {
    const nav = await openOffline(navPath);
    const named = (name) => nodeNamed(nav, name);
    // Each check starts from the first view.
    const fresh = async () => {
      await nav.goto(pathToFileURL(navPath).href);
      await settled(nav);
    };
    const depthBelow = (tab) => tab.evaluate(() => {
      const p = window.halvanePage, f = p.focus(), level = (n) => { let d = 0; for (let m = n; m !== f; m = p.parent(m)) d++; return d; };
      return Math.max(...p.shown().map(level));
    });

    await check('matches too small to see are marked on the sectors that hold them, with counts', async () => {
      await fresh();
      await nav.fill('#search', 'stdio.h');
      await nav.waitForFunction(() => document.getElementById('found').textContent !== '');
      await settled(nav);
      assert.equal(await nav.locator('#found').innerText(), '6 matches, all out of sight');
      const view = await hook(nav, 'matchMarks');
      const folders = await Promise.all([1, 2, 3, 4, 5].map((d) => named(`dir${d}`)));
      assert.deepEqual(view.marks.slice().sort((a, b) => a - b), folders.slice().sort((a, b) => a - b));
      assert.equal(view.counts[view.marks.indexOf(folders[1])], 2, 'dir2 holds two');
      assert.equal(view.counts.reduce((a, b) => a + b, 0), 6);
      // A folder holding matches keeps its fill and is outlined in red; one without is faded.
      const pixels = await nav.evaluate(([held, other]) => {
        const chart = document.getElementById('chart'), g = chart.getContext('2d');
        const scale = chart.width / chart.getBoundingClientRect().width;
        const at = (sector, r, a = (sector.s1 + sector.s2) / 2) => {
          const x = Math.round((sector.cx + r * Math.cos(a)) * scale), y = Math.round((sector.cy - r * Math.sin(a)) * scale);
          return [...g.getImageData(x, y, 1, 1).data];
        };
        const m = window.halvanePage.sector(held), o = window.halvanePage.sector(other);
        const edge = [];
        for (let dr = -1.5; dr <= 1.5; dr += 0.5) edge.push(at(m, m.inner + dr, m.s1 + 0.3 * (m.s2 - m.s1)));
        return { edge, inside: at(m, (m.inner + m.outer) / 2, m.s1 + 0.3 * (m.s2 - m.s1)), faded: at(o, (o.inner + o.outer) / 2),
                 fill: [window.halvanePage.colour(held), window.halvanePage.colour(other)] };
      }, [folders[2], await named('dir0')]);
      const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      const near = (a, b, tolerance) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= tolerance);
      assert.ok(pixels.edge.some((px) => px[0] > 150 && px[1] < 90 && px[2] < 90), `no red edge: ${JSON.stringify(pixels.edge)}`);
      assert.ok(near(pixels.inside, rgb(pixels.fill[0]), 3), `the folder holding matches is faded: ${pixels.inside}`);
      assert.ok(!near(pixels.faded, rgb(pixels.fill[1]), 20), `the folder without matches is not faded: ${pixels.faded}`);
    });

    await check('Enter shows a match in its parent, highlighted', async () => {
      await nav.press('#search', 'Enter');
      await settled(nav);
      const match = await hook(nav, 'highlighted');
      assert.equal(await hook(nav, 'name', match), 'stdio.h');
      assert.equal(await focusOf(nav), await hook(nav, 'parent', match));
      assert.ok((await shownOf(nav)).includes(match), 'the match is drawn in its parent');
      assert.match(await nav.locator('#found').innerText(), /^1 of 6 matches, 5 out of sight$/);
      // Its outline is drawn on the marks layer, in red.
      const red = await nav.evaluate((n) => {
        const s = window.halvanePage.sector(n), marks = document.getElementById('marks'), g = marks.getContext('2d');
        const scale = marks.width / marks.getBoundingClientRect().width, a = (s.s1 + s.s2) / 2;
        for (let dr = -2; dr <= 2; dr += 0.5) {
          const [r, gr, b, al] = g.getImageData(Math.round((s.cx + (s.outer + dr) * Math.cos(a)) * scale),
                                              Math.round((s.cy - (s.outer + dr) * Math.sin(a)) * scale), 1, 1).data;
          if (al > 200 && r > 150 && gr < 90 && b < 90) return true;
        }
        return false;
      }, match);
      assert.ok(red, 'the match is not outlined');
      await nav.fill('#search', '');
      await nav.waitForFunction(() => document.getElementById('found').textContent === '');
      assert.equal(await hook(nav, 'highlighted'), -1);
      await clickCentre(nav);
      assert.equal(await focusOf(nav), 0);
    });

    await check('a few rings show below the centre; the control and zooming show deeper ones', async () => {
      await fresh();
      assert.equal(await hook(nav, 'depth'), 4);
      assert.equal(await nav.inputValue('#depth'), '4');
      assert.equal(await depthBelow(nav), 4);
      const level4 = await named('level4');
      assert.ok(!(await shownOf(nav)).includes(level4), 'level4 is five rings out');
      await nav.fill('#depth', '2');
      await settled(nav);
      assert.equal(await depthBelow(nav), 2);
      assert.ok(!(await shownOf(nav)).includes(await named('level2')));
      await nav.fill('#depth', '4');
      await settled(nav);
      await clickNode(nav, await named('dir0'));
      assert.ok((await shownOf(nav)).includes(level4), 'zooming in shows the next ring');
      assert.ok(!(await shownOf(nav)).includes(await named('bottom.h')));
      await clickNode(nav, level4);
      assert.ok((await shownOf(nav)).includes(await named('bottom.h')), 'and the next');
    });

    await check('sectors with room show their value under the name', async () => {
      await fresh();
      const labels = await hook(nav, 'labelText');
      const withValue = [];
      for (const l of labels) {
        const value = await hook(nav, 'format', l.n);
        if (l.lines.length === 2) { assert.equal(l.lines[1], value); withValue.push(l.n); }
        else if (l.lines[0] !== await hook(nav, 'name', l.n)) assert.equal(l.lines[0], `${await hook(nav, 'name', l.n)} \u00B7 ${value}`);
      }
      assert.ok(withValue.length >= 3, `${withValue.length} labels with a value under the name`);
    });

    await check('the list beside the chart: the centre\'s children, heaviest first', async () => {
      await fresh();
      const expected = await nav.evaluate(() => {
        const p = window.halvanePage;
        return p.children(p.focus()).sort((a, b) => p.weight(b) - p.weight(a) || a - b);
      });
      const entries = nav.locator('#list button.entry');
      assert.deepEqual(await entries.evaluateAll((list) => list.map((b) => +b.dataset.n)), expected);
      const first = entries.first();
      assert.equal(await first.locator('.name').innerText(), await hook(nav, 'name', expected[0]));
      assert.equal(await first.locator('.value').innerText(), await hook(nav, 'format', expected[0]));
      assert.match(await first.locator('.share').innerText(), /^<?\d+(\.\d+)?%$/);
      const dir1 = await named('dir1');
      assert.equal(await nav.locator(`#list button.entry[data-n="${dir1}"] .items`).innerText(), '41 items');
      // Hovering an entry outlines its sector.
      await nav.locator(`#list button.entry[data-n="${dir1}"]`).hover();
      assert.equal(await hook(nav, 'hovered'), dir1);
      // A click zooms to it; the list follows.
      await nav.locator(`#list button.entry[data-n="${dir1}"]`).click();
      await settled(nav);
      assert.equal(await focusOf(nav), dir1);
      assert.equal(await nav.locator('#list .list-head .name').innerText(), 'dir1');
      await clickCentre(nav);
      // Enter on a focused entry zooms to it too.
      const dir0 = await named('dir0');
      await nav.locator(`#list button.entry[data-n="${dir0}"]`).focus();
      await nav.keyboard.press('Enter');
      await settled(nav);
      assert.equal(await focusOf(nav), dir0);
      await clickCentre(nav);
    });

    await check('the list follows the keyboard\'s cursor', async () => {
      await fresh();
      await nav.focus('#chart');
      await nav.keyboard.press('ArrowDown');
      const cursor = await hook(nav, 'cursor');
      const marked = () => nav.evaluate(() => { const b = document.querySelector('#list button.entry.cursor'); return b ? +b.dataset.n : -1; });
      assert.equal(await marked(), cursor);
      await nav.keyboard.press('ArrowRight');
      assert.equal(await marked(), await hook(nav, 'cursor'));
      assert.notEqual(await marked(), cursor);
      await nav.keyboard.press('ArrowDown');  // into a grandchild: its folder's entry stays marked
      assert.equal(await marked(), await hook(nav, 'parent', await hook(nav, 'cursor')));
    });

    await check('? lists the keys', async () => {
      await fresh();
      await nav.focus('#chart');
      await nav.keyboard.press('?');
      const dialog = nav.locator('#help');
      await dialog.waitFor({ state: 'visible', timeout: 2000 });
      const text = await dialog.innerText();
      for (const key of ['\u2190', '\u2192', '\u2191', '\u2193', 'Enter', 'Esc', 'search']) assert.ok(text.includes(key), `no ${key} in ${text}`);
      await nav.keyboard.press('Escape');
      await dialog.waitFor({ state: 'hidden', timeout: 2000 });
      assert.equal(await focusOf(nav), 0, 'Escape closed the list and went nowhere');
    });

    await check('Save SVG writes the view as drawn: sectors, labels on their paths, the centre', async () => {
      await fresh();
      await clickNode(nav, await named('dir0'));
      const [download] = await Promise.all([nav.waitForEvent('download'), nav.click('#save-svg')]);
      assert.equal(download.suggestedFilename(), 'include_dir0.svg');
      const svg = readFileSync(await download.path(), 'utf8');
      const read = await nav.evaluate((text) => {
        const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
        if (doc.querySelector('parsererror')) return null;
        const ids = new Set([...doc.querySelectorAll('defs path')].map((p) => p.id));
        return {
          onPaths: [...doc.querySelectorAll('#labels text textPath')].map((t) => ({ text: t.textContent, to: (t.getAttribute('xlink:href') || t.getAttribute('href')).slice(1), known: ids.has((t.getAttribute('xlink:href') || t.getAttribute('href')).slice(1)) })),
          captions: [...doc.querySelectorAll('#captions text')].map((t) => t.textContent),
          sectors: doc.querySelectorAll('#sectors path').length,
        };
      }, svg);
      assert.ok(read, 'the saved SVG does not parse');
      assert.ok(read.onPaths.length >= 3 && read.onPaths.every((t) => t.known), 'labels on paths of their own');
      const drawn = (await hook(nav, 'labelText')).flatMap((l) => l.lines);
      assert.deepEqual(read.onPaths.map((t) => t.text), drawn);
      assert.ok(drawn.includes('level1'));
      assert.deepEqual(read.captions, ['dir0', await hook(nav, 'format', await named('dir0'))]);
      assert.equal(read.sectors, (await shownOf(nav)).length);
      await clickCentre(nav);
    });
    await nav.close();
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
