#!/usr/bin/env bash
# WebHelp publishing benchmark: a generated project of N topics published by tomewise-cli,
# next to a plain copy of the same input and Hugo building the equivalent site.
#
#   bench/webhelp.sh [N] [RUNS] [WORKDIR] [--generators DIR]   (defaults: 10000 3 /tmp/tomewise-bench)
#
# Needs: a build in build/ (scripts/setup), python3, GNU time (/usr/bin/time), hugo (optional).
# Prints one row per step: wall seconds (min / median), CPU seconds (median), peak RSS.
set -euo pipefail
source "$(dirname "$0")/generators.sh"; find_generators "$@"; set -- "${bench_args[@]}"
N=${1:-10000}; RUNS=${2:-3}; W=${3:-/tmp/tomewise-bench}
here=$(cd "$(dirname "$0")/.." && pwd)
cli=$here/build/bin/tomewise-cli
[ -x "$cli" ] || { echo "build tomewise-cli first (scripts/setup)" >&2; exit 1; }
mkdir -p "$W"
P=$W/project-$N
[ -d "$P/Bench" ] || python3 "$gen/gen_project.py" "$P" --topics "$N" >/dev/null
cat "$P"/Bench/topics/* > /dev/null   # warm cache, as for every tool below

# timed LABEL CMD...: appends "wall user+sys rss_kib" for one run to $W/LABEL.runs
timed() {
    local label=$1; shift
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$W/time.out" "$@" >/dev/null
    t1=$(date +%s%N)
    read -r u s m < "$W/time.out"
    echo "$(( (t1 - t0) / 1000000 )) $u $s $m" >> "$W/$label.runs"
}

summary() {
    local label=$1 f=$W/$1.runs
    local n med
    n=$(wc -l < "$f"); med=$(( (n + 1) / 2 ))
    local wmin wmed cmed rmed
    wmin=$(awk '{print $1}' "$f" | sort -n | head -1)
    wmed=$(awk '{print $1}' "$f" | sort -n | sed -n "${med}p")
    cmed=$(awk '{print $2 + $3}' "$f" | sort -g | sed -n "${med}p")
    rmed=$(awk '{print $4}' "$f" | sort -n | sed -n "${med}p")
    awk -v l="$label" -v a="$wmin" -v b="$wmed" -v c="$cmed" -v r="$rmed" 'BEGIN {
        printf "%-10s wall %6.3f / %6.3f s (min / median)   cpu %6.2f s   peak %6.0f MiB\n", l, a / 1000, b / 1000, c, r / 1024 }'
}

rm -f "$W"/*.runs
for i in $(seq "$RUNS"); do
    rm -rf "$W/copy"; mkdir "$W/copy"
    timed copy cp -r "$P/Bench/topics" "$P/Bench/assets" "$W/copy"
    rm -rf "$W/out"
    timed tomewise "$cli" publish --webhelp --output "$W/out" "$P/Bench.twp"
done
summary copy
summary tomewise

if command -v hugo >/dev/null; then
    [ -d "$W/site-$N" ] || python3 "$gen/gen_hugo.py" "$P/Bench" "$W/site-$N" >/dev/null
    for i in $(seq "$RUNS"); do
        rm -rf "$W/out-hugo"
        timed hugo hugo --quiet -s "$W/site-$N" -d "$W/out-hugo"
    done
    summary hugo
else
    echo "hugo not installed: apt-get install -y --no-install-recommends hugo"
fi
echo "pages written: $(ls "$W/out/topics" | wc -l) of $N topics"
