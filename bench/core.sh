#!/usr/bin/env bash
# Core benchmark: load, save and token expansion over a generated project of N topics.
#   bench/core.sh [N] [RUNS] [WORKDIR] [--generators DIR]   (defaults: 10000 5 /tmp/tomewise-bench)
set -euo pipefail
source "$(dirname "$0")/generators.sh"; find_generators "$@"; set -- "${bench_args[@]}"
N=${1:-10000}; RUNS=${2:-5}; W=${3:-/tmp/tomewise-bench}
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$here/build" --target tw_bench_core >/dev/null
P=$W/project-$N
[ -d "$P/Bench" ] || python3 "$gen/gen_project.py" "$P" --topics "$N" >/dev/null
cat "$P"/Bench/topics/* "$P"/Bench/meta/* > /dev/null 2>&1 || true
"$here/build/bin/tw_bench_core" "$P/Bench.twp" "$RUNS"
