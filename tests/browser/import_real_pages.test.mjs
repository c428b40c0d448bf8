// Real HTML pages that no one here wrote (Debian's package documentation under
// /usr/share/doc) brought in with `tomewise-cli import`, published as WebHelp and opened in
// chromium: every image of the imported topics loads and the pages' text is there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const CLI = path.join(process.env.TW_BIN_DIR || path.join(repo, 'build', 'bin'), 'tomewise-cli');
const CHROMIUM = process.env.TW_CHROMIUM || '/usr/bin/chromium';
const LAUNCH_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Pages with images and style sheets inside their own folders (scripts/setup installs the
// packages: valgrind, libxslt1-dev; python3 and nodejs are there for other reasons).
const CANDIDATES = [
  '/usr/share/doc/valgrind/html/QuickStart.html',
  '/usr/share/doc/valgrind/html/FAQ.html',
  '/usr/share/doc/valgrind/html/manual-intro.html',
  '/usr/share/doc/libxslt1-dev/gtk-doc/html/libxslt/index.html',
  '/usr/share/doc/libxslt1-dev/gtk-doc/html/libxslt/general.html',
  '/usr/share/doc/libxslt1-dev/gtk-doc/html/libexslt/index.html',
  '/usr/share/doc/python3/python-policy.html',
];
const pages = CANDIDATES.filter((p) => fs.existsSync(p));

let dir;
let browser;
const imported = []; // { page, id }

before(() => {
  assert.ok(pages.length >= 5, `need five real pages, found ${pages.length}: run scripts/setup`);
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-import-real-'));
  fs.cpSync(path.join(repo, 'examples', 'Garden Guide'), path.join(dir, 'Real'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'Real.twp'), '{"version":"1.0","title":"Real","root":""}');
  for (const page of pages) {
    const out = execFileSync(CLI, ['import', path.join(dir, 'Real.twp'), page], { encoding: 'utf8' });
    const m = /as topic ([0-9A-F]{32})/.exec(out);
    assert.ok(m, out);
    imported.push({ page, id: m[1] });
  }
  execFileSync(CLI, ['publish', '--webhelp', '--output', path.join(dir, 'site'), path.join(dir, 'Real.twp')]);
});

after(async () => {
  if (browser) await browser.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// The first words of a page's visible text, to find them again in the published topic.
function sampleText(page) {
  const html = fs.readFileSync(page, 'latin1');
  const body = html.replace(/^[\s\S]*?<body[^>]*>/i, '')
    .replace(/<(script|style|title)[^>]*>[\s\S]*?<\/\1>/gi, ' ')
    .replace(/<[^>]+>/g, ' ').replace(/&[a-z#0-9]+;/gi, ' ').replace(/\s+/g, ' ').trim();
  const words = body.split(' ').filter((w) => /^[A-Za-z]{4,}$/.test(w));
  return words.slice(0, 6);
}

test('imported real pages show every image and their text', async () => {
  browser = await chromium.launch({ executablePath: CHROMIUM, args: LAUNCH_ARGS });
  const context = await browser.newContext();
  for (const { page, id } of imported) {
    const tab = await context.newPage();
    const file = path.join(dir, 'site', 'topics', `${id}.html`);
    assert.ok(fs.existsSync(file), file);
    await tab.goto('file://' + file, { waitUntil: 'load' });
    const images = await tab.$$eval('img', (imgs) => imgs.map((i) => ({
      src: i.getAttribute('src'), ok: i.complete && i.naturalWidth > 0 })));
    const broken = images.filter((i) => !i.ok);
    assert.deepEqual(broken, [], `${page}: broken images`);
    const text = await tab.$eval('body', (b) => b.textContent.replace(/\s+/g, ' '));
    for (const word of sampleText(page)) assert.ok(text.includes(word), `${page}: "${word}" missing`);
    await tab.close();
  }
  // At least some of the pages really had images to show.
  const total = imported.reduce((n, { id }) => n + (fs.readFileSync(
    path.join(dir, 'site', 'topics', `${id}.html`), 'utf8').match(/<img\b/gi) || []).length, 0);
  assert.ok(total >= 5, `only ${total} images in the imported topics`);
});
