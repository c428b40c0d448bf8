#!/usr/bin/env bash
# CHM and PDF publishing benchmark: a generated project of N topics published by tomewise-cli,
# with the time of the external program (help compiler, PDF printer) shown apart from ours.
#
#   bench/chm_pdf.sh [chm|pdf|all] [N] [RUNS] [WORKDIR] [--generators DIR]   (defaults: all 1000 1 /tmp/tomewise-bench)
#
# Needs: a build with the Qt programs (tomewise-print-pdf) in $BUILD (default build/),
# python3, poppler-utils (pdfinfo). Each format has its own section below.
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
# PDF: manual.html, style.css and assets written by us, manual.pdf by the printer.
# TOMEWISE_TIMINGS=1 makes tomewise-cli print the exporter's phases on stderr:
#   pdf timings: manual S s, styles+assets S s, printer S s, wait S s, finish S s
# Our part is the whole run minus the printer (process start to end) and the wait after it;
# finish (bookmarks, title and page numbers added to the printed PDF) is shown against the
# printer's time.
# ---------------------------------------------------------------------------------------------
bench_pdf() {
    [ -x "$build/bin/tomewise-print-pdf" ] || echo "note: no tomewise-print-pdf in $build/bin, a browser prints" >&2
    local runs=$W/pdf.runs out=$W/out-pdf
    rm -f "$runs"
    for i in $(seq "$RUNS"); do
        rm -rf "$out"
        local t0 t1
        t0=$(date +%s%N)
        TOMEWISE_TIMINGS=1 "$cli" publish --pdf --output "$out" "$P/Bench.twp" >/dev/null 2>"$W/pdf.err" \
            || { cat "$W/pdf.err" >&2; return 1; }
        t1=$(date +%s%N)
        local line
        line=$(grep '^pdf timings:' "$W/pdf.err")
        # wall manual styles printer wait finish (ms); finish is found by its name
        echo "$(( (t1 - t0) / 1000000 ))" \
             "$(echo "$line" | awk '{ print $4 * 1000, $7 * 1000, $10 * 1000, $13 * 1000 }')" \
             "$(echo "$line" | awk '{ for (i = 1; i < NF; i++) if ($i == "finish") print $(i + 1) * 1000 }')" >> "$runs"
    done
    local wall manual styles printer wait finish
    wall=$(awk '{ print $1 }' "$runs" | median)
    manual=$(awk '{ print $2 }' "$runs" | median)
    styles=$(awk '{ print $3 }' "$runs" | median)
    printer=$(awk '{ print $4 }' "$runs" | median)
    wait=$(awk '{ print $5 }' "$runs" | median)
    finish=$(awk '{ print $6 }' "$runs" | median)
    local pages size
    pages=$(pdfinfo "$out/manual.pdf" | awk '/^Pages:/ { print $2 }')
    size=$(stat -c %s "$out/manual.html")
    awk -v n="$N" -v r="$RUNS" -v w="$wall" -v m="$manual" -v s="$styles" -v p="$printer" -v x="$wait" \
        -v f="$finish" -v pages="$pages" -v size="$size" 'BEGIN {
        ours = w - p - x
        printf "PDF, %d topics, %d run(s), medians; manual.html %.1f MB, %d pages\n", n, r, size / 1e6, pages
        printf "  whole export   %9.3f s\n", w / 1000
        printf "  printer        %9.3f s   (tomewise-print-pdf from start to exit; wait after it %.3f s)\n", p / 1000, x / 1000
        printf "  ours           %9.3f s   = %.2f %% of the whole (manual %.3f s, style and assets %.3f s,\n", ours / 1000, 100 * ours / w, m / 1000, s / 1000
        printf "                               the rest is process start and loading the project)\n"
        printf "  finish         %9.3f s   = %.2f %% of the printer (bookmarks, title, page numbers)\n", f / 1000, (p > 0 ? 100 * f / p : 0)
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
