#!/usr/bin/env bash
# CHM and PDF publishing benchmark: a generated project of N topics published by tomewise-cli,
# with the time of the external program (help compiler, PDF printer) shown apart from ours.
#
#   bench/chm_pdf.sh [chm|pdf|all] [N] [RUNS] [WORKDIR] [--generators DIR]   (defaults: all 1000 1 /tmp/tomewise-bench)
#
# Needs: a build with the Qt programs (tomewise-print-pdf) in $BUILD (default build/),
# python3, poppler-utils (pdfinfo); chromium for the PDF comparison (optional). Each format has its own section below.
set -euo pipefail
source "$(dirname "$0")/generators.sh"; find_generators "$@"; set -- "${bench_args[@]}"
WHAT=${1:-all}; N=${2:-1000}; RUNS=${3:-1}; W=${4:-/tmp/tomewise-bench}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
case $build in /*) ;; *) build=$here/$build ;; esac
cli=$build/bin/tomewise-cli
[ -x "$cli" ] || { echo "build tomewise-cli first (scripts/setup), or set BUILD" >&2; exit 1; }
mkdir -p "$W"
P=$W/project-$N
[ -d "$P/Bench" ] || python3 "$gen/gen_project.py" "$P" --topics "$N" >/dev/null
cat "$P"/Bench/topics/* > /dev/null   # warm cache

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# ---------------------------------------------------------------------------------------------
# PDF: manual.html, style.css and assets written by us, manual.pdf printed (in parts side by
# side for a long manual, joined with qpdf). TOMEWISE_TIMINGS=1 makes tomewise-cli print the
# exporter's phases on stderr:
#   pdf timings: manual S s, styles+assets S s, printer S s, wait S s, join S s, finish S s
# (finish: bookmarks, title and page numbers added to the joined PDF).
# Beside it, in the same run, Chromium prints the same manual.html:
#   chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer --print-to-pdf=F URL
# Ours is the whole export (process start to end); so is Chromium's. Set CHROMIUM=none to skip
# it, or CHROMIUM=/path/to/browser for another one.
# ---------------------------------------------------------------------------------------------
bench_pdf() {
    [ -x "$build/bin/tomewise-print-pdf" ] || echo "note: no tomewise-print-pdf in $build/bin, a browser prints" >&2
    local chromium=${CHROMIUM:-$(command -v chromium || true)}
    [ "$chromium" = none ] && chromium=""
    [ -n "$chromium" ] || echo "note: no chromium to compare with (Debian: apt-get install -y chromium)" >&2
    local runs=$W/pdf.runs out=$W/out-pdf load0 load1
    rm -f "$runs"
    load0=$(cut -d' ' -f1-3 /proc/loadavg)
    for i in $(seq "$RUNS"); do
        rm -rf "$out"
        local t0 t1 t2 t3 chrome=0
        t0=$(date +%s%N)
        TOMEWISE_TIMINGS=1 "$cli" publish --pdf --output "$out" "$P/Bench.twp" >/dev/null 2>"$W/pdf.err" \
            || { cat "$W/pdf.err" >&2; return 1; }
        t1=$(date +%s%N)
        if [ -n "$chromium" ]; then
            rm -f "$W/chromium.pdf"
            t2=$(date +%s%N)
            "$chromium" --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
                --print-to-pdf="$W/chromium.pdf" "file://$out/manual.html" >"$W/chromium.log" 2>&1 \
                || { tail -5 "$W/chromium.log" >&2; return 1; }
            t3=$(date +%s%N)
            [ -s "$W/chromium.pdf" ] || { echo "chromium wrote no PDF" >&2; return 1; }
            chrome=$(( (t3 - t2) / 1000000 ))
        fi
        local line
        line=$(grep '^pdf timings:' "$W/pdf.err")
        # wall manual styles printer wait join chromium finish (ms); join and finish are found by
        # name (0 for a build without them)
        echo "$(( (t1 - t0) / 1000000 ))" \
             "$(echo "$line" | awk '{ print $4 * 1000, $7 * 1000, $10 * 1000, $13 * 1000 }')" \
             "$(echo "$line" | awk '{ v = 0; for (i = 1; i < NF; i++) if ($i == "join") v = $(i + 1) * 1000; print v }')" \
             "$chrome" \
             "$(echo "$line" | awk '{ v = 0; for (i = 1; i < NF; i++) if ($i == "finish") v = $(i + 1) * 1000; print v }')" >> "$runs"
    done
    load1=$(cut -d' ' -f1-3 /proc/loadavg)
    local col
    col() { awk -v c="$1" '{ print $c }' "$runs" | median; }
    local pages size chromepages=0
    pages=$(pdfinfo "$out/manual.pdf" | awk '/^Pages:/ { print $2 }')
    size=$(stat -c %s "$out/manual.html")
    [ -n "$chromium" ] && chromepages=$(pdfinfo "$W/chromium.pdf" | awk '/^Pages:/ { print $2 }')
    awk -v n="$N" -v r="$RUNS" -v w="$(col 1)" -v m="$(col 2)" -v s="$(col 3)" -v p="$(col 4)" \
        -v x="$(col 5)" -v j="$(col 6)" -v c="$(col 7)" -v f="$(col 8)" -v pages="$pages" -v cpages="$chromepages" \
        -v size="$size" -v l0="$load0" -v l1="$load1" -v all="$(awk '{ printf "%s%.2f/%.2f", (NR > 1 ? " " : ""), $1 / 1000, $7 / 1000 }' "$runs")" 'BEGIN {
        ours = w - p - x
        printf "PDF, %d topics, %d run(s), medians; manual.html %.1f MB, %d pages\n", n, r, size / 1e6, pages
        printf "  whole export   %9.3f s\n", w / 1000
        printf "  printer        %9.3f s   (tomewise-print-pdf, all parts, from the first start to the last exit; wait after it %.3f s)\n", p / 1000, x / 1000
        printf "  join           %9.3f s   (the parts joined into one PDF)\n", j / 1000
        printf "  finish         %9.3f s   (bookmarks, title, page numbers)\n", f / 1000
        printf "  join + finish  %9.3f s   = %.2f %% of the printer\n", (j + f) / 1000, (p > 0 ? 100 * (j + f) / p : 0)
        printf "  ours           %9.3f s   = %.2f %% of the whole (manual %.3f s, style and assets %.3f s,\n", ours / 1000, 100 * ours / w, m / 1000, s / 1000
        printf "                               join and finish, the rest is process start and loading the project)\n"
        if (c > 0) {
            printf "  Chromium       %9.3f s   (chromium --headless --print-to-pdf on the same manual.html, %d pages)\n", c / 1000, cpages
            printf "  ours/Chromium  %9.2f     (whole export against the Chromium print)\n", w / c
        }
        printf "  each run, ours/Chromium s: %s\n", all
        printf "  load average   %s at the start, %s at the end\n", l0, l1
    }'
}

# ---------------------------------------------------------------------------------------------
# CHM: pages, style sheet, assets, contents, index and project file written by us, help.chm by
# chmcmd. TOMEWISE_TIMINGS=1 makes tomewise-cli print the exporter's phases on stderr:
#   chm timings: pages S s, sources S s, compiler S s
# Our part is the whole run minus the compiler (found, started and waited for).
# ---------------------------------------------------------------------------------------------
bench_chm() {
    command -v chmcmd >/dev/null || { echo "CHM: chmcmd not found (Debian: apt-get install -y fp-utils)"; return; }
    local runs=$W/chm.runs out=$W/out-chm
    rm -f "$runs"
    for i in $(seq "$RUNS"); do
        rm -rf "$out"
        local t0 t1
        t0=$(date +%s%N)
        # A compiler location remembered by whoever runs the benchmark must not be used.
        XDG_CONFIG_HOME=$W/config TOMEWISE_TIMINGS=1 "$cli" publish --chm --output "$out" "$P/Bench.twp" \
            >/dev/null 2>"$W/chm.err" || { cat "$W/chm.err" >&2; return 1; }
        t1=$(date +%s%N)
        local line
        line=$(grep '^chm timings:' "$W/chm.err")
        # wall pages sources compiler (ms)
        echo "$(( (t1 - t0) / 1000000 ))" \
             "$(echo "$line" | awk '{ print $4 * 1000, $7 * 1000, $10 * 1000 }')" >> "$runs"
    done
    local wall pages sources compiler
    wall=$(awk '{ print $1 }' "$runs" | median)
    pages=$(awk '{ print $2 }' "$runs" | median)
    sources=$(awk '{ print $3 }' "$runs" | median)
    compiler=$(awk '{ print $4 }' "$runs" | median)
    local written size
    written=$(ls "$out/topics" | wc -l)
    size=$(stat -c %s "$out/help.chm")
    awk -v n="$N" -v r="$RUNS" -v w="$wall" -v p="$pages" -v s="$sources" -v c="$compiler" \
        -v written="$written" -v size="$size" 'BEGIN {
        ours = w - c
        printf "CHM, %d topics, %d run(s), medians; %d pages, help.chm %.1f MB\n", n, r, written, size / 1e6
        printf "  whole export   %9.3f s\n", w / 1000
        printf "  chmcmd         %9.3f s   (found, started and waited for)\n", c / 1000
        printf "  ours           %9.3f s   = %.2f %% of the whole (pages, style and assets %.3f s,\n", ours / 1000, 100 * ours / w, p / 1000
        printf "                               contents, index, project file and JPEG turning %.3f s,\n", s / 1000
        printf "                               the rest is process start and loading the project)\n"
    }'
}

case $WHAT in
    pdf) bench_pdf ;;
    chm) bench_chm ;;
    all) bench_chm; bench_pdf ;;
    *) echo "usage: $0 [chm|pdf|all] [N] [RUNS] [WORKDIR]" >&2; exit 2 ;;
esac
