#!/usr/bin/env bash
# HTML import benchmark: tomewise-cli import --recursive over a generated site of N pages in
# nested folders, each page with two images (one shared by every page of its folder), a style
# sheet with an @import and url() files, and links to its neighbours.
#   bench/import.sh [N] [RUNS] [WORKDIR]      (defaults: 1000 3 /tmp/tomewise-bench-import)
# Prints pages per second and the peak resident memory of each run.
set -euo pipefail
N=${1:-1000}; RUNS=${2:-3}; W=${3:-/tmp/tomewise-bench-import}
here=$(cd "$(dirname "$0")/.." && pwd)
cli=$here/build/bin/tomewise-cli
cmake --build "$here/build" --target tomewise-cli >/dev/null

SITE=$W/site-$N
if [ ! -f "$SITE/.done" ]; then
  rm -rf "$SITE"
  python3 - "$SITE" "$N" <<'PY'
import os, sys, zlib, struct
site, n = sys.argv[1], int(sys.argv[2])
def png(seed):
    # A valid 8x8 RGB PNG whose colour depends on the seed, so every file differs.
    raw = b''.join(b'\0' + bytes([seed % 256, (seed * 7) % 256, (seed * 13) % 256]) * 8 for _ in range(8))
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
per_folder = 50
os.makedirs(f'{site}/css', exist_ok=True)
open(f'{site}/css/base.css', 'w').write('@import "fonts.css";\nbody { background: url(../img/bg.png); }\n')
open(f'{site}/css/fonts.css', 'w').write('.x { background: url("../img/bg.png"); display: flex; }\n')
os.makedirs(f'{site}/img', exist_ok=True)
open(f'{site}/img/bg.png', 'wb').write(png(0))
for i in range(n):
    folder = f'{site}/part{i // per_folder:03d}/sub{(i // 10) % 5}'
    os.makedirs(f'{folder}/img', exist_ok=True)
    open(f'{folder}/img/page{i}.png', 'wb').write(png(i + 1))
    shared = f'{folder}/img/shared.png'
    if not os.path.exists(shared):
        open(shared, 'wb').write(png(i + 7))
    prev_link = f'<a href="page{i - 1}.html">previous</a>' if i % 10 else ''
    body = ''.join(f'<p>Paragraph {k} of page {i} with <b>bold</b> text, a <a href="#s{k}">link</a> '
                   f'and some words to make it a realistic size.</p>\n' for k in range(20))
    open(f'{folder}/page{i}.html', 'w').write(
        f'<!DOCTYPE html><html><head><title>Page {i}</title><meta charset="utf-8">'
        f'<link rel="stylesheet" href="../../css/base.css"><script>var x = {i};</script></head>'
        f'<body class="doc"><header><h1>Page {i}</h1></header><section>{body}'
        f'<img src="img/page{i}.png" alt="p"><img src="img/shared.png" alt="s" onerror="x()">'
        f'{prev_link}</section></body></html>\n')
open(f'{site}/.done', 'w').write('')
PY
fi

for run in $(seq 1 "$RUNS"); do
  P=$W/project-$run
  rm -rf "$P" "$P.twp"
  mkdir -p "$P"
  cp -r "$here/examples/Garden Guide" "$P/Bench"
  printf '{"version":"1.0","title":"Bench","root":""}' > "$P/Bench.twp"
  sync
  out=$( { /usr/bin/time -f '%e %M' "$cli" import "$P/Bench.twp" --recursive "$SITE" >/dev/null; } 2>&1 | tail -1)
  secs=${out% *}; kb=${out#* }
  awk -v n="$N" -v s="$secs" -v kb="$kb" -v r="$run" \
    'BEGIN { printf "run %d: %d pages in %.2f s = %.0f pages/s, peak memory %.1f MB\n", r, n, s, n / (s > 0 ? s : 0.001), kb / 1024 }'
done
"$cli" check-links "$W/project-$RUNS/Bench.twp" | tail -1
