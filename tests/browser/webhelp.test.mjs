// The WebHelp viewer in a real browser (Debian's chromium driven by playwright-core),
// on a published site opened from disk, and over HTTP where pages can see each other.
//
// The site is TW_SITE_DIR when set (a real export); otherwise a small fixture site
// written here exactly as the exporter writes it. Checks that need the fixture's
// own topics run only on the fixture.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { createRequire } from 'node:module';
import { writeSite, topicId, viewerDir } from './site_fixture.mjs';

const require = createRequire(import.meta.url);
// The Node.js these tests need is the one playwright-core needs (package.json "engines").
const pkg = require('./package.json');
const nodeNeeded = +/\d+/.exec(pkg.engines.node)[0];
if (+process.versions.node.split('.')[0] < nodeNeeded) {
  throw new Error(`the browser tests need Node.js ${nodeNeeded} or newer (for playwright-core `
    + `${pkg.devDependencies['playwright-core']}); this is Node.js ${process.versions.node}`);
}
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  if (e.code !== 'MODULE_NOT_FOUND') throw e;
  throw new Error('playwright-core is missing: run "npm ci" in tests/browser (scripts/setup does)');
}

const CHROMIUM = process.env.TW_CHROMIUM || '/usr/bin/chromium';
const LAUNCH_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const WAIT = 15000;

const id = topicId;
const SETTINGS = { tocColor: '#8B0000', tocSize: 10, leftBg: '#FFF8E7' };
const XSS_TITLE = '<img src=x onerror="window.__pwned=1">';
const fixture = {
  title: 'Garden & Guide',
  settings: SETTINGS,
  topics: [
    { id: id(1), title: 'Getting Started', keywords: ['introduction'],
      html: `<p>Welcome to the garden guide. Read <a href="doc:${id(3)}">Watering plants</a> next.</p>`,
      children: [
        { id: id(2), title: 'Installation', html: '<p>Install the seeds in spring.</p>',
          children: [{ id: id(9), title: 'A & B', html: '<p>Compost &amp; mulch basics.</p>' }] },
        { id: id(10), title: 'Über Größe & Maße', html: '<p>Die Größe der Beete in Metern.</p>' },
      ] },
    { id: id(3), title: 'Watering plants', keywords: ['irrigation', 'hose'],
      html: '<p>Water tomatoes in the morning. Tomatoes need deep watering; a tomato plant drinks a lot. Tomato, tomato, tomato.</p>' },
    { id: id(4), title: 'Pruning', html: '<p>Cut back dead wood.</p>',
      children: [
        { id: id(5), title: 'Tomato pruning', html: '<p>Pinch the suckers between stem and branch.</p>' },
        { id: id(6), title: 'Настройка инструментов', html: '<p>Как настроить секатор.</p>' },
      ] },
    { id: id(7), title: XSS_TITLE, html: '<p>This title looks like markup but is text.</p>' },
    // a word common in titles ranks its title hits above a page that repeats it
    { id: id(11), title: 'Care calendar', html: '<p>Jobs month by month.</p>',
      children: ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
        'October', 'November', 'December'].map((m, k) => (
        { id: id(12 + k), title: `${m} care`, html: `<p>Jobs for ${m}.</p>` })) },
    { id: id(30), title: 'Mulching', html: '<p>Mulch: care, care and more care.</p>' },
    // sections for the reading aids, inline markup next to punctuation, words for typos
    { id: id(31), title: 'Reusable content', keywords: ['punch'],
      html: '<h1>Reusable content</h1><p>Keep a <b>snippet</b> once (<a href="doc:' + id(3) + '">Variables</a>) and publish '
        + '<code>help.chm</code>, with one variable for the product name.</p><h2>Snippets</h2><p>A snippet holds whole '
        + 'paragraphs.</p><h2>Variables</h2><p>A variable holds one word or name.</p>' },
  ],
  // searchable, but its parent was left out of the contents
  extra: [{ id: id(8), title: 'Orphan notes', html: '<p>Reachable only through search: zucchini.</p>' }],
};

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-browser-'));
const onFixture = !process.env.TW_SITE_DIR;
const siteDir = onFixture ? path.join(tmp, 'site') : path.resolve(process.env.TW_SITE_DIR);
if (onFixture) writeSite(siteDir, fixture);

