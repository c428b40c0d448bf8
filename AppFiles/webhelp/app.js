/* Tomewise WebHelp viewer: contents tree, search and topic display.
 *
 * Works opened straight from disk: the contents come from toc.js
 * (window.__TW_TOC = {roots: [{id, title, file, children}]}) and the search
 * index from search.js (window.__TW_SEARCH = {topics: [{id, title, file, text,
 * keywords}]}), both loaded by <script> tags. Topic pages are shown in an
 * iframe; the current topic's identifier is kept in the address's hash.
 * Everything taken from those files is put into the page as text, never as HTML.
 */
(function () {
  'use strict';

  // ---------------------------------------------------------------------------
  // Search engine. Self-contained so that the same code runs in a worker (made
  // from this function's source) or, where workers are unavailable, in the page.
  // ---------------------------------------------------------------------------
  function twSearchEngine() {
    'use strict';
    // Scripts written without spaces between words are indexed letter by letter.
    var CJK = '\\u3040-\\u30ff\\u3400-\\u4dbf\\u4e00-\\u9fff\\uf900-\\ufaff';
    var HAS_CJK = new RegExp('[' + CJK + ']');
    var WORD = /[\p{L}\p{N}\p{M}]+/gu;
    var WORD_CJK = new RegExp('[' + CJK + ']|(?:(?![' + CJK + '])[\\p{L}\\p{N}\\p{M}])+', 'gu');
    var NON_ASCII = /[^\x00-\x7f]/;
    var SPECIAL = { 'ß': 'ss', 'æ': 'ae', 'œ': 'oe', 'ø': 'o', 'ł': 'l', 'đ': 'd', 'ð': 'd', 'þ': 'th', 'ı': 'i' };
    var BOOST = [4, 3, 1]; // title, keywords, text
    var K1 = 1.2, B = 0.75;
    var MAX_EXPANSIONS = 48;
    var MAX_TYPOS = 16;     // index words taken for one misspelt query word
    var TYPO_WEIGHT = [1, 0.5, 0.35];

    // Optimal string alignment distance (a swap of neighbours counts once), or max + 1
    // as soon as it must exceed max.
    var ROWS = [new Int32Array(65), new Int32Array(65), new Int32Array(65)];
    function editDistance(a, b, max) {
      var la = a.length, lb = b.length;
      if (Math.abs(la - lb) > max || la > 64 || lb > 64) return max + 1;
      var prev2 = ROWS[0], prev = ROWS[1], cur = ROWS[2], i, j;
      for (j = 0; j <= lb; j++) prev[j] = j;
      for (i = 1; i <= la; i++) {
        cur[0] = i;
        var rowMin = i, ca = a.charCodeAt(i - 1);
        for (j = 1; j <= lb; j++) {
          var cb = b.charCodeAt(j - 1), v = prev[j - 1] + (ca === cb ? 0 : 1);
          if (prev[j] + 1 < v) v = prev[j] + 1;
          if (cur[j - 1] + 1 < v) v = cur[j - 1] + 1;
          if (i > 1 && j > 1 && ca === b.charCodeAt(j - 2) && a.charCodeAt(i - 2) === cb && prev2[j - 2] + 1 < v) v = prev2[j - 2] + 1;
          cur[j] = v;
          if (v < rowMin) rowMin = v;
        }
        if (rowMin > max) return max + 1;
        var t = prev2; prev2 = prev; prev = cur; cur = t;
      }
      return prev[lb];
    }
    // Typos allowed in a query word: one from four letters on, two from eight.
    function typosAllowed(q) { return q.length >= 8 ? 2 : q.length >= 4 ? 1 : 0; }

    // Tags in a page become spaces in its search text; next to punctuation they read as
    // "( Variables )" or "help.chm , with" in a passage. Words stay as they were (the
    // spaces and the punctuation are never part of a marked word).
    function tidySpaces(text) {
      return text.replace(/ ([,;:!?)\]}]|\.(?=\s|$))/g, '$1').replace(/([(\[{]) /g, '$1');
    }

    function str(v) { return typeof v === 'string' ? v : v == null ? '' : String(v); }

    // Accents are ignored: "uber" finds "über", "cafe" finds "café".
    function fold(w) {
      if (!NON_ASCII.test(w)) return w;
      return w.normalize('NFD').replace(/[\u0300-\u036f]/g, '')
        .replace(/[ßæœøłđðþı]/g, function (c) { return SPECIAL[c]; });
    }
    function wordRe(text) { var re = HAS_CJK.test(text) ? WORD_CJK : WORD; re.lastIndex = 0; return re; }

    // Word splitting for the index and for queries (the regular expressions
    // above draw the same lines for highlighting). A table gives the class of
    // every UTF-16 unit: 1 part of a word, 2 not, 3 a word by itself (scripts
    // without spaces), 4 a surrogate, decided with its partner.
    var CLASS = null, astral = new Map();
    function classTable() {
      if (CLASS) return CLASS;
      var t = new Uint8Array(65536), word = /[\p{L}\p{N}\p{M}]/u, cjk = new RegExp('[' + CJK + ']');
      for (var c = 0; c < 65536; c++) {
        if (c >= 0xd800 && c <= 0xdfff) { t[c] = 4; continue; }
        var ch = String.fromCharCode(c);
        t[c] = cjk.test(ch) ? 3 : word.test(ch) ? 1 : 2;
      }
      return (CLASS = t);
    }
    function astralClass(cp) {
      var k = astral.get(cp);
      if (k === undefined) {
        var ch = String.fromCodePoint(cp);
        k = cp >= 0x20000 && cp <= 0x3ffff ? 3 : /[\p{L}\p{N}\p{M}]/u.test(ch) ? 1 : 2;
        astral.set(cp, k);
      }
      return k;
    }
    // Calls sink(s, start, end, hash) for every word of s; the hash depends
    // only on the word's units, so equal words hash alike wherever they are.
    function scanWords(s, sink) {
      var cls = classTable(), n = s.length, start = -1, h = 0;
      for (var i = 0; i < n; i++) {
        var c = s.charCodeAt(i), k = cls[c], c2 = 0, w = 1;
        if (k === 4) {
          c2 = s.charCodeAt(i + 1);
          if (c < 0xdc00 && c2 >= 0xdc00 && c2 <= 0xdfff) { k = astralClass((c - 0xd800) * 0x400 + c2 - 0xdc00 + 0x10000); w = 2; } else k = 2;
        }
        if (k === 1) {
          if (start < 0) { start = i; h = 0; }
          h = (Math.imul(h, 31) + c) | 0;
          if (w === 2) h = (Math.imul(h, 31) + c2) | 0;
        } else {
          if (start >= 0) { sink(s, start, i, h); start = -1; }
          if (k === 3) sink(s, i, i + w, w === 2 ? (Math.imul(c, 31) + c2) | 0 : c);
        }
        i += w - 1;
      }
      if (start >= 0) sink(s, start, n, h);
    }
    function words(lower) {
      var out = [];
      scanWords(lower, function (s, a, b) { out.push(s.substring(a, b)); });
      return out;
    }

    function queryTerms(q) {
      var seen = new Set(), out = [], ws = words(str(q).toLowerCase());
      for (var i = 0; i < ws.length && out.length < 8; i++) {
        var w = fold(ws[i]);
        if (w && !seen.has(w)) { seen.add(w); out.push(w); }
      }
      return out;
    }

    // Inverted index over three fields with BM25 weights. Titles and keywords
    // are indexed at once; the page texts in slices (indexText) so that the
    // thread stays responsive, and early queries see the titles meanwhile.
    // Each field first collects (term, count) pairs document by document in
    // one growing typed array, then turns them around into postings
    // (documents per term) in one pass.
    function Field(n) {
      this.pairs = new Int32Array(1 << 16);
      this.size = 0;
      this.start = new Int32Array(n + 1);  // first pair of each document
      this.off = null;                     // postings: docs/tfs[off[t] .. off[t + 1])
      this.docs = null;
      this.tfs = null;
    }
    Field.prototype.finish = function (nTerms, n) {
      var off = new Int32Array(nTerms + 1), pairs = this.pairs, size = this.size, x, d;
      for (x = 0; x < size; x += 2) off[pairs[x] + 1]++;
      for (x = 0; x < nTerms; x++) off[x + 1] += off[x];
      var pos = off.slice(0, nTerms), docs = new Int32Array(size / 2), tfs = new Int32Array(size / 2);
      for (d = 0; d < n; d++) {
        for (x = this.start[d]; x < this.start[d + 1]; x += 2) {
          var k = pos[pairs[x]]++;
          docs[k] = d; tfs[k] = pairs[x + 1];
        }
      }
      this.off = off; this.docs = docs; this.tfs = tfs;
      this.pairs = null;
    };
    function Index(topics) {
      var n = topics.length;
      this.n = n;
      this.ids = new Array(n); this.titles = new Array(n); this.files = new Array(n); this.texts = new Array(n);
      this.terms = [];   // index words as written (lower case)
      this.folded = [];  // the same without accents, for matching queries
      this.hashes = new Int32Array(4096);
      this.table = new Int32Array(1 << 16); // open addressing: term number + 1
      this.touched = [];
      this.fields = [new Field(n), new Field(n), new Field(n)];
      this.len = [new Uint32Array(n), new Uint32Array(n), new Uint32Array(n)];
      this.total = [0, 0, 0];
      this.counts = new Int32Array(4096);
      this.textDone = 0;
      for (var d = 0; d < n; d++) {
        var t = topics[d] || {};
        this.ids[d] = str(t.id); this.titles[d] = str(t.title); this.files[d] = str(t.file); this.texts[d] = str(t.text);
        this.add(0, d, this.titles[d]);
        this.add(1, d, str(t.keywords));
      }
      this.fields[0].finish(this.terms.length, n);
      this.fields[1].finish(this.terms.length, n);
    }
    // The term number of the word s[start, end), added when new.
    Index.prototype.lookup = function (s, start, end, h) {
      var table = this.table, mask = table.length - 1, len = end - start, x = h & mask, v;
      while ((v = table[x]) !== 0) {
        if (this.hashes[v - 1] === h) {
          var t = this.terms[v - 1];
          if (t.length === len) {
            var j = 0;
            while (j < len && t.charCodeAt(j) === s.charCodeAt(start + j)) j++;
            if (j === len) return v - 1;
          }
        }
        x = (x + 1) & mask;
      }
      var tid = this.terms.length, w = s.substring(start, end);
      this.terms.push(w);
      this.folded.push(fold(w));
      if (tid >= this.counts.length) {
        var c = new Int32Array(this.counts.length * 2); c.set(this.counts); this.counts = c;
        var hs = new Int32Array(this.hashes.length * 2); hs.set(this.hashes); this.hashes = hs;
      }
      this.hashes[tid] = h;
      table[x] = tid + 1;
      if ((tid + 1) * 2 > table.length) this.rehash();
      return tid;
    };
    Index.prototype.rehash = function () {
      var table = new Int32Array(this.table.length * 2), mask = table.length - 1;
      for (var tid = 0; tid < this.terms.length; tid++) {
        var x = this.hashes[tid] & mask;
        while (table[x] !== 0) x = (x + 1) & mask;
        table[x] = tid + 1;
      }
      this.table = table;
    };
    Index.prototype.add = function (f, d, text) {
      var F = this.fields[f];
      if (!text) { F.start[d + 1] = F.size; return; }
      var self = this, touched = this.touched, count = 0;
      touched.length = 0;
      scanWords(text.toLowerCase(), function (s, a, b, h) {
        var tid = self.lookup(s, a, b, h);
        count++;
        if (self.counts[tid]++ === 0) touched.push(tid);
      });
      var counts = this.counts, need = F.size + 2 * touched.length;
      if (need > F.pairs.length) {
        var grown = new Int32Array(Math.max(need, F.pairs.length * 2));
        grown.set(F.pairs.subarray(0, F.size)); F.pairs = grown;
      }
      var pairs = F.pairs, size = F.size;
      for (var j = 0; j < touched.length; j++) {
        var id = touched[j];
        pairs[size++] = id; pairs[size++] = counts[id];
        counts[id] = 0;
      }
      F.size = size;
      F.start[d + 1] = size;
      this.len[f][d] = count;
      this.total[f] += count;
    };
    // Indexes page texts for about budgetMs; true when all are done.
    Index.prototype.indexText = function (budgetMs) {
      var end = Date.now() + budgetMs;
      while (this.textDone < this.n) {
        this.add(2, this.textDone, this.texts[this.textDone]);
        this.textDone++;
        if ((this.textDone & 7) === 0 && Date.now() >= end) break;
      }
      if (this.textDone < this.n) return false;
      if (!this.fields[2].off) this.fields[2].finish(this.terms.length, this.n);
      return true;
    };
    Index.prototype.df = function (tid) {
      var s = 0;
      for (var f = 0; f < 3; f++) {
        var off = this.fields[f].off;
        if (off && tid + 1 < off.length) s += off[tid + 1] - off[tid];
      }
      return s;
    };
    // The index terms a query word stands for: itself, words it begins (the
    // most frequent ones first), weighted lower the longer they are, and words it
    // misses by a typo or two (marked typo: they rank below the others).
    Index.prototype.expand = function (q) {
      var folded = this.folded, c0 = q.charCodeAt(0), ql = q.length, out = [], pre = [], typos = [], self = this;
      var maxTypos = typosAllowed(q);
      for (var tid = 0; tid < folded.length; tid++) {
        var t = folded[tid];
        if (t.charCodeAt(0) === c0 && t.length >= ql) {
          if (t.length === ql) { if (t === q) { out.push({ tid: tid, w: 1 }); continue; } } else if (t.startsWith(q)) { pre.push(tid); continue; }
        }
        if (maxTypos && t.length >= 3 && Math.abs(t.length - ql) <= maxTypos) {
          var dist = editDistance(q, t, maxTypos);
          if (dist <= maxTypos) typos.push({ tid: tid, d: dist });
        }
      }
      var byDf = function (a, b) { return self.df(b) - self.df(a); };
      if (pre.length > MAX_EXPANSIONS) { pre.sort(byDf); pre.length = MAX_EXPANSIONS; }
      for (var i = 0; i < pre.length; i++) out.push({ tid: pre[i], w: 0.85 * Math.max(0.35, ql / folded[pre[i]].length) });
      if (typos.length > MAX_TYPOS) {
        typos.sort(function (a, b) { return (a.d - b.d) || byDf(a.tid, b.tid); });
        typos.length = MAX_TYPOS;
      }
      for (var k = 0; k < typos.length; k++) out.push({ tid: typos[k].tid, w: 0.85 * TYPO_WEIGHT[typos[k].d], typo: true });
      return out;
    };
    // Every query word must match (else: topics with the most of them). Topics
    // with more words in their title or keywords come first, then by score.
    Index.prototype.search = function (query, limit) {
      var terms = queryTerms(query), n = this.n;
      var res = { terms: terms, typos: [], total: 0, hits: [], partial: !this.fields[2].off, any: false };
      if (!terms.length || !n) return res;
      var score = new Float64Array(n), matched = new Uint8Array(n), head = new Uint8Array(n), exact = new Uint8Array(n);
      var curExact = new Uint8Array(n);
      var cur = new Float64Array(n), curHead = new Uint8Array(n), best = new Float64Array(n), bestHead = new Uint8Array(n);
      for (var qi = 0; qi < terms.length; qi++) {
        var exps = this.expand(terms[qi]), termDocs = [];
        for (var e = 0; e < exps.length; e++) {
          var tid = exps[e].tid, w = exps[e].w, expDocs = [];
          if (exps[e].typo) res.typos.push([this.folded[tid], qi]);
          for (var f = 0; f < 3; f++) {
            var F = this.fields[f], off = F.off;
            if (!off || tid + 1 >= off.length || off[tid] === off[tid + 1]) continue;
            var from = off[tid], to = off[tid + 1], df = to - from, idf = Math.log(1 + (n - df + 0.5) / (df + 0.5));
            var avg = this.total[f] / n || 1, lens = this.len[f], k = BOOST[f] * w * idf, docs = F.docs, tfs = F.tfs;
            for (var x = from; x < to; x++) {
              var d = docs[x], tf = tfs[x];
              if (cur[d] === 0) expDocs.push(d);
              cur[d] += k * tf * (K1 + 1) / (tf + K1 * (1 - B + B * lens[d] / avg));
              if (f < 2) curHead[d] = 1;
            }
          }
          for (var y = 0; y < expDocs.length; y++) {
            var dd = expDocs[y];
            if (best[dd] === 0) termDocs.push(dd);
            if (!exps[e].typo) curExact[dd] = 1;
            if (cur[dd] > best[dd]) best[dd] = cur[dd];
            if (curHead[dd]) bestHead[dd] = 1;
            cur[dd] = 0; curHead[dd] = 0;
          }
        }
        for (var z = 0; z < termDocs.length; z++) {
          var td = termDocs[z];
          score[td] += best[td]; matched[td]++; head[td] += bestHead[td]; exact[td] += curExact[td];
          best[td] = 0; bestHead[td] = 0; curExact[td] = 0;
        }
      }
      var cand = [], nq = terms.length, i;
      for (i = 0; i < n; i++) if (matched[i] === nq) cand.push(i);
      if (!cand.length && nq > 1) {
        res.any = true;
        for (i = 0; i < n; i++) if (matched[i]) cand.push(i);
      }
      // Topics found through typos only come after those that have the words as written.
      cand.sort(function (a, b) {
        return (matched[b] - matched[a]) || (exact[b] - exact[a]) || (head[b] - head[a]) || (score[b] - score[a]) || (a - b);
      });
      res.total = cand.length;
      res.hits = cand.slice(0, limit);
      return res;
    };

    // Positions of the words in text that begin with a query word, or that are
    // one of the words its typos stand for ([word, term index] pairs):
    // flat triples [start, end, term index].
    function findHits(text, terms, max, typos) {
      var re = wordRe(text), hits = [], m, typoOf = null;
      if (typos && typos.length) { typoOf = new Map(); typos.forEach(function (p) { if (!typoOf.has(p[0])) typoOf.set(p[0], p[1]); }); }
      while ((m = re.exec(text)) !== null) {
        var w = fold(m[0].toLowerCase()), found = false;
        for (var i = 0; i < terms.length; i++) {
          if (w.startsWith(terms[i])) { hits.push(m.index, m.index + m[0].length, i); found = true; break; }
        }
        if (!found && typoOf && typoOf.has(w)) hits.push(m.index, m.index + m[0].length, typoOf.get(w));
        if (hits.length >= max * 3) break;
      }
      re.lastIndex = 0;
      return hits;
    }
    // Text cut into [text, marked] pieces between from and to.
    function pieces(text, hits, from, to) {
      var out = [], pos = from;
      for (var i = 0; i < hits.length; i += 3) {
        var s = hits[i], e = hits[i + 1];
        if (e <= from || s < pos) continue;
        if (s >= to) break;
        if (s > pos) out.push([text.slice(pos, s), 0]);
        out.push([text.slice(s, Math.min(e, to)), 1]);
        pos = Math.min(e, to);
      }
      if (pos < to) out.push([text.slice(pos, to), 0]);
      return out;
    }
    function marks(text, terms, typos) { return pieces(text, findHits(text, terms, 100, typos), 0, text.length); }
    function isLowSurrogate(text, i) { var c = text.charCodeAt(i); return c >= 0xdc00 && c <= 0xdfff; }

    // A passage of about width characters around the place where the most
    // different query words meet, with the matched words marked.
    function snippet(text, terms, width, typos) {
      if (!text) return [];
      var hits = findHits(text, terms, 300, typos), at = 0;
      if (hits.length) {
        var bestCount = 0;
        at = hits[0];
        for (var i = 0; i < hits.length && bestCount < terms.length; i += 3) {
          var seen = 0, count = 0;
          for (var j = i; j < hits.length && hits[j + 1] <= hits[i] + width; j += 3) {
            var bit = 1 << hits[j + 2];
            if (!(seen & bit)) { seen |= bit; count++; }
          }
          if (count > bestCount) { bestCount = count; at = hits[i]; }
        }
      }
      var start = Math.max(0, at - Math.floor(width / 4));
      if (start > 0) {
        var sp = text.indexOf(' ', start);
        start = sp >= 0 && sp < at ? sp + 1 : (isLowSurrogate(text, start) ? start + 1 : start);
      }
      var end = Math.min(text.length, start + width);
      if (end < text.length) {
        var sp2 = text.lastIndexOf(' ', end);
        end = sp2 > at ? sp2 : (isLowSurrogate(text, end) ? end + 1 : end);
      }
      var out = pieces(text, hits, start, end);
      for (var k = 0; k < out.length; k++) if (!out[k][1]) out[k][0] = tidySpaces(out[k][0]);
      if (start > 0) out.unshift(['\u2026 ', 0]);
      if (end < text.length) out.push([' \u2026', 0]);
      return out;
    }

    // A query's answer as plain data (it may cross from a worker).
    function answer(index, q, limit) {
      var r = index.search(q, limit);
      return {
        q: q, terms: r.terms, typos: r.typos, total: r.total, partial: r.partial, any: r.any,
        items: r.hits.map(function (d) {
          return {
            id: index.ids[d], file: index.files[d],
            title: marks(index.titles[d], r.terms, r.typos),
            snippet: snippet(index.texts[d], r.terms, 170, r.typos)
          };
        })
      };
    }

    return { Index: Index, answer: answer, queryTerms: queryTerms, findHits: findHits, fold: fold };
  }

  // Worker side: receives the topics once, indexes them in slices (answering
  // queries in between), and answers each query with ready-made results.
  function twSearchWorker(E) {
    var index = null, parts = [], ticker = new MessageChannel(), lastPct = -1;
    function step() {
      var done = index.indexText(60);
      var pct = Math.floor(100 * index.textDone / Math.max(1, index.n));
      if (done) { self.postMessage({ type: 'ready' }); return; }
      if (pct !== lastPct) { lastPct = pct; self.postMessage({ type: 'progress', pct: pct }); }
      ticker.port2.postMessage(0);
    }
    ticker.port1.onmessage = step;
    self.onmessage = function (ev) {
      var m = ev.data;
      if (m.type === 'part') {
        for (var i = 0; i < m.topics.length; i++) parts.push(m.topics[i]);
      } else if (m.type === 'load') {
        index = new E.Index(parts);
        parts = null;
        self.postMessage({ type: 'progress', pct: 0 });
        step();
      } else if (m.type === 'query' && index) {
        var a = E.answer(index, m.q, m.limit);
        a.type = 'answer'; a.seq = m.seq;
        self.postMessage(a);
      }
    };
  }

  // Wraps the search words in a page's text in <mark> elements (at most 500), made up by
  // `decorate`, and scrolls the first into view. Text inside `skip` (a selector) is left alone.
  function twMarkTerms(doc, engine, terms, typos, skip, decorate) {
    var body = doc.body;
    if (!body || !engine) return;
    var walker = doc.createTreeWalker(body, NodeFilter.SHOW_TEXT, {
      acceptNode: function (t) {
        return /^(SCRIPT|STYLE|TEXTAREA)$/.test(t.parentNode.nodeName) || (skip && t.parentNode.closest(skip))
          ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
      }
    });
    var texts = [], t, first = null, count = 0;
    while ((t = walker.nextNode())) texts.push(t);
    texts.forEach(function (node) {
      if (count > 500) return;
      var hits = engine.findHits(node.data, terms, 200, typos);
      if (!hits.length) return;
      var frag = doc.createDocumentFragment(), pos = 0;
      for (var i = 0; i < hits.length; i += 3) {
        if (hits[i] > pos) frag.appendChild(doc.createTextNode(node.data.slice(pos, hits[i])));
        var m = doc.createElement('mark');
        decorate(m);
        m.textContent = node.data.slice(hits[i], hits[i + 1]);
        frag.appendChild(m);
        if (!first) first = m;
        pos = hits[i + 1];
        count++;
      }
      if (pos < node.data.length) frag.appendChild(doc.createTextNode(node.data.slice(pos)));
      node.parentNode.replaceChild(frag, node);
    });
    if (first) first.scrollIntoView({ block: 'center' });
  }

  // ---------------------------------------------------------------------------
  // Topic side. The same script runs in every topic page. Shown in the viewer's
  // frame it is the viewer's agent there: opened from disk, browsers keep each
  // file apart, so the viewer cannot reach into the page itself. The agent tells
  // the viewer which topic is shown, hands it links to other topics and the
  // viewer's shortcut keys, and takes the theme, the words to mark and the
  // reading styles. A page opened on its own is left exactly as written.
  // ---------------------------------------------------------------------------
  function twTopicAgent(scriptUrl) {
    var doc = document, root = doc.documentElement, viewer = window.parent;
    var named = /^tw-topic(?:-(dark|light))?$/.exec(window.name || '');
    var connected = false, dressed = false, base = '', topicId = '', engine = null;
    root.setAttribute('data-tw-agent', '');

    function post(m) { try { viewer.postMessage(m, '*'); } catch (e) { /* the viewer is gone */ } }
    function str(v) { return typeof v === 'string' ? v : v == null ? '' : String(v); }

    // Reading styles: the viewer's own sheet, whose topic rules apply under .tw-topic.
    function dress(theme) {
      if (!dressed) {
        dressed = true;
        var link = doc.createElement('link');
        link.rel = 'stylesheet';
        link.href = new URL('app.css', scriptUrl).href;
        link.setAttribute('data-tw', '');
        (doc.head || root).appendChild(link);
        root.classList.add('tw-topic');
      }
      if (theme === 'dark' || theme === 'light') root.setAttribute('data-theme', theme);
      if (theme === 'dark') markLightSurfaces(); else clearLightSurfaces();
    }
    // In the dark the page's text turns light; boxes the author gave a light
    // background keep it, so their text is made dark again.
    function luminance(color) {
      var m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?/.exec(color);
      if (!m || (m[4] !== undefined && +m[4] < 0.5)) return -1;
      return (0.2126 * m[1] + 0.7152 * m[2] + 0.0722 * m[3]) / 255;
    }
    function markLightSurfaces() {
      var body = doc.body;
      if (!body) return;
      var all = body.getElementsByTagName('*');
      for (var i = 0; i < all.length && i < 5000; i++) {
        var e = all[i];
        if (e.closest('.tw-onpage')) continue;
        if (luminance(getComputedStyle(e).backgroundColor) > 0.6) e.classList.add('tw-on-light');
      }
    }
    function clearLightSurfaces() {
      var marked = doc.querySelectorAll('.tw-on-light');
      for (var i = 0; i < marked.length; i++) marked[i].classList.remove('tw-on-light');
    }

    // Headings get anchors, and wide screens an "On this page" list of them.
    function slug(text) {
      return text.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '')
        .replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '') || 'section';
    }
    function sectionAddress(id) { return base + '#' + encodeURIComponent(topicId) + '/' + encodeURIComponent(id); }
    function copyText(text, done) {
      var ok = function () { done(true); }, fallback = function () {
        var area = doc.createElement('textarea');
        area.value = text; area.style.cssText = 'position:fixed;opacity:0';
        doc.body.appendChild(area); area.select();
        var copied = false;
        try { copied = doc.execCommand('copy'); } catch (e) { copied = false; }
        area.remove();
        done(copied);
      };
      if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).then(ok, fallback);
      else fallback();
    }
    function decorateHeadings() {
      var body = doc.querySelector('.tw-page-body');
      if (!body || !base || !topicId || body.hasAttribute('data-tw-headings')) return;
      body.setAttribute('data-tw-headings', '');
      var heads = body.querySelectorAll('h1, h2, h3, h4'), used = new Set(), items = [];
      // The page's first heading is the topic's title when it is a first-level one or
      // says the title; otherwise the page begins with its first section.
      var first = body.firstElementChild, pageTitle = doc.title.replace(/\s+/g, ' ').trim();
      var title = first && /^H[1-6]$/.test(first.nodeName)
        && (first.nodeName === 'H1' || first.textContent.replace(/\s+/g, ' ').trim() === pageTitle) ? first : null;
      if (title) title.classList.add('tw-topic-title');
      for (var i = 0; i < heads.length; i++) {
        var h = heads[i], text = h.textContent.replace(/\s+/g, ' ').trim();
        if (!text) continue;
        if (!h.id) {
          var id = slug(text), k = 2;
          while (used.has(id) || doc.getElementById(id)) id = slug(text) + '-' + k++;
          h.id = id;
        }
        used.add(h.id);
        var a = doc.createElement('a');
        a.className = 'tw-anchor';
        a.href = sectionAddress(h.id);
        a.title = 'Copy the address of this section';
        a.setAttribute('aria-label', 'Copy the address of the section \u201c' + text + '\u201d');
        h.appendChild(a);
        if (h !== title) items.push([h, text]);
      }
      if (items.length < 2) return;
      var nav = doc.createElement('nav'), title = doc.createElement('p'), list = doc.createElement('ul');
      nav.className = 'tw-onpage';
      nav.setAttribute('aria-label', 'On this page');
      title.className = 'tw-onpage-title';
      title.textContent = 'On this page';
      items.forEach(function (it) {
        var li = doc.createElement('li'), link = doc.createElement('a');
        li.className = 'tw-onpage-' + it[0].nodeName.toLowerCase();
        link.href = '#' + encodeURIComponent(it[0].id);
        link.textContent = it[1];
        li.appendChild(link); list.appendChild(li);
      });
      nav.appendChild(title); nav.appendChild(list);
      doc.body.appendChild(nav);
      root.classList.add('tw-has-onpage');
    }

    function mark(terms, typos) {
      var body = doc.body;
      if (!body || !Array.isArray(terms) || !terms.length) return;
      terms = terms.map(str).filter(Boolean).slice(0, 8);
      typos = Array.isArray(typos) ? typos.filter(function (p) { return Array.isArray(p) && typeof p[0] === 'string'; }) : [];
      engine = engine || twSearchEngine();
      twMarkTerms(doc, engine, terms, typos, '.tw-onpage, mark.tw-mark', function (m) { m.className = 'tw-mark'; });
    }
    function scrollTo(anchor) {
      var target = anchor && doc.getElementById(anchor);
      if (target) target.scrollIntoView({ block: 'start' });
    }

    window.addEventListener('message', function (e) {
      var m = e.data;
      if (e.source !== viewer || !m || typeof m !== 'object' || typeof m.tw !== 'string') return;
      switch (m.tw) {
        case 'viewer':
          connected = true;
          root.setAttribute('data-tw-agent', 'connected');
          // the viewer's own address, for the section anchors (an address of another kind is not taken)
          base = /^(file|https?):/i.test(str(m.base)) ? str(m.base) : '';
          topicId = str(m.id);
          dress(str(m.theme));
          decorateHeadings();
          if (m.terms) mark(m.terms, m.typos);
          // a section named by the viewer, or by the page's own address (headings without an
          // id of their own got theirs only now, after the browser looked for it)
          var own = location.hash.slice(1);
          try { own = decodeURIComponent(own); } catch (err) { /* as written */ }
          if (m.anchor || own) scrollTo(str(m.anchor) || own);
          break;
        case 'theme': if (connected) dress(str(m.theme)); break;
        case 'mark': if (connected) mark(m.terms, m.typos); break;
        case 'scroll': if (connected) scrollTo(str(m.anchor)); break;
        case 'go':
          // a link of this page that is not a topic of the contents: followed here
          var url = null;
          try { url = new URL(str(m.href), location.href); } catch (err) { url = null; }
          if (connected && url && /^(file|https?):$/.test(url.protocol)) location.href = url.href;
          break;
      }
    });

    function isTextField(t) {
      return t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.nodeName));
    }
    doc.addEventListener('keydown', function (e) {
      if (!connected || e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey || isTextField(e.target)) return;
      if (!/^([\/sSnNpP]|Escape)$/.test(e.key)) return;
      if (e.key !== 'Escape') e.preventDefault();
      post({ tw: 'key', key: e.key });
    });
    doc.addEventListener('click', function (e) {
      var a = e.target.closest && e.target.closest('a[href]');
      if (!connected || !a || e.defaultPrevented || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
      if (a.classList.contains('tw-anchor')) {
        e.preventDefault();
        copyText(a.href, function (ok) {
          a.classList.toggle('tw-copied', ok);
          a.title = ok ? 'Address copied' : 'Copy the address of this section';
          setTimeout(function () { a.classList.remove('tw-copied'); a.title = 'Copy the address of this section'; }, 1500);
        });
        return;
      }
      if ((a.target && a.target !== '_self') || a.hasAttribute('download')) return;
      var url;
      try { url = new URL(a.href); } catch (err) { return; }
      var here = new URL(location.href), folder = here.pathname.replace(/[^\/]*$/, '');
      if (url.protocol === here.protocol && url.host === here.host && url.pathname !== here.pathname
          && url.pathname.indexOf(folder) === 0 && /^[^\/]+\.html?$/i.test(url.pathname.slice(folder.length))) {
        // another page of this help: the viewer shows it and keeps its place in step
        e.preventDefault();
        post({ tw: 'open', href: url.href });
      } else if (/^https?:$/.test(url.protocol) && url.origin !== location.origin) {
        // other sites often refuse to be shown in a frame: they get a tab of their own
        a.target = '_blank'; a.rel = 'noopener';
      }
    });

    if (named) dress(named[1] || '');
    post({ tw: 'topic', href: location.href, title: doc.title });
  }

  // ---------------------------------------------------------------------------
  // Viewer side (index.html).
  // ---------------------------------------------------------------------------
  if (!document.getElementById('tw-app')) {
    // a topic page: the agent when shown in a frame, nothing when opened alone
    if (window.parent !== window && document.currentScript) twTopicAgent(document.currentScript.src);
    return;
  }
  var doc = document, root = doc.documentElement;
  var $ = function (id) { return doc.getElementById(id); };
  var app = $('tw-app'), treeEl = $('tw-tree'), treePane = $('tw-tree-pane'), frame = $('tw-frame');
  var input = $('tw-search-input'), statusEl = $('tw-search-status'), resultsPane = $('tw-results-pane');
  var resultsEl = $('tw-results'), moreBtn = $('tw-more'), crumbsEl = $('tw-crumbs');
  var prevBtn = $('tw-prev'), nextBtn = $('tw-next'), messageEl = $('tw-message');
  var projectTitle = doc.title;
  var narrowQuery = window.matchMedia('(max-width: 760px)');
  var darkQuery = window.matchMedia('(prefers-color-scheme: dark)');
  var BATCH = 200; // tree items made at once; longer lists grow as they are scrolled

  function str(v) { return typeof v === 'string' ? v : v == null ? '' : String(v); }
  function el(tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    return e;
  }
  function store(key, value) {
    try { if (value == null) localStorage.removeItem(key); else localStorage.setItem(key, value); } catch (e) { /* storage blocked */ }
  }
  function stored(key) { try { return localStorage.getItem(key); } catch (e) { return null; } }
  function showMessage(text) { messageEl.textContent = text; messageEl.hidden = !text; }
  function hashFor(id) { return '#' + encodeURIComponent(id); }

  // A page address from the data: only relative paths inside the site.
  function safeFile(file, id) {
    file = str(file);
    if (file && !/^[a-z][a-z0-9+.-]*:/i.test(file) && file.charAt(0) !== '/' && file.indexOf('\\') < 0) return file;
    return 'topics/' + encodeURIComponent(id) + '.html';
  }
  function pageUrl(file) { var u = new URL(file, doc.baseURI); u.hash = ''; return u.href; }

  // --- Contents model: every node in reading order (depth first). ---
  var nodes = [], rootKids = [], byId = new Map();
  var extras = new Map(); // topics that are searchable but not in the contents
  (function flatten(toc) {
    var roots = toc && Array.isArray(toc.roots) ? toc.roots : null;
    if (!roots) return;
    var stack = [{ list: roots, pos: 0, parent: -1, depth: 0 }];
    while (stack.length) {
      var top = stack[stack.length - 1];
      if (top.pos >= top.list.length) { stack.pop(); continue; }
      var item = top.list[top.pos++];
      if (!item || typeof item !== 'object') continue;
      var i = nodes.length, id = str(item.id);
      var siblings = top.parent < 0 ? rootKids : nodes[top.parent].kids;
      var node = { i: i, id: id, title: str(item.title), file: safeFile(item.file, id), parent: top.parent,
        depth: top.depth, pos: siblings.length, kids: [], li: null, row: null, a: null, box: null, open: false };
      nodes.push(node);
      siblings.push(i);
      if (!byId.has(id)) byId.set(id, i);
      if (Array.isArray(item.children) && item.children.length) {
        stack.push({ list: item.children, pos: 0, parent: i, depth: top.depth + 1 });
      }
    }
  })(window.__TW_TOC);

  // --- Contents tree: items exist only for expanded branches. ---
  var rootBox = { ul: treeEl, list: rootKids, done: 0 };
  var currentLi = null, tabStop = null;

  function makeItem(i) {
    var n = nodes[i];
    var li = el('li', n.kids.length ? 'tw-branch' : 'tw-leaf');
    li.setAttribute('role', 'none');
    var row = el('div', 'tw-row');
    row.style.setProperty('--tw-depth', String(n.depth));
    var twisty = el('span', 'tw-twisty');
    twisty.setAttribute('aria-hidden', 'true');
    var a = el('a', 'tw-link', n.title || n.id);
    a.href = hashFor(n.id);
    a.tabIndex = -1;
    a.setAttribute('role', 'treeitem');
    a.setAttribute('data-i', String(i));
    if (n.kids.length) a.setAttribute('aria-expanded', 'false');
    row.appendChild(twisty); row.appendChild(a); li.appendChild(row);
    n.li = li; n.row = row; n.a = a;
    if (n.open) { n.open = false; setOpen(i, true); }
    return li;
  }
  var unfinished = new Set(); // lists with items still to make
  function fillTo(box, upto) {
    upto = Math.min(box.list.length, upto);
    if (box.done >= upto) return;
    var frag = doc.createDocumentFragment();
    for (; box.done < upto; box.done++) frag.appendChild(makeItem(box.list[box.done]));
    box.ul.appendChild(frag);
    if (box.done < box.list.length) unfinished.add(box); else unfinished.delete(box);
  }
  // Lists whose made part ends less than a screen below the visible part grow.
  var fillQueued = false;
  function fillVisible() {
    fillQueued = false;
    if (treePane.hidden) return;
    var limit = treePane.getBoundingClientRect().bottom + treePane.clientHeight;
    unfinished.forEach(function (box) {
      for (var guard = 0; guard < 50 && box.done < box.list.length; guard++) {
        if (!box.ul.offsetParent || box.ul.getBoundingClientRect().bottom > limit) break;
        fillTo(box, box.done + BATCH);
      }
    });
  }
  function queueFill() { if (!fillQueued) { fillQueued = true; requestAnimationFrame(fillVisible); } }
  treePane.addEventListener('scroll', queueFill, { passive: true });
  window.addEventListener('resize', queueFill);
  function setOpen(i, open) {
    var n = nodes[i];
    if (!n.kids.length || n.open === open) return;
    n.open = open;
    if (!n.li) return; // applied when the item is made
    if (open && !n.box) {
      var ul = el('ul');
      ul.setAttribute('role', 'group');
      n.box = { ul: ul, list: n.kids, done: 0 };
      n.li.appendChild(ul);
      fillTo(n.box, BATCH);
      queueFill();
    }
    if (n.box) n.box.ul.hidden = !open;
    n.li.classList.toggle('tw-open', open);
    n.a.setAttribute('aria-expanded', String(open));
  }
  // Makes the item of node i exist: its ancestors expanded and their lists filled far enough.
  function ensureItem(i) {
    var chain = [];
    for (var p = nodes[i].parent; p >= 0; p = nodes[p].parent) chain.push(p);
    for (var k = chain.length - 1; k >= 0; k--) {
      var a = chain[k], box = nodes[a].parent < 0 ? rootBox : nodes[nodes[a].parent].box;
      fillTo(box, nodes[a].pos + 1);
      setOpen(a, true);
    }
    var own = nodes[i].parent < 0 ? rootBox : nodes[nodes[i].parent].box;
    fillTo(own, nodes[i].pos + 1);
    return nodes[i];
  }
  function setTabStop(a) {
    if (tabStop === a) return;
    if (tabStop) tabStop.tabIndex = -1;
    tabStop = a;
    if (a) a.tabIndex = 0;
  }
  function scrollIntoPane(target, pane) {
    var r = target.getBoundingClientRect(), p = pane.getBoundingClientRect();
    if (!p.height) return;
    if (r.top < p.top || r.bottom > p.bottom) pane.scrollTop += r.top - p.top - Math.max(0, (p.height - r.height) / 3);
  }
  function markCurrentInTree(i, scroll) {
    if (currentLi) {
      currentLi.classList.remove('tw-current');
      var old = currentLi.querySelector('.tw-link');
      if (old) old.removeAttribute('aria-current');
      currentLi = null;
    }
    if (i < 0) return;
    var n = ensureItem(i);
    n.li.classList.add('tw-current');
    n.a.setAttribute('aria-current', 'page');
    currentLi = n.li;
    setTabStop(n.a);
    if (scroll && !treePane.hidden) scrollIntoPane(n.row, treePane);
  }
  // Next and previous item that is visible in the tree (for the arrow keys).
  function visibleNext(i) {
    var n = nodes[i];
    if (n.open && n.kids.length) return n.kids[0];
    for (; n; n = n.parent >= 0 ? nodes[n.parent] : null) {
      var sib = n.parent < 0 ? rootKids : nodes[n.parent].kids;
      if (n.pos + 1 < sib.length) return sib[n.pos + 1];
    }
    return -1;
  }
  function visiblePrev(i) {
    var n = nodes[i], sib = n.parent < 0 ? rootKids : nodes[n.parent].kids;
    if (n.pos === 0) return n.parent;
    var j = sib[n.pos - 1];
    while (nodes[j].open && nodes[j].kids.length) j = nodes[j].kids[nodes[j].kids.length - 1];
    return j;
  }
  function focusNode(i) {
    if (i < 0) return;
    var n = ensureItem(i);
    setTabStop(n.a);
    n.a.focus({ preventScroll: true });
    scrollIntoPane(n.row, treePane);
  }

  treeEl.addEventListener('click', function (e) {
    var row = e.target.closest('.tw-row');
    if (!row) return;
    var a = row.querySelector('.tw-link'), i = +a.getAttribute('data-i');
    if (e.target.classList.contains('tw-twisty')) { setOpen(i, !nodes[i].open); return; }
    if (e.target.closest('.tw-link') && !e.ctrlKey && !e.metaKey && !e.shiftKey && e.button === 0) {
      setTabStop(a);
      if (nodes[i].kids.length && !nodes[i].open) setOpen(i, true);
    }
  });
  treeEl.addEventListener('keydown', function (e) {
    var a = e.target.closest('.tw-link');
    if (!a || e.altKey || e.ctrlKey || e.metaKey) return;
    var i = +a.getAttribute('data-i'), n = nodes[i], handled = true;
    switch (e.key) {
      case 'ArrowDown': focusNode(visibleNext(i)); break;
      case 'ArrowUp': focusNode(visiblePrev(i)); break;
      case 'ArrowRight':
        if (n.kids.length && !n.open) setOpen(i, true); else if (n.kids.length) focusNode(n.kids[0]);
        break;
      case 'ArrowLeft':
        if (n.open) setOpen(i, false); else focusNode(n.parent);
        break;
      case 'Home': if (rootKids.length) focusNode(rootKids[0]); break;
      case 'End':
        var last = rootKids[rootKids.length - 1];
        while (last !== undefined && nodes[last].open && nodes[last].kids.length) last = nodes[last].kids[nodes[last].kids.length - 1];
        if (last !== undefined) focusNode(last);
        break;
      default: handled = false;
    }
    if (handled) e.preventDefault();
  });

  // --- Showing a topic. ---
  var current = -1;          // index of the shown node in the contents, -1 when none
  var currentEntry = null;   // {id, title, file} of the shown topic
  var frameUrl = null;       // page address the frame holds, null when unknown
  var ourLoad = false;       // the frame's next load is one we asked for
  var frameStarted = false;
  var urlIndex = null;       // page address -> entry, built when first needed
  var highlightNext = null;  // query words to mark in the next page shown from search
  var searchPending = null;  // a deep link that waits for the search index

  function entryFor(id) {
    if (byId.has(id)) { var n = nodes[byId.get(id)]; return { id: n.id, title: n.title, file: n.file, i: n.i }; }
    var x = extras.get(id);
    return x ? { id: id, title: x.title, file: x.file, i: -1 } : null;
  }
  function decoded(h) {
    try { return decodeURIComponent(h); } catch (e) { return h; /* keep it as written */ }
  }
  // The hash names a topic, and may name a section of it after a "/" (the
  // topic's part is encoded, so it holds no "/" of its own).
  function hashId() {
    var h = location.hash.slice(1), cut = h.indexOf('/');
    if (cut >= 0 && entryFor(decoded(h.slice(0, cut)))) return decoded(h.slice(0, cut));
    return decoded(h);
  }
  function hashAnchor() {
    var h = location.hash.slice(1), cut = h.indexOf('/');
    return cut >= 0 && entryFor(decoded(h.slice(0, cut))) ? decoded(h.slice(cut + 1)) : '';
  }
  function route() {
    var id = hashId(), entry = id ? entryFor(id) : null;
    if (!entry && id && searchState === 'loading') {
      searchPending = id; // may be a topic that only the search index knows
      if (!currentEntry) showMessage('Loading\u2026');
      return;
    }
    searchPending = null;
    if (!entry) {
      if (!nodes.length) {
        showMessage(!window.__TW_TOC ? 'The contents (toc.js) could not be loaded.'
          : id ? 'The topic \u201c' + id + '\u201d was not found.' : 'This help has no topics.');
        return;
      }
      showMessage(id ? 'The topic \u201c' + id + '\u201d was not found; showing the first topic.' : '');
      entry = entryFor(nodes[0].id);
      history.replaceState(null, '', hashFor(entry.id));
    } else {
      showMessage('');
    }
    show(entry, true);
  }
  function show(entry, navigate) {
    currentEntry = entry;
    current = entry.i;
    doc.title = entry.title && entry.title !== projectTitle ? entry.title + ' \u2013 ' + projectTitle : projectTitle;
    if (navigate) navigateFrame(entry.file, hashAnchor());
    if (current >= 0 && navigate) { ensureItem(current); setOpen(current, true); } // show its subtopics
    markCurrentInTree(current, true);
    renderCrumbs(entry);
    renderPager();
  }
  function navigateFrame(file, anchor) {
    var url = pageUrl(file);
    if (url === frameUrl) { if (anchor) toFrame({ tw: 'scroll', anchor: anchor }); return; }
    frameUrl = url;
    ourLoad = true;
    if (anchor) url += '#' + encodeURIComponent(anchor);
    if (!frameStarted) { frameStarted = true; frame.src = url; return; }
    // replace() keeps the frame's moves out of the history; the hash already records them
    try { frame.contentWindow.location.replace(url); } catch (e) { frame.src = url; }
  }
  function renderCrumbs(entry) {
    crumbsEl.textContent = '';
    var chain = [];
    if (entry.i >= 0) for (var p = nodes[entry.i].parent; p >= 0; p = nodes[p].parent) chain.unshift(p);
    chain.forEach(function (p) {
      var li = el('li'), a = el('a', null, nodes[p].title || nodes[p].id);
      a.href = hashFor(nodes[p].id);
      li.appendChild(a); crumbsEl.appendChild(li);
    });
    var last = el('li', null, entry.title || entry.id);
    last.setAttribute('aria-current', 'page');
    crumbsEl.appendChild(last);
  }
  function renderPager() {
    [[prevBtn, current - 1, 'Previous'], [nextBtn, current + 1, 'Next']].forEach(function (b) {
      var ok = current >= 0 && b[1] >= 0 && b[1] < nodes.length;
      if (ok) {
        b[0].href = hashFor(nodes[b[1]].id);
        b[0].setAttribute('title', b[2] + ': ' + (nodes[b[1]].title || nodes[b[1]].id) + ' (' + b[2].charAt(0).toLowerCase() + ')');
        b[0].removeAttribute('aria-disabled');
      } else {
        b[0].removeAttribute('href');
        b[0].setAttribute('aria-disabled', 'true');
      }
    });
  }
  function step(delta) {
    var i = current + delta;
    if (current < 0 || i < 0 || i >= nodes.length) return;
    openHash(hashFor(nodes[i].id));
  }
  // Goes to a topic by its hash; the hash we are on already shows its topic
  // again (the frame may have followed a link away from it).
  function openHash(hash) {
    if (hash === location.hash) route(); else location.hash = hash;
  }
  doc.addEventListener('click', function (e) {
    var a = e.target.closest && e.target.closest('a[href^="#"]');
    if (!a || e.defaultPrevented || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
    if (a.getAttribute('href') === location.hash) { e.preventDefault(); route(); closeDrawerIfNarrow(); }
  });

  function entryForUrl(href) {
    if (!urlIndex) {
      urlIndex = new Map();
      nodes.forEach(function (n) { var u = pageUrl(n.file); if (!urlIndex.has(u)) urlIndex.set(u, n.id); });
      extras.forEach(function (x, id) { var u = pageUrl(x.file); if (!urlIndex.has(u)) urlIndex.set(u, id); });
    }
    var id = urlIndex.get(href.split('#')[0]);
    return id === undefined ? null : entryFor(id);
  }

  // The frame moved. Where its page can be read (a web server, or a browser
  // that lets pages from disk see each other) the contents follow it; opened
  // from disk in browsers that keep every file apart, a move we did not ask
  // for (a link inside the page) cannot be traced, so the tree stops
  // claiming a current topic until the reader picks one.
  frame.addEventListener('load', function () {
    var href = null, mine = ourLoad;
    ourLoad = false;
    try { href = frame.contentWindow.location.href; } catch (e) { href = null; }
    if (href === 'about:blank') return;
    if (!performance.getEntriesByName('tw-topic').length) performance.mark('tw-topic');
    if (href) {
      var here = href.split('#')[0];
      hookFrame();
      if (here !== frameUrl) {
        frameUrl = here;
        var entry = entryForUrl(href);
        if (entry) { history.replaceState(null, '', hashFor(entry.id)); show(entry, false); } else lostTrack();
      }
    } else if (!mine && !agentSeen) {
      frameUrl = null;
      lostTrack();
    }
  });

  // --- The channel to the agent in topic pages (see twTopicAgent). ---
  var agentSeen = false;     // pages of this site carry the agent: they report every move
  function toFrame(m) { try { frame.contentWindow.postMessage(m, '*'); } catch (e) { /* no page */ } }
  function markWords(terms, typos) {
    var fdoc = frameDoc();
    if (fdoc && !fdoc.documentElement.hasAttribute('data-tw-agent')) markInPage(fdoc, terms, typos);
    else toFrame({ tw: 'mark', terms: terms, typos: typos || [] });
  }
  // The page in the frame says which page it is: the contents, address and
  // pager follow it (it may have moved by itself, or back in the history).
  function onAgentTopic(href) {
    agentSeen = true;
    var here = href.split('#')[0], entry = entryForUrl(href);
    if (here !== frameUrl) {
      frameUrl = here;
      if (entry) { history.replaceState(null, '', hashFor(entry.id)); show(entry, false); } else lostTrack();
    }
    var hello = { tw: 'viewer', theme: effectiveTheme(), base: location.href.split('#')[0], id: entry ? entry.id : '' };
    if (highlightNext) { hello.terms = highlightNext.terms; hello.typos = highlightNext.typos; highlightNext = null; }
    var anchor = hashAnchor();
    if (anchor && href.indexOf('#') < 0) hello.anchor = anchor;
    toFrame(hello);
  }
  // A link in the page to another page of the site: a topic goes through the
  // address (so Back returns), anything else is left to the page.
  function onAgentLink(href) {
    var entry = entryForUrl(href);
    if (!entry) { toFrame({ tw: 'go', href: href }); return; }
    var cut = href.indexOf('#'), anchor = cut >= 0 ? decoded(href.slice(cut + 1)) : '';
    openHash(hashFor(entry.id) + (anchor ? '/' + encodeURIComponent(anchor) : ''));
  }
  window.addEventListener('message', function (e) {
    var m = e.data;
    if (e.source !== frame.contentWindow || !m || typeof m !== 'object' || typeof m.tw !== 'string') return;
    if (m.tw === 'topic') onAgentTopic(str(m.href));
    else if (m.tw === 'open') onAgentLink(str(m.href));
    else if (m.tw === 'key') onShortcut(str(m.key));
  });
  function lostTrack() {
    markCurrentInTree(-1, false);
    crumbsEl.textContent = '';
    doc.title = projectTitle;
  }

  // Same-origin pages only: links to topics go through the hash, keys reach
  // our shortcuts, and words found by a search are marked.
  function frameDoc() {
    try { return frame.contentDocument; } catch (e) { return null; }
  }
  function hookFrame() {
    var fdoc = frameDoc();
    if (!fdoc || fdoc.__twHooked || fdoc.documentElement.hasAttribute('data-tw-agent')) return;
    fdoc.__twHooked = true;
    fdoc.addEventListener('click', function (e) {
      var a = e.target.closest && e.target.closest('a[href]');
      if (!a || e.defaultPrevented || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
      var entry = entryForUrl(a.href);
      if (entry && !a.hash) { e.preventDefault(); openHash(hashFor(entry.id)); return; }
      // other sites often refuse to be shown in a frame: they get a tab of their own
      if (/^https?:/i.test(a.href) && a.origin !== location.origin && !a.target) { a.target = '_blank'; a.rel = 'noopener'; }
    });
    fdoc.addEventListener('keydown', onGlobalKey);
    if (highlightNext) { markInPage(fdoc, highlightNext.terms, highlightNext.typos); highlightNext = null; }
  }
  // Pages without the agent (from an older export) that the viewer can reach.
  function markInPage(fdoc, terms, typos) {
    twMarkTerms(fdoc, engine, terms, typos, null, function (m) {
      m.style.cssText = 'background:#fff0a0;color:#1f2328;border-radius:2px';
    });
  }

  // --- Search. ---
  var engine = null;          // engine functions in the page (highlighting; fallback search)
  var searcher = null;        // {query(q, limit, seq)}
  var searchState = 'loading';
  var searchPct = 0;
  var seq = 0, pendingEnter = false, limit = 30, lastAnswer = null, selected = -1, debounce = 0;

  function setSearchState(state) {
    searchState = state;
    root.setAttribute('data-tw-search', state);
    if (state === 'ready') performance.mark('tw-search-ready');
  }
  function startSearch() {
    performance.mark('tw-search-loaded');
    var data = window.__TW_SEARCH;
    var topics = data && Array.isArray(data.topics) ? data.topics : null;
    if (!topics) { setSearchState('unavailable'); statusIdle(); if (searchPending) route(); return; }
    engine = twSearchEngine();
    topics.forEach(function (t) {
      var id = t && str(t.id);
      if (id && !byId.has(id) && !extras.has(id)) extras.set(id, { title: str(t.title), file: safeFile(t.file, id) });
    });
    urlIndex = null;
    setSearchState('indexing');
    searcher = workerSearcher(topics) || pageSearcher(topics);
    performance.mark('tw-search-started');
    if (searchPending) route();
    if (input.value.trim()) runQuery();
  }
  function onAnswer(a) {
    if (a.seq !== seq) return; // an older query
    renderResults(a);
    if (pendingEnter) { pendingEnter = false; if (a.items.length) openResult(selected >= 0 ? selected : 0); }
  }
  function onProgress(pct) { searchPct = pct; if (input.value.trim() && lastAnswer) statusFor(lastAnswer); }
  function onReady() {
    setSearchState('ready');
    window.__TW_SEARCH = null; // the index holds what it needs
    if (searchPending) route();
    if (input.value.trim()) runQuery(); else statusIdle();
  }
  function workerSearcher(topics) {
    var w, url;
    try {
      var src = 'var E = (' + twSearchEngine.toString() + ')();\n(' + twSearchWorker.toString() + ')(E);';
      url = URL.createObjectURL(new Blob([src], { type: 'text/javascript' }));
      w = new Worker(url);
    } catch (e) { return null; }
    var failed = false, ready = false, fallback = null;
    w.onmessage = function (ev) {
      var m = ev.data;
      if (m.type === 'answer') onAnswer(m);
      else if (m.type === 'progress') onProgress(m.pct);
      else if (m.type === 'ready') { ready = true; URL.revokeObjectURL(url); onReady(); }
    };
    w.onerror = function (ev) {
      if (ev && ev.preventDefault) ev.preventDefault();
      if (failed || ready) return;
      failed = true;
      w.terminate();
      fallback = pageSearcher(topics); // the worker could not run here: search in the page
      if (input.value.trim()) runQuery();
    };
    // Copying the topics to the worker takes a while: a few hundred at a time,
    // each in its own task, so the page never stops responding for long.
    var sent = 0, pump = new MessageChannel();
    pump.port1.onmessage = function () {
      if (failed) return;
      try {
        var end = Math.min(topics.length, sent + 400), part = [];
        for (; sent < end; sent++) {
          var t = topics[sent] || {};
          part.push({ id: str(t.id), title: str(t.title), file: str(t.file), text: str(t.text), keywords: str(t.keywords) });
        }
        w.postMessage({ type: 'part', topics: part });
        if (sent < topics.length) pump.port2.postMessage(0); else w.postMessage({ type: 'load' });
      } catch (e) { w.onerror(null); }
    };
    pump.port2.postMessage(0);
    return {
      query: function (q, lim, s) {
        if (fallback) fallback.query(q, lim, s); else w.postMessage({ type: 'query', q: q, limit: lim, seq: s });
      }
    };
  }
  function pageSearcher(topics) {
    var index = new engine.Index(topics), ticker = new MessageChannel(), lastPct = -1;
    ticker.port1.onmessage = function () {
      if (index.indexText(12)) { onReady(); return; }
      var pct = Math.floor(100 * index.textDone / Math.max(1, index.n));
      if (pct !== lastPct) { lastPct = pct; onProgress(pct); }
      ticker.port2.postMessage(0);
    };
    ticker.port2.postMessage(0);
    return {
      query: function (q, lim, s) {
        var a = engine.answer(index, q, lim);
        a.seq = s;
        Promise.resolve().then(function () { onAnswer(a); });
      }
    };
  }
  function loadSearchScript() {
    if (window.__TW_SEARCH) { startSearch(); return; }
    var s = doc.createElement('script');
    s.src = 'search.js';
    s.async = true;
    s.onload = startSearch;
    s.onerror = function () { setSearchState('unavailable'); statusIdle(); if (searchPending) route(); };
    doc.body.appendChild(s);
  }

  function statusIdle() {
    if (searchState === 'unavailable') statusEl.textContent = 'Search is not available: the search index (search.js) could not be loaded.';
    else if (!input.value.trim()) statusEl.textContent = '';
  }
  function statusFor(a) {
    var text;
    if (!a.total) text = 'No topics found.';
    else text = (a.total === 1 ? '1 topic' : a.total + ' topics') + (a.any ? ' with some of the words' : '');
    if (a.partial && searchState !== 'ready') text += ' \u2013 still indexing the pages (' + searchPct + '%)';
    statusEl.textContent = text;
  }
  function showResultsPane(on) {
    resultsPane.hidden = !on;
    treePane.hidden = on;
    input.setAttribute('aria-expanded', String(on));
    if (!on) {
      input.removeAttribute('aria-activedescendant');
      if (current >= 0) markCurrentInTree(current, true);
    }
  }
  function runQuery() {
    clearTimeout(debounce);
    var q = input.value;
    if (!q.trim()) {
      seq++; lastAnswer = null; resultsEl.textContent = ''; moreBtn.hidden = true;
      showResultsPane(false); statusIdle();
      return;
    }
    showResultsPane(true);
    if (!searcher) {
      statusEl.textContent = searchState === 'unavailable'
        ? 'Search is not available: the search index (search.js) could not be loaded.'
        : 'Loading the search index\u2026';
      return;
    }
    searcher.query(q, limit, ++seq);
  }
  function appendPieces(parent, list) {
    for (var i = 0; i < list.length; i++) {
      var text = str(list[i][0]);
      if (list[i][1]) parent.appendChild(el('mark', null, text));
      else parent.appendChild(doc.createTextNode(text));
    }
  }
  function pathOf(id) {
    if (!byId.has(id)) return '';
    var names = [];
    for (var p = nodes[byId.get(id)].parent; p >= 0; p = nodes[p].parent) names.unshift(nodes[p].title || nodes[p].id);
    return names.join(' \u203a ');
  }
  function renderResults(a) {
    lastAnswer = a;
    resultsEl.setAttribute('data-tw-query', a.q); // which words the list answers
    var keep = selected;
    resultsEl.textContent = '';
    var frag = doc.createDocumentFragment();
    a.items.forEach(function (item, k) {
      var li = el('li');
      li.setAttribute('role', 'none');
      var link = el('a', 'tw-result');
      link.id = 'tw-r-' + k;
      link.href = hashFor(str(item.id));
      link.setAttribute('role', 'option');
      link.setAttribute('aria-selected', 'false');
      link.tabIndex = -1;
      var title = el('span', 'tw-result-title');
      appendPieces(title, item.title.length ? item.title : [[item.id, 0]]);
      link.appendChild(title);
      var path = pathOf(str(item.id));
      if (path) link.appendChild(el('span', 'tw-result-path', path));
      if (item.snippet.length) {
        var snip = el('span', 'tw-result-snippet');
        appendPieces(snip, item.snippet);
        link.appendChild(snip);
      }
      li.appendChild(link);
      frag.appendChild(li);
    });
    resultsEl.appendChild(frag);
    moreBtn.hidden = a.total <= a.items.length;
    select(keep < a.items.length ? keep : -1, false);
    statusFor(a);
  }
  function select(k, scroll) {
    var old = resultsEl.querySelector('[aria-selected="true"]');
    if (old) old.setAttribute('aria-selected', 'false');
    selected = k;
    var link = k >= 0 ? $('tw-r-' + k) : null;
    if (link) {
      link.setAttribute('aria-selected', 'true');
      input.setAttribute('aria-activedescendant', link.id);
      if (scroll) scrollIntoPane(link, resultsPane);
    } else {
      input.removeAttribute('aria-activedescendant');
    }
  }
  function openResult(k) {
    var link = $('tw-r-' + k);
    if (!link) return;
    var terms = lastAnswer ? { terms: lastAnswer.terms, typos: lastAnswer.typos || [] } : null;
    if (link.getAttribute('href') === location.hash && frameUrl) {
      if (terms) markWords(terms.terms, terms.typos); // already shown
    } else {
      highlightNext = terms;
      openHash(link.getAttribute('href'));
    }
    closeDrawerIfNarrow();
  }

  input.addEventListener('input', function () {
    clearTimeout(debounce);
    limit = 30; selected = -1;
    debounce = setTimeout(runQuery, input.value.trim() ? 120 : 0);
  });
  input.addEventListener('keydown', function (e) {
    var count = lastAnswer && !resultsPane.hidden ? lastAnswer.items.length : 0;
    switch (e.key) {
      case 'ArrowDown':
        if (count) { e.preventDefault(); select(Math.min(count - 1, selected + 1), true); }
        break;
      case 'ArrowUp':
        if (count) { e.preventDefault(); select(Math.max(-1, selected - 1), true); }
        break;
      case 'Enter':
        e.preventDefault();
        if (input.value.trim() && (!lastAnswer || lastAnswer.q !== input.value)) {
          // answer the newest words first, then open
          pendingEnter = true; runQuery();
        } else if (count) openResult(selected >= 0 ? selected : 0);
        break;
      case 'Escape':
        e.preventDefault();
        if (input.value) { input.value = ''; runQuery(); } else { input.blur(); closeDrawerIfNarrow(); }
        break;
    }
  });
  resultsEl.addEventListener('click', function (e) {
    var link = e.target.closest('.tw-result');
    if (!link || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey) return;
    e.preventDefault();
    var k = +link.id.slice(5);
    select(k, false);
    openResult(k);
  });
  moreBtn.addEventListener('click', function () { limit += 30; runQuery(); });

  // --- Keyboard shortcuts anywhere outside text fields. ---
  function isTextField(t) {
    return t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.nodeName));
  }
  function onShortcut(key) {
    switch (key) {
      case '/': case 's': case 'S': focusSearch(); return true;
      case 'n': case 'N': step(1); return true;
      case 'p': case 'P': step(-1); return true;
      case 'Escape': closeDrawerIfNarrow(); return false;
    }
    return false;
  }
  function onGlobalKey(e) {
    if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey || isTextField(e.target)) return;
    if (onShortcut(e.key)) e.preventDefault();
  }
  doc.addEventListener('keydown', onGlobalKey);
  function focusSearch() {
    if (narrowQuery.matches) setDrawer(true);
    else if (app.classList.contains('tw-side-closed')) toggleSidebar();
    window.focus(); // the keys may come from the page in the frame
    input.focus();
    input.select();
  }

  // --- Sidebar: a drawer on phones, collapsible and resizable elsewhere. ---
  var menuBtn = $('tw-menu');
  function sidebarVisible() {
    return narrowQuery.matches ? app.classList.contains('tw-side-open') : !app.classList.contains('tw-side-closed');
  }
  function syncMenu() { menuBtn.setAttribute('aria-expanded', String(sidebarVisible())); }
  function setDrawer(open) { app.classList.toggle('tw-side-open', open); syncMenu(); }
  function closeDrawerIfNarrow() { if (narrowQuery.matches && app.classList.contains('tw-side-open')) setDrawer(false); }
  function toggleSidebar() {
    if (narrowQuery.matches) { setDrawer(!app.classList.contains('tw-side-open')); return; }
    var closed = app.classList.toggle('tw-side-closed');
    store('tw-side', closed ? 'closed' : null);
    syncMenu();
  }
  menuBtn.addEventListener('click', toggleSidebar);
  $('tw-scrim').addEventListener('click', function () { setDrawer(false); });
  if (narrowQuery.addEventListener) narrowQuery.addEventListener('change', syncMenu);
  if (stored('tw-side') === 'closed') app.classList.add('tw-side-closed');
  window.addEventListener('hashchange', function () { closeDrawerIfNarrow(); route(); });

  (function resizer() {
    var handle = $('tw-resizer'), width = parseInt(stored('tw-side-width'), 10);
    if (width >= 160) app.style.setProperty('--tw-sidebar-width', width + 'px');
    handle.addEventListener('pointerdown', function (e) {
      if (e.button !== 0) return;
      e.preventDefault();
      handle.setPointerCapture(e.pointerId);
      handle.classList.add('tw-dragging');
      frame.style.pointerEvents = 'none';
      var move = function (ev) {
        width = Math.round(Math.max(160, Math.min(ev.clientX, window.innerWidth * 0.7)));
        app.style.setProperty('--tw-sidebar-width', width + 'px');
      };
      var up = function () {
        handle.removeEventListener('pointermove', move);
        handle.removeEventListener('pointerup', up);
        handle.removeEventListener('pointercancel', up);
        handle.classList.remove('tw-dragging');
        frame.style.pointerEvents = '';
        if (width >= 160) store('tw-side-width', String(width));
      };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', up);
      handle.addEventListener('pointercancel', up);
    });
  })();

  // --- Light and dark. A choice equal to the system's is forgotten, so the
  // viewer follows the system again. ---
  var themeBtn = $('tw-theme');
  function effectiveTheme() { return root.getAttribute('data-theme') || (darkQuery.matches ? 'dark' : 'light'); }
  function syncTheme() {
    var theme = effectiveTheme();
    themeBtn.setAttribute('aria-pressed', String(theme === 'dark'));
    themeBtn.title = theme === 'dark' ? 'Dark mode is on: switch to light' : 'Light mode is on: switch to dark';
    themeBtn.classList.toggle('tw-is-dark', theme === 'dark');
    // the page in the frame follows, and the next one knows before it first paints
    frame.name = 'tw-topic-' + theme;
    toFrame({ tw: 'theme', theme: theme });
  }
  themeBtn.addEventListener('click', function () {
    var next = effectiveTheme() === 'dark' ? 'light' : 'dark';
    if (next === (darkQuery.matches ? 'dark' : 'light')) { root.removeAttribute('data-theme'); store('tw-theme', null); }
    else { root.setAttribute('data-theme', next); store('tw-theme', next); }
    syncTheme();
  });
  if (darkQuery.addEventListener) darkQuery.addEventListener('change', syncTheme);
  syncTheme();

  // --- Start: brand, tree, first topic; then the search index. ---
  var brand = $('tw-brand');
  brand.textContent = projectTitle;
  if (nodes.length) brand.href = hashFor(nodes[0].id);
  setSearchState('loading');
  if (!window.__TW_TOC) showMessage('The contents (toc.js) could not be loaded.');
  fillTo(rootBox, BATCH);
  if (narrowQuery.matches) setDrawer(false); else syncMenu();
  route();
  performance.mark('tw-contents');
  // The index script is large: fetch it once the first page is on its way,
  // so that the tree and the page come first.
  var searchStarted = false;
  function kickSearch() { if (!searchStarted) { searchStarted = true; loadSearchScript(); } }
  frame.addEventListener('load', function () { setTimeout(kickSearch, 0); }, { once: true });
  setTimeout(kickSearch, 400);
  input.addEventListener('focus', kickSearch);
})();
