// Writes a published WebHelp site the way the exporter does: the viewer files
// from AppFiles/webhelp with the title and placeholders filled, toc.js/json,
// search.js/json, one page per topic under topics/, style.css and assets/.
// Used by the browser test (small site) and by bench/viewer_perf.mjs (large site).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const viewerDir = path.resolve(here, '..', '..', 'AppFiles', 'webhelp');

// Compact JSON with "/" written as \/ and every character outside 32..127 as
// \uXXXX (upper-case hex), so the text is pure ASCII.
export function jsonTextForm(value) {
  return JSON.stringify(value).replace(/[\/\u0080-\uffff]/g, (c) => {
    if (c === '/') return '\\/';
    return '\\u' + c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0');
  });
}

export function escapeHtmlText(s) {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// Topic HTML reduced to one line of plain text for the search index.
export function htmlToSearchText(html) {
  return html
    .replace(/<(script|style)[^>]*>[\s\S]*?<\/\1>/gi, ' ')
    .replace(/<[^>]+>/g, ' ')
    .replace(/&nbsp;/gi, ' ').replace(/&amp;/gi, '&').replace(/&lt;/gi, '<')
    .replace(/&gt;/gi, '>').replace(/&quot;/gi, '"').replace(/&#39;/gi, "'")
    .replace(/\s+/g, ' ')
    .replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '');
}

// doc: links become links to the target's page in the same folder, or "#".
export function rewriteDocLinks(html, known) {
  return html.replace(/href\s*=\s*["']doc:([a-fA-F0-9]{32})["']/gi,
    (m, id) => (known.has(id) ? `href="${id}.html"` : 'href="#"'));
}

export function buildPage({ body, headerHtml, headerBg, pageBg, footer, title }) {
  return '<!doctype html><html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1"><link rel="stylesheet" href="'
    + '../style.css' + '">' + '<style>'
    + 'body{margin:0;font-family:Segoe UI,Arial;background:' + pageBg + ';}'
    + '.tw-page-body p{margin:0;}'
    + '.tw-page-body h1,.tw-page-body h2,.tw-page-body h3,.tw-page-body h4,.tw-page-body h5,.tw-page-body h6{margin:0;}'
    + '.tw-page-body ul,.tw-page-body ol{margin:0;padding-left:1.5em;}'
    + '.tw-page-body li{margin:0;}'
    + 'table{border-collapse:collapse;max-width:100%;}'
    + 'td,th{border:1px solid #999;padding:4px;vertical-align:top;}'
    + '</style>' + '<title>' + escapeHtmlText(title) + '</title>' + '<script src="../app.js" defer></script>'
    + '</head><body>'
    + '<div class="tw-page-header" style="background:' + headerBg + ';padding:12px 16px;">' + headerHtml + '</div>'
    + '<div class="tw-page-body" style="padding:16px;">' + body + '</div>'
    + footer + '</body></html>';
}

const settingsCss = ['', '/* Project settings overrides */', 'body {',
  '  font-family: "Segoe UI", Arial, sans-serif !important;', '  font-size: 15px !important;',
  '  color: #000000 !important;', '  line-height: 1.5 !important;', '}', 'a, a:link, a:visited {',
  '  color: #0000FF !important;', '  text-decoration-line: underline !important;',
  '  text-decoration-style: solid !important;', '}', ''].join('\r\n');

// site: { title, topics: [node], extra: [topic in the index but not in the
// contents], settings: { tocColor, tocSize, leftBg }, pageBg, copyright }
// node: { id, title, html, keywords: [], children: [node] }
export function writeSite(dir, site) {
  const settings = { tocColor: '#000000', tocSize: 12, leftBg: '#FFFFFF', ...(site.settings || {}) };
  const pageBg = site.pageBg || settings.leftBg;
  fs.mkdirSync(path.join(dir, 'topics'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'assets'), { recursive: true });

  const all = [];
  const walk = (nodes) => nodes.forEach((n) => { all.push(n); walk(n.children || []); });
  walk(site.topics);
  all.push(...(site.extra || []));
  const known = new Set(all.map((t) => t.id));

  const footer = site.copyright
    ? '<div class="tw-page-footer" style="padding:10px 16px;border-top:1px solid #d0d0d0;font-size:12px;opacity:0.85;">'
      + escapeHtmlText(site.copyright) + '</div>'
    : '';
  const header = `<div style="font-size:14px;"><b>${site.title}</b></div>`;
  for (const t of all) {
    let body = t.html && t.html.trim() ? t.html : `<h1>${escapeHtmlText(t.title)}</h1>`;
    body = rewriteDocLinks(body, known).split('src="assets/').join('src="../assets/');
    fs.writeFileSync(path.join(dir, 'topics', t.id + '.html'),
      buildPage({ body, headerHtml: header, headerBg: '#fafafa', pageBg, footer, title: t.title }));
  }

  const node = (t) => ({ id: t.id, title: t.title, file: `topics/${t.id}.html`, children: (t.children || []).map(node) });
  const toc = jsonTextForm({ roots: site.topics.map(node) });
  const search = jsonTextForm({
    topics: all.map((t) => ({
      id: t.id, title: t.title, file: `topics/${t.id}.html`,
      text: htmlToSearchText(t.html || ''), keywords: (t.keywords || []).join(' '),
    })),
  });
  fs.writeFileSync(path.join(dir, 'toc.json'), toc);
  fs.writeFileSync(path.join(dir, 'toc.js'), 'window.__TW_TOC = ' + toc + ';');
  fs.writeFileSync(path.join(dir, 'search.json'), search);
  fs.writeFileSync(path.join(dir, 'search.js'), 'window.__TW_SEARCH = ' + search + ';');
  fs.writeFileSync(path.join(dir, 'style.css'),
    'body{font-family:Segoe UI,Arial;line-height:1.5;margin:0;}' + settingsCss);

  const appHtml = fs.readFileSync(path.join(viewerDir, 'app.html'), 'utf8');
  if (!appHtml.includes('<title>WebHelp</title>')) throw new Error('app.html lacks <title>WebHelp</title>');
  const list = (nodes) => (nodes.length ? '<ul>' + nodes.map((t) => `<li><a href="topics/${t.id}.html">`
    + escapeHtmlText(t.title || t.id) + '</a>' + list(t.children || []) + '</li>').join('') + '</ul>' : '');
  fs.writeFileSync(path.join(dir, 'index.html'),
    appHtml.replace('<title>WebHelp</title>', '<title>' + escapeHtmlText(site.title) + '</title>')
      .replace('<!--tw:contents-->', list(site.topics)));
  fs.copyFileSync(path.join(viewerDir, 'app.js'), path.join(dir, 'app.js'));
  const appCss = fs.readFileSync(path.join(viewerDir, 'app.css'), 'utf8');
  fs.writeFileSync(path.join(dir, 'app.css'), appCss
    .split('__TW_TOC_COLOR__').join(settings.tocColor)
    .split('__TW_TOC_SIZE__').join(String(settings.tocSize))
    .split('__TW_LEFT_BG__').join(settings.leftBg));
  return { count: all.length };
}

// Deterministic topic identifiers: 32 upper-case hex digits.
export function topicId(n) {
  return (n + 1).toString(16).toUpperCase().padStart(8, '0').repeat(4);
}

// A large synthetic manual: n topics, a few roots (or all at the top with flat), up to five levels, bodies of
// a few hundred words drawn from a skewed vocabulary (so common words are common).
export function largeSite(n, seed = 1, { flat = false } = {}) {
  let s = seed >>> 0 || 1;
  const rnd = () => { s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0; return s / 4294967296; };
  const syll = ['ka', 'lo', 'mi', 'ner', 'to', 'va', 'sen', 'dor', 'el', 'fi', 'gra', 'hu', 'in', 'jo', 'qu', 'ro', 'st', 'ul', 'wex', 'zy'];
  const common = 'the a of to and in is for with on that by this be as are from or can it you an your at which when if not'.split(' ');
  const vocab = [];
  const seen = new Set();
  while (vocab.length < 20000) {
    let w = '';
    const k = 2 + Math.floor(rnd() * 3);
    for (let i = 0; i < k; i++) w += syll[Math.floor(rnd() * syll.length)];
    if (!seen.has(w)) { seen.add(w); vocab.push(w); }
  }
  vocab.splice(3, 0, 'überprüfung', 'größe', 'café', 'настройка');
  const word = () => {
    if (rnd() < 0.35) return common[Math.floor(rnd() * common.length)];
    return vocab[Math.floor(Math.pow(rnd(), 2.2) * vocab.length)];
  };
  const sentence = (len) => { const w = []; for (let i = 0; i < len; i++) w.push(word()); w[0] = w[0][0].toUpperCase() + w[0].slice(1); return w.join(' ') + '.'; };
  const topics = [];
  const make = (i) => ({ id: topicId(i), title: `${sentence(2 + Math.floor(rnd() * 3)).slice(0, -1)} ${i}`, children: [] });
  const roots = [];
  const nRoots = flat ? n : Math.max(1, Math.round(Math.cbrt(n)));
  let made = 0;
  for (; made < Math.min(n, nRoots); made++) { const t = make(made); roots.push(t); topics.push(t); }
  const levels = [roots];
  while (made < n) {
    // attach to a random topic of a random shallow level, at most 5 levels deep
    const lv = Math.min(levels.length - 1, Math.floor(rnd() * Math.min(levels.length, 4)));
    const parents = levels[lv];
    const p = parents[Math.floor(rnd() * parents.length)];
    if (p.children.length >= 40) continue;
    const t = make(made++);
    p.children.push(t); topics.push(t);
    (levels[lv + 1] ||= []).push(t);
  }
  for (const t of topics) {
    const paras = [];
    const np = 9 + Math.floor(rnd() * 12);
    for (let i = 0; i < np; i++) {
      let p = '';
      const ns = 2 + Math.floor(rnd() * 4);
      for (let j = 0; j < ns; j++) p += sentence(6 + Math.floor(rnd() * 12)) + ' ';
      paras.push(`<p>${p.trim()}</p>`);
    }
    if (t.children.length) paras.push(`<p>See <a href="doc:${t.children[0].id}">${escapeHtmlText(t.children[0].title)}</a>.</p>`);
    t.html = `<h2>${escapeHtmlText(t.title)}</h2>` + paras.join('');
    t.keywords = rnd() < 0.3 ? [word(), word()] : [];
  }
  return { title: 'Large Manual', topics: roots, settings: { tocColor: '#202020', tocSize: 11, leftBg: '#F4F6F8' } };
}
