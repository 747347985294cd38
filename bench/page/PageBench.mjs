// Frame times of the interactive page on a big tree, from performance.now()
// in the page: how long it takes to open, how long a hover takes to answer
// (the handler and the frame that shows it), and the frames of zooming in
// and out.
//
//   node PageBench.mjs PAGE.html [HOVERS] [ZOOMS]
//
// Prints medians, 95th percentiles and worst cases, in milliseconds.
// The browser is CHROMIUM_PATH, or chromium on PATH.

import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [pagePath, hoverArg, zoomArg] = process.argv.slice(2);
if (!pagePath) {
  console.error('usage: node PageBench.mjs PAGE.html [HOVERS] [ZOOMS]');
  process.exit(2);
}
const hovers = Number(hoverArg || 400);
const zooms = Number(zoomArg || 6);

function findChromium() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim();
}
const args = ['--headless', '--no-first-run', '--disable-background-networking', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: findChromium(), args, headless: true });

function summary(name, values) {
  const v = values.slice().sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  console.log(`${name.padEnd(32)} n=${String(v.length).padStart(5)}  min ${v[0].toFixed(2).padStart(7)}  ` +
              `median ${at(0.5).toFixed(2).padStart(7)}  p95 ${at(0.95).toFixed(2).padStart(7)}  ` +
              `max ${v[v.length - 1].toFixed(2).padStart(7)}`);
}

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  const url = pathToFileURL(pagePath).href;
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const started = Date.now();
  await page.goto(url, { waitUntil: 'load', timeout: 120000 });
  await page.waitForFunction(() => window.halvanePage && window.halvanePage.readyAt() >= 0, null, { timeout: 120000 });
  const opened = await page.evaluate(() => ({
    ready: window.halvanePage.readyAt(), count: window.halvanePage.count, shown: window.halvanePage.shown().length,
  }));
  console.log(`page of ${opened.count} nodes: first picture at ${opened.ready.toFixed(0)} ms after navigation start ` +
              `(${Date.now() - started} ms wall clock), ${opened.shown} sectors drawn`);

  // Hover: pointer moves to random points of the chart; the handler's time,
  // and the time until the frame after it has been painted.
  const hover = await page.evaluate(async (count) => {
    const chart = document.getElementById('chart');
    const rect = chart.getBoundingClientRect();
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
    let seed = 12345;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const handler = [], toFrame = [];
    let hits = 0;
    await frame();
    for (let i = 0; i < count; i++) {
      const x = rect.left + rect.width * (0.1 + 0.8 * random()), y = rect.top + rect.height * (0.1 + 0.8 * random());
      const t0 = performance.now();
      chart.dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y, bubbles: true, pointerId: 1 }));
      const t1 = performance.now();
      const painted = await frame();
      handler.push(t1 - t0);
      toFrame.push(painted - t0);
      if (window.halvanePage.hovered() >= 0) hits++;
    }
    return { handler, toFrame, hits };
  }, hovers);
  summary('hover handler (ms)', hover.handler);
  summary('hover to next frame (ms)', hover.toFrame);
  console.log(`  ${hover.hits} of ${hovers} hovers were over a sector`);

  // Zooms: into the root's heaviest child, into its heaviest child, then up
  // twice; frame intervals over each animation.
  const intervals = [], rates = [], layouts = [];
  for (let z = 0; z < zooms; z++) {
    const target = await page.evaluate((step) => {
      const p = window.halvanePage, f = p.focus();
      if (step % 4 >= 2) return p.parent(f) >= 0 ? p.parent(f) : p.root;
      const kids = p.children(f).filter((c) => p.pointIn(c));
      return kids.sort((a, b) => p.weight(b) - p.weight(a))[0];
    }, z);
    const at = await page.evaluate((n) => window.halvanePage.pointIn(n) || window.halvanePage.centre(), target);
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction(() => !window.halvanePage.busy(), null, { timeout: 30000 });
    const frames = await page.evaluate(() => window.halvanePage.frameTimes());
    if (frames.length < 2) continue;
    // From the click's own time, as the page's event gives it, to the end of
    // painting the zoom's first frame: both on the page's clock.
    const timing = await page.evaluate(() => window.halvanePage.zoomTiming());
    layouts.push(timing.firstPainted - timing.clickedAt);
    for (let i = 1; i < frames.length; i++) intervals.push(frames[i] - frames[i - 1]);
    rates.push((frames.length - 1) / ((frames[frames.length - 1] - frames[0]) / 1000));
  }
  summary('zoom: click to first frame (ms)', layouts);
  summary('zoom frame interval (ms)', intervals);
  summary('zoom frames per second', rates);
  console.log(`  per zoom, in order: ${rates.map((r) => r.toFixed(1)).join(', ')}`);
  if (errors.length) console.log('page errors:', errors);
} finally {
  await browser.close();
}