// The contents as the site holds them, in reading order.
const toc = JSON.parse(fs.readFileSync(path.join(siteDir, 'toc.json'), 'utf8'));
const flat = [];
(function walk(nodes, parents) {
  for (const n of nodes) {
    flat.push({ ...n, parents });
    walk(n.children || [], [...parents, n]);
  }
})(toc.roots, []);
const label = (n) => n.title || n.id;

let context, server, httpBase;
before(async () => {
  assert.ok(fs.existsSync(CHROMIUM), `${CHROMIUM} is missing (Debian package chromium)`);
  context = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(tmp, 'profile-')), {
    executablePath: CHROMIUM, headless: true, args: LAUNCH_ARGS, viewport: { width: 1200, height: 800 },
  });
  server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(siteDir, path.normalize(rel));
    if (!file.startsWith(siteDir + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404); res.end(); return;
    }
    const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json' };
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  httpBase = `http://127.0.0.1:${server.address().port}/`;
});
after(async () => {
  await context?.close();
  server?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

const fileUrl = (dir = siteDir) => 'file://' + path.join(dir, 'index.html');

async function open(url = fileUrl(), { viewport, colorScheme } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  if (colorScheme) await page.emulateMedia({ colorScheme });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.twSearch !== 'loading', null, { timeout: WAIT });
  return page;
}
const topicFrame = (page) => page.frames().find((f) => f.parentFrame() === page.mainFrame());
async function waitForTopic(page, node) {
  await page.waitForFunction((h) => location.hash === h, '#' + node.id, { timeout: WAIT });
  const deadline = Date.now() + WAIT;
  while (!topicFrame(page)?.url().endsWith('/' + node.file)) {
    assert.ok(Date.now() < deadline, `the frame did not show ${node.file} (it shows ${topicFrame(page)?.url()})`);
    await page.waitForEvent('framenavigated', { timeout: WAIT }).catch(() => {});
  }
  await topicFrame(page).waitForLoadState();
  // the viewer's script in the page has heard from the viewer
  await topicFrame(page).waitForFunction(() => document.documentElement.getAttribute('data-tw-agent') === 'connected',
    null, { timeout: WAIT });
}
const currentInTree = (page) => page.$$eval('#tw-tree [aria-current="page"]', (els) => els.map((e) => e.textContent));
const crumbs = (page) => page.$$eval('#tw-crumbs li', (els) => els.map((e) => e.textContent));
// Opens every branch, and scrolls so that long lists make all their items.
async function expandAll(page) {
  await page.evaluate(async () => {
    const pane = document.getElementById('tw-tree-pane');
    for (let last = -1; ;) {
      document.querySelectorAll('#tw-tree .tw-branch:not(.tw-open) > .tw-row > .tw-twisty').forEach((t) => t.click());
      pane.scrollTop = pane.scrollHeight;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const count = document.querySelectorAll('#tw-tree .tw-link').length;
      if (count === last && !document.querySelector('#tw-tree .tw-branch:not(.tw-open)')) return;
      last = count;
    }
  });
}
async function search(page, words) {
  await page.fill('#tw-search-input', words);
  await page.waitForFunction(() => document.documentElement.dataset.twSearch === 'ready', null, { timeout: WAIT });
  // an answer for exactly these words, from the complete index
  await page.waitForFunction((w) => document.getElementById('tw-results').getAttribute('data-tw-query') === w
    && !/indexing/.test(document.getElementById('tw-search-status').textContent), words, { timeout: WAIT });
  return page.$$eval('#tw-results .tw-result', (els) => els.map((e) => ({
    title: e.querySelector('.tw-result-title').textContent,
    href: e.getAttribute('href'),
    marks: [...e.querySelectorAll('mark')].map((m) => m.textContent),
  })));
}

test('the contents tree lists every topic in order, titles as plain text', async () => {
  const page = await open();
  await expandAll(page);
  const shown = await page.$$eval('#tw-tree .tw-link', (els) => els.map((e) => e.textContent));
  assert.deepEqual(shown, flat.map(label));
  const levels = await page.$$eval('#tw-tree .tw-link', (els) => els.map((e) => e.closest('ul').closest('li') ? 1 : 0));
  assert.deepEqual(levels, flat.map((n) => (n.parents.length ? 1 : 0)));
  assert.equal(await page.locator('#tw-app img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  if (onFixture) assert.equal(await page.textContent('#tw-brand'), 'Garden & Guide');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('only expanded branches have items; collapsing and expanding keeps them', async () => {
  const page = await open();
  await waitForTopic(page, flat[0]);
  // items exist for the roots and the children of the first topic (shown, so opened), not deeper
  const built = await page.$$eval('#tw-tree .tw-link', (els) => els.map((a) => {
    const parent = a.closest('ul[role="group"]')?.closest('li')?.querySelector('.tw-link');
    return parent ? parent.getAttribute('aria-expanded') : 'root';
  }));
  assert.ok(built.length > 0 && built.length <= toc.roots.length + (toc.roots[0].children || []).length);
  assert.ok(built.every((state) => state !== 'false'), 'items inside a closed branch');
  const branch = flat.find((n) => n.children?.length);
  if (branch) {
    const link = page.locator(`#tw-tree .tw-link[href="#${branch.id}"]`);
    const before = await link.getAttribute('aria-expanded');
    const flip = String(before !== 'true');
    await link.locator('xpath=../span').click();
    assert.equal(await link.getAttribute('aria-expanded'), flip);
    await link.locator('xpath=../span').click();
    assert.equal(await link.getAttribute('aria-expanded'), before);
    assert.ok(await page.locator(`#tw-tree .tw-link[href="#${branch.children[0].id}"]`).isVisible() === (before === 'true'));
  }
  await page.close();
});

test('clicking a contents entry shows its page, marks it and updates the hash, breadcrumbs and pager', async () => {
  const page = await open();
  const target = flat.find((n) => n.parents.length >= 1 && n.parents[0].id !== flat[0].id) || flat[Math.min(5, flat.length - 1)];
  for (const p of target.parents) {
    const link = page.locator(`#tw-tree .tw-link[href="#${p.id}"]`);
    if ((await link.getAttribute('aria-expanded')) !== 'true') await link.locator('xpath=../span').click();
  }
  await page.click(`#tw-tree .tw-link[href="#${target.id}"]`);
  await waitForTopic(page, target);
  assert.deepEqual(await currentInTree(page), [label(target)]);
  assert.deepEqual(await crumbs(page), [...target.parents.map(label), label(target)]);
  const k = flat.indexOf(target);
  assert.equal(await page.getAttribute('#tw-prev', 'href'), '#' + flat[k - 1].id);
  if (k + 1 < flat.length) assert.equal(await page.getAttribute('#tw-next', 'href'), '#' + flat[k + 1].id);
  else assert.equal(await page.getAttribute('#tw-next', 'aria-disabled'), 'true');
  if (onFixture) assert.match(await topicFrame(page).textContent('.tw-page-body'), /Pinch the suckers/);
  await page.close();
});

test('search finds topics as you type, title hits first, matched words marked', async () => {
  const page = await open();
  if (onFixture) {
    const cases = [
      // words, titles expected in this order at the top, titles that must not appear
      ['tomato', ['Tomato pruning', 'Watering plants'], []],
      ['tomato pinch', ['Tomato pruning'], ['Watering plants']],
      ['irrigation', ['Watering plants'], []],
      ['grosse', ['Über Größe & Maße'], []],          // accents ignored
      ['настр', ['Настройка инструментов'], []],      // beginning of a word
      ['compost mulch', ['A & B'], []],
      ['zucchini', ['Orphan notes'], []],             // not in the contents, still found
      ['markup', [XSS_TITLE], []],
    ];
    const care = await search(page, 'care');
    assert.deepEqual(care.map((r) => r.title).slice(-1), ['Mulching']);
    assert.equal(care.length, 14);
    for (const [words, first, absent] of cases) {
      const results = await search(page, words);
      assert.deepEqual(results.slice(0, first.length).map((r) => r.title), first, `results for "${words}"`);
      for (const t of absent) assert.ok(!results.some((r) => r.title === t), `"${t}" for "${words}"`);
    }
    const tomato = await search(page, 'tomato');
    assert.deepEqual(tomato[0].marks, ['Tomato']);
    assert.ok(tomato[1].marks.length >= 3 && tomato[1].marks.every((m) => /^tomato/i.test(m)), JSON.stringify(tomato[1].marks));
    assert.deepEqual(await search(page, 'qwertyzzz'), []);
    assert.match(await page.textContent('#tw-search-status'), /No topics/);
  } else {
    // a real site: every probed topic's own full title brings a topic of that title first
    const probes = [flat[0], flat[Math.floor(flat.length / 2)], flat[flat.length - 1]].filter((n) => /\p{L}/u.test(n.title));
    for (const n of probes) {
      const results = await search(page, n.title);
      assert.equal(results[0]?.title, n.title, `first result for "${n.title}"`);
    }
  }
  assert.equal(await page.locator('#tw-results img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});

test('where workers cannot run, the page builds the index itself', { skip: !onFixture }, async () => {
  const page = await context.newPage();
  await page.addInitScript(() => { window.Worker = undefined; });
  await page.goto(fileUrl());
  const results = await search(page, 'tomato');
  assert.deepEqual(results.map((r) => r.title), ['Tomato pruning', 'Watering plants']);
  await page.close();
});

test('a topic named in the hash is shown, also after a reload', async () => {
  const deep = flat.reduce((a, n) => (n.parents.length > a.parents.length ? n : a), flat[0]);
  const page = await open(fileUrl() + '#' + deep.id);
  await waitForTopic(page, deep);
  assert.deepEqual(await currentInTree(page), [label(deep)]);
  const inView = () => page.evaluate(() => {
    const r = document.querySelector('#tw-tree .tw-current > .tw-row').getBoundingClientRect();
    const p = document.getElementById('tw-tree-pane').getBoundingClientRect();
    return r.top >= p.top && r.bottom <= p.bottom;
  });
  assert.ok(await inView(), 'the current topic is scrolled into view');
  await page.reload();
  await waitForTopic(page, deep);
  assert.deepEqual(await currentInTree(page), [label(deep)]);
  assert.deepEqual(await crumbs(page), [...deep.parents.map(label), label(deep)]);
  assert.ok(await inView(), 'the current topic is scrolled into view after a reload');

  // an unknown topic falls back to the first one, and says so
  await page.goto(fileUrl() + '#0123456789ABCDEF0123456789ABCDEF');
  await waitForTopic(page, flat[0]);
  assert.match(await page.textContent('#tw-message'), /not found/);
  if (onFixture) {
    // a topic that only the search index knows (its parent is not in the contents)
    const orphan = { id: id(8), file: `topics/${id(8)}.html` };
    await page.goto(fileUrl() + '#' + orphan.id);
    await waitForTopic(page, orphan);
    assert.deepEqual(await crumbs(page), ['Orphan notes']);
    assert.deepEqual(await currentInTree(page), []);
  }
  await page.close();
});

test('keyboard: / and s search, arrows and Enter open a result, Esc returns, n and p step', async () => {
  const page = await open();
  await waitForTopic(page, flat[0]);
  await page.locator('body').press('/');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tw-search-input');
  const words = onFixture ? 'tomato' : flat[1].title;
  await page.keyboard.type(words);
  const results = await search(page, words);
  assert.ok(results.length >= (onFixture ? 2 : 1));
  const pick = results.length > 1 ? 1 : 0;
  for (let i = 0; i <= pick; i++) await page.keyboard.press('ArrowDown');
  assert.equal(await page.getAttribute('#tw-search-input', 'aria-activedescendant'), 'tw-r-' + pick);
  await page.keyboard.press('Enter');
  const picked = flat.find((n) => '#' + n.id === results[pick].href) || { id: results[pick].href.slice(1), file: `topics/${results[pick].href.slice(1)}.html` };
  await waitForTopic(page, picked);
  await page.keyboard.press('Escape');
  assert.equal(await page.inputValue('#tw-search-input'), '');
  assert.ok(await page.isVisible('#tw-tree-pane'));
  assert.ok(await page.isHidden('#tw-results-pane'));

  await page.keyboard.press('Escape'); // leaves the search box
  await page.goto(fileUrl() + '#' + flat[0].id);
  await waitForTopic(page, flat[0]);
  await page.locator('body').press('n');
  await waitForTopic(page, flat[1]);
  if (flat.length > 2) {
    await page.locator('body').press('n');
    await waitForTopic(page, flat[2]);
  }
  await page.locator('body').press('p');
  await waitForTopic(page, flat[1]);
  await page.locator('body').press('s');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tw-search-input');
  await page.keyboard.type('np');  // letters typed into the box are not shortcuts
  assert.equal(await page.evaluate(() => location.hash), '#' + flat[1].id);

  // arrows inside the tree move between visible entries (the tree is back once the box is empty)
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('tw-tree-pane').hidden, null, { timeout: WAIT });
  await page.focus(`#tw-tree .tw-link[href="#${flat[1].id}"]`);
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction((h) => document.activeElement?.getAttribute('href') === h, '#' + flat[0].id, { timeout: WAIT });
  await page.close();
});

test('titles and snippets are shown as text, never run as markup', { skip: !onFixture }, async () => {
  const page = await open(fileUrl() + '#' + id(7));
  await waitForTopic(page, { id: id(7), file: `topics/${id(7)}.html` });
  assert.deepEqual(await currentInTree(page), [XSS_TITLE]);
  assert.deepEqual(await crumbs(page), [XSS_TITLE]);
  assert.ok((await page.title()).startsWith(XSS_TITLE));
  await search(page, 'img');
  assert.equal(await page.locator('#tw-app img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});

// From disk chromium keeps every file apart; the viewer's script in each page is the channel.
for (const mode of ['disk', 'http']) {
  test(`${mode}: a link inside a page moves the viewer with it, Back returns, keys and marks reach the page`, { skip: !onFixture }, async () => {
    const base = mode === 'disk' ? fileUrl() : httpBase + 'index.html';
    const from = flat[0], to = flat.find((n) => n.id === id(3));
    const page = await open(base + '#' + from.id);
    await waitForTopic(page, from);
    await topicFrame(page).click(`a[href="${to.id}.html"]`);
    await waitForTopic(page, to);
    assert.deepEqual(await currentInTree(page), ['Watering plants']);
    assert.deepEqual(await crumbs(page), ['Watering plants']);
    assert.match(await page.title(), /^Watering plants/);
    const k = flat.indexOf(to);
    assert.equal(await page.getAttribute('#tw-next', 'href'), '#' + flat[k + 1].id);
    await page.goBack();
    await waitForTopic(page, from);
    assert.deepEqual(await currentInTree(page), [label(from)]);

    // shortcut keys typed with the focus in the page
    await topicFrame(page).click('.tw-page-header');
    await page.keyboard.press('n');
    await waitForTopic(page, flat[1]);
    await topicFrame(page).click('.tw-page-header');
    await page.keyboard.press('p');
    await waitForTopic(page, from);
    await topicFrame(page).click('.tw-page-header');
    await page.keyboard.press('/');
    await page.waitForFunction(() => document.activeElement?.id === 'tw-search-input', null, { timeout: WAIT });

    // a result opened from search marks the words in the page
    await search(page, 'suckers');
    await page.keyboard.press('Enter');
    await waitForTopic(page, flat.find((n) => n.id === id(5)));
    await topicFrame(page).waitForSelector('mark', { timeout: WAIT });
    assert.deepEqual(await topicFrame(page).$$eval('mark', (ms) => ms.map((m) => m.textContent)), ['suckers']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('in the dark the topic page darkens too; the toggle shows the theme; a page alone stays as written', { skip: !onFixture }, async () => {
  const frameLook = (page) => topicFrame(page).evaluate(() => {
    const b = getComputedStyle(document.body), a = document.querySelector('.tw-page-body a');
    return { bg: b.backgroundColor, fg: b.color, link: a && getComputedStyle(a).color };
  });
  const icon = (page) => page.evaluate(() => [...document.querySelectorAll('#tw-theme svg')]
    .filter((s) => getComputedStyle(s).display !== 'none').map((s) => s.getAttribute('class')));
  const page = await open(fileUrl() + '#' + flat[0].id, { colorScheme: 'dark' });
  await waitForTopic(page, flat[0]);
  const dark = await frameLook(page);
  assert.equal(dark.bg, 'rgb(13, 17, 23)');
  assert.equal(dark.fg, 'rgb(230, 237, 243)');
  assert.equal(dark.link, 'rgb(68, 147, 248)');
  assert.deepEqual(await icon(page), ['tw-icon-dark']);
  // the header keeps its light background and gets dark text on it
  assert.equal(await topicFrame(page).$eval('.tw-page-header', (h) => getComputedStyle(h).color), 'rgb(31, 35, 40)');
  await page.click('#tw-theme');
  await topicFrame(page).waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light', null, { timeout: WAIT });
  // light: the author's own page background and link colour again
  assert.deepEqual(await frameLook(page), { bg: 'rgb(255, 248, 231)', fg: 'rgb(0, 0, 0)', link: 'rgb(0, 0, 255)' });
  assert.deepEqual(await icon(page), ['tw-icon-light']);
  // the next page starts in the chosen theme
  await page.keyboard.press('n');
  await waitForTopic(page, flat[1]);
  assert.equal((await frameLook(page)).bg, 'rgb(255, 248, 231)');
  await page.click('#tw-theme');
  await topicFrame(page).waitForFunction(() => getComputedStyle(document.body).backgroundColor === 'rgb(13, 17, 23)', null, { timeout: WAIT });
  await page.close();

  // opened alone: its title, no viewer styles, nothing added
  const alone = await context.newPage();
  await alone.emulateMedia({ colorScheme: 'dark' });
  const errors = [];
  alone.on('pageerror', (e) => errors.push(e.message));
  await alone.goto('file://' + path.join(siteDir, 'topics', id(31) + '.html'));
  assert.equal(await alone.title(), 'Reusable content');
  assert.equal(await alone.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 248, 231)');
  assert.equal(await alone.locator('.tw-anchor, .tw-onpage, link[data-tw]').count(), 0);
  assert.equal(await alone.evaluate(() => document.documentElement.className), '');
  assert.deepEqual(errors, []);
  await alone.close();
});

test('reading aids: a measure, the title above the sections, section anchors and "On this page"', { skip: !onFixture }, async () => {
  const topic = { id: id(31), file: `topics/${id(31)}.html` };
  const page = await open(fileUrl() + '#' + topic.id, { viewport: { width: 1400, height: 900 } });
  await waitForTopic(page, topic);
  const f = topicFrame(page);
  const look = await f.evaluate(() => {
    const px = (e) => parseFloat(getComputedStyle(e).fontSize);
    const body = document.querySelector('.tw-page-body'), ch = document.createElement('span');
    ch.textContent = '0'.repeat(100); ch.style.cssText = 'position:absolute;white-space:nowrap';
    body.appendChild(ch);
    const chars = (body.clientWidth - 48) / (ch.getBoundingClientRect().width / 100);
    ch.remove();
    const [title, section] = [document.querySelector('h1'), document.querySelector('h2')];
    return { chars, title: px(title), section: px(section), sectionTop: parseFloat(getComputedStyle(section).marginTop) };
  });
  assert.ok(look.chars > 60 && look.chars < 90, `measure of ${look.chars} characters`);
  assert.ok(look.title > look.section * 1.2, JSON.stringify(look));
  assert.ok(look.sectionTop > 10, JSON.stringify(look));
  assert.ok(await f.isVisible('.tw-onpage'));
  assert.deepEqual(await f.$$eval('.tw-onpage a', (as) => as.map((a) => a.textContent)), ['Snippets', 'Variables']);
  // each heading's anchor is the viewer's address of that section, and it opens there
  const href = await f.getAttribute('#variables > .tw-anchor', 'href');
  assert.equal(href, fileUrl() + '#' + topic.id + '/variables');
  await page.goto(fileUrl() + '#' + flat[0].id);
  await waitForTopic(page, flat[0]);
  await page.setViewportSize({ width: 1400, height: 330 });
  await page.goto(href);
  for (const deadline = Date.now() + WAIT; !topicFrame(page)?.url().endsWith(topic.file + '#variables');) {
    assert.ok(Date.now() < deadline, `the frame shows ${topicFrame(page)?.url()}`);
    await page.waitForTimeout(50);
  }
  assert.equal(await page.evaluate(() => location.hash), '#' + topic.id + '/variables');
  assert.deepEqual(await currentInTree(page), ['Reusable content']);
  await topicFrame(page).waitForFunction(() => {
    const r = document.getElementById('variables').getBoundingClientRect();
    return scrollY > 0 && r.top >= 0 && r.bottom <= innerHeight;
  }, null, { timeout: WAIT });
  // narrow screens have no room for the list
  await page.setViewportSize({ width: 900, height: 800 });
  await topicFrame(page).waitForFunction(() => getComputedStyle(document.querySelector('.tw-onpage')).display === 'none', null, { timeout: WAIT });
  await page.close();
});

test('search forgives typos below exact and prefix hits; snippets keep punctuation tight', { skip: !onFixture }, async () => {
  const page = await open();
  const cases = [
    // words, titles expected first, in order, and a word marked in the first
    ['snipet', ['Reusable content'], 'snippet'],
    ['varaible', ['Reusable content'], 'variable'],
    ['tomatos', ['Tomato pruning', 'Watering plants'], 'Tomato'],
    // "pinch" is in a page; "punch" (a typo away) is the other topic's keyword
    ['pinch', ['Tomato pruning', 'Reusable content'], null],
  ];
  for (const [words, first, marked] of cases) {
    const results = await search(page, words);
    assert.deepEqual(results.slice(0, first.length).map((r) => r.title), first, `results for "${words}"`);
    if (marked) assert.ok(results[0].marks.some((m) => m.toLowerCase() === marked.toLowerCase()), JSON.stringify(results[0].marks));
  }
  assert.deepEqual(await search(page, 'cat'), []); // short words need to be exact
  await search(page, 'publish');
  const snippet = await page.textContent('#tw-results .tw-result-snippet');
  assert.match(snippet, /once \(Variables\) and publish help\.chm, with/);
  await page.close();
});

test('with scripts off, index.html lists every topic of the contents', async () => {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setScriptExecutionDisabled', { value: true });
  await page.goto(fileUrl());
  const links = await page.$$eval('.tw-noscript a', (as) => as.map((a) => [a.textContent, a.getAttribute('href')]));
  assert.deepEqual(links, flat.map((n) => [label(n), n.file]));
  assert.ok(await page.isVisible('.tw-noscript'));
  assert.ok(!(await page.isVisible('#tw-app')));
  // nested as the contents are
  const depth = await page.$$eval('.tw-noscript a', (as) => as.map((a) => {
    let d = 0;
    for (let e = a.parentElement; e && !e.classList.contains('tw-noscript'); e = e.parentElement) if (e.nodeName === 'UL') d++;
    return d - 1;
  }));
  assert.deepEqual(depth, flat.map((n) => n.parents.length));
  await page.close();
});

test('on a phone the contents are a drawer that closes when a topic is chosen', async () => {
  const page = await open(fileUrl(), { viewport: { width: 390, height: 844 } });
  await waitForTopic(page, flat[0]);
  assert.ok(!(await page.isVisible('#tw-sidebar')));
  assert.equal(await page.getAttribute('#tw-menu', 'aria-expanded'), 'false');
  await page.click('#tw-menu');
  await page.waitForFunction(() => document.getElementById('tw-sidebar').getBoundingClientRect().left >= 0, null, { timeout: WAIT });
  assert.equal(await page.getAttribute('#tw-menu', 'aria-expanded'), 'true');
  const second = flat[1];
  if (second.parents.length) {
    const link = page.locator(`#tw-tree .tw-link[href="#${second.parents[0].id}"]`);
    if ((await link.getAttribute('aria-expanded')) !== 'true') await link.locator('xpath=../span').click();
  }
  await page.click(`#tw-tree .tw-link[href="#${second.id}"]`);
  await waitForTopic(page, second);
  await page.waitForFunction(() => !document.getElementById('tw-app').classList.contains('tw-side-open'), null, { timeout: WAIT });
  assert.equal(await page.getAttribute('#tw-menu', 'aria-expanded'), 'false');
  const frameBox = await page.locator('#tw-frame').boundingBox();
  assert.ok(frameBox.x === 0 && frameBox.width === 390, JSON.stringify(frameBox));
  await page.close();
});

test('dark mode follows the system and can be switched, and the choice is kept', async () => {
  const bg = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const page = await open(fileUrl(), { colorScheme: 'dark' });
  assert.equal(await bg(page), 'rgb(13, 17, 23)');
  await page.click('#tw-theme');
  assert.equal(await bg(page), 'rgb(255, 255, 255)');
  await page.reload();
  assert.equal(await bg(page), 'rgb(255, 255, 255)');
  await page.click('#tw-theme'); // back to the system's choice
  assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), null);
  assert.equal(await bg(page), 'rgb(13, 17, 23)');
  await page.emulateMedia({ colorScheme: 'light' });
  assert.equal(await bg(page), 'rgb(255, 255, 255)');
  await page.close();
});

test('the project colours and tree size fill the placeholders; unfilled ones fall back', { skip: !onFixture }, async () => {
  const look = (page) => page.evaluate(() => {
    const side = getComputedStyle(document.getElementById('tw-sidebar'));
    return [side.backgroundColor, side.color, getComputedStyle(document.getElementById('tw-tree')).fontSize];
  });
  let page = await open(fileUrl(), { colorScheme: 'light' });
  assert.deepEqual(await look(page), ['rgb(255, 248, 231)', 'rgb(139, 0, 0)', '13.3333px']);
  await page.close();

  // the template as shipped, placeholders left in
  const raw = path.join(tmp, 'raw');
  fs.cpSync(siteDir, raw, { recursive: true });
  fs.copyFileSync(path.join(viewerDir, 'app.css'), path.join(raw, 'app.css'));
  page = await open(fileUrl(raw), { colorScheme: 'light' });
  assert.deepEqual(await look(page), ['rgb(246, 248, 250)', 'rgb(31, 35, 40)', '14px']);
  await page.close();
});

test('without the search index the contents still work and search says why it cannot', { skip: !onFixture }, async () => {
  const bare = path.join(tmp, 'bare');
  fs.cpSync(siteDir, bare, { recursive: true });
  fs.rmSync(path.join(bare, 'search.js'));
  const page = await open(fileUrl(bare));
  await waitForTopic(page, flat[0]);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.twSearch), 'unavailable');
  await page.fill('#tw-search-input', 'tomato');
  await page.waitForFunction(() => /not available/.test(document.getElementById('tw-search-status').textContent), null, { timeout: WAIT });
  // Clearing the box brings the contents back; they work without the index.
  await page.fill('#tw-search-input', '');
  await page.click(`#tw-tree .tw-link[href="#${flat[4].id}"]`);
  await waitForTopic(page, flat[4]);
  await page.close();
});
