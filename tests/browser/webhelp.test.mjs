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
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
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

  // arrows inside the tree move between visible entries
  await page.focus(`#tw-tree .tw-link[href="#${flat[1].id}"]`);
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('href')), '#' + flat[0].id);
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

test('a link inside a page opens the other topic; the contents follow where the browser allows', { skip: !onFixture }, async () => {
  const from = flat[0], to = flat.find((n) => n.id === id(3));
  // From disk, chromium keeps every file apart: the page moves, the viewer stops claiming a topic.
  let page = await open(fileUrl() + '#' + from.id);
  await waitForTopic(page, from);
  await topicFrame(page).click(`a[href="${to.id}.html"]`);
  await page.waitForFunction(() => !document.querySelector('#tw-tree [aria-current]'), null, { timeout: WAIT });
  assert.ok(topicFrame(page).url().endsWith(to.file));
  // choosing the same topic again brings its page back
  await page.click(`#tw-tree .tw-link[href="#${from.id}"]`);
  await page.waitForFunction(() => document.querySelector('#tw-tree [aria-current]'), null, { timeout: WAIT });
  await waitForTopic(page, from);
  await page.close();

  // Over HTTP the page is readable: hash, tree and breadcrumbs follow the link.
  page = await open(httpBase + 'index.html#' + from.id);
  await waitForTopic(page, from);
  await topicFrame(page).click(`a[href="${to.id}.html"]`);
  await waitForTopic(page, to);
  assert.deepEqual(await currentInTree(page), ['Watering plants']);
  assert.deepEqual(await crumbs(page), ['Watering plants']);
  await page.goBack();
  await waitForTopic(page, from);
  // a result opened from search marks the words in the page
  await search(page, 'suckers');
  await page.keyboard.press('Enter');
  await waitForTopic(page, flat.find((n) => n.id === id(5)));
  await topicFrame(page).waitForSelector('mark', { timeout: WAIT });
  assert.equal(await topicFrame(page).textContent('mark'), 'suckers');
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
