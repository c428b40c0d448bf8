#!/usr/bin/env node
// Times the WebHelp viewer on a large site in headless Chromium, opened from disk.
//
//   node bench/viewer_perf.mjs [--topics N] [--flat] [--site DIR] [--runs R] [--keep]
//
// Without --site it writes a synthetic site of N topics (default 10000) with the
// viewer from AppFiles/webhelp into a temporary folder. Needs `npm ci` in
// tests/browser (playwright-core) and /usr/bin/chromium. --flat puts every topic at
// the top of the contents (the longest list the tree has to show at once).
//
// Figures per run (milliseconds from the start of navigation):
//   contents   the tree is built and the first topic requested
//   topic      the first topic page has loaded in the frame
//   index      the search index is complete (every page text searchable)
//   search     typing a word until its results are on screen (includes the
//              120 ms pause the viewer waits for more typing)
//   longest    the longest main-thread task after the first topic (a stall)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const browserDir = path.join(here, '..', 'tests', 'browser');
const require = createRequire(path.join(browserDir, 'package.json'));
const { chromium } = require('playwright-core');
const { writeSite, largeSite } = await import(path.join(browserDir, 'site_fixture.mjs'));

const args = process.argv.slice(2);
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const topics = +opt('--topics', 10000);
const runs = +opt('--runs', 3);
const keep = args.includes('--keep');
const flatTree = args.includes('--flat');
let siteDir = opt('--site', null);
if (siteDir) siteDir = path.resolve(siteDir);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-viewer-perf-'));

if (!siteDir) {
  siteDir = path.join(tmp, 'site');
  const t0 = Date.now();
  writeSite(siteDir, largeSite(topics, 1, { flat: flatTree }));
  console.log(`generated ${topics} topics in ${siteDir} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
}
const size = (f) => { try { return (fs.statSync(path.join(siteDir, f)).size / 1e6).toFixed(1) + ' MB'; } catch { return 'missing'; } };
console.log(`toc.js ${size('toc.js')}, search.js ${size('search.js')}`);

// A word to search: the last word of a title in the middle of the contents.
const toc = JSON.parse(fs.readFileSync(path.join(siteDir, 'toc.json'), 'utf8'));
const flat = [];
const walk = (ns) => ns.forEach((n) => { flat.push(n); walk(n.children || []); });
walk(toc.roots);
const probe = flat[Math.floor(flat.length / 2)];
const word = (probe.title.match(/[\p{L}\p{N}]+/gu) || ['a']).filter((w) => !/^\d+$/.test(w)).pop() || 'a';

const launchArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const rows = [];
for (let r = 1; r <= runs; r++) {
  const userData = fs.mkdtempSync(path.join(tmp, 'profile-'));
  const ctx = await chromium.launchPersistentContext(userData, {
    executablePath: '/usr/bin/chromium', headless: true, args: launchArgs, viewport: { width: 1280, height: 800 },
  });
  try {
    const page = ctx.pages()[0] || await ctx.newPage();
    await page.addInitScript(() => {
      window.__twLong = [];
      try {
        new PerformanceObserver((l) => l.getEntries().forEach((e) => window.__twLong.push([e.startTime, e.duration])))
          .observe({ type: 'longtask', buffered: true });
      } catch (e) { /* no long-task timing */ }
    });
    await page.goto('file://' + path.join(siteDir, 'index.html'));
    await page.waitForFunction(() => performance.getEntriesByName('tw-topic').length > 0, null, { timeout: 30000 });
    await page.waitForFunction(() => document.documentElement.dataset.twSearch === 'ready', null, { timeout: 60000 });
    const search = await page.evaluate((w) => new Promise((resolve) => {
      const input = document.getElementById('tw-search-input');
      const list = document.getElementById('tw-results');
      const t0 = performance.now();
      input.value = w;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      const check = () => {
        if (list.children.length) resolve({ ms: performance.now() - t0, status: document.getElementById('tw-search-status').textContent });
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }), word);
    const m = await page.evaluate(() => {
      const at = (n) => { const e = performance.getEntriesByName(n)[0]; return e ? e.startTime : NaN; };
      const topic = at('tw-topic');
      const longest = window.__twLong.filter((x) => x[0] >= topic).reduce((a, x) => Math.max(a, x[1]), 0);
      return { contents: at('tw-contents'), topic, loaded: at('tw-search-loaded'), started: at('tw-search-started'), index: at('tw-search-ready'), longest, nodes: document.querySelectorAll('#tw-tree li').length };
    });
    rows.push({ ...m, search: search.ms });
    console.log(`run ${r}: contents ${m.contents.toFixed(0)} ms, topic ${m.topic.toFixed(0)} ms, index ${m.index.toFixed(0)} ms (search.js run by ${m.loaded.toFixed(0)}, worker started by ${m.started.toFixed(0)}), `
      + `search "${word}" ${search.ms.toFixed(0)} ms (${search.status}), longest task after the topic ${m.longest.toFixed(0)} ms, `
      + `tree items in the page ${m.nodes}`);
  } finally {
    await ctx.close();
  }
}
const median = (k) => { const v = rows.map((x) => x[k]).sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; };
console.log(`median of ${runs}: contents ${median('contents').toFixed(0)} ms, topic ${median('topic').toFixed(0)} ms, `
  + `index ${median('index').toFixed(0)} ms, search ${median('search').toFixed(0)} ms, longest task ${median('longest').toFixed(0)} ms`);
if (!keep) fs.rmSync(tmp, { recursive: true, force: true });
else console.log(`kept ${tmp}`);
