#!/usr/bin/env bash
# Token expansion throughput: 10,000 topics of about 6 KB with ten tokens each, expanded on
# one core with a store loaded once. Fails when it takes longer than the limit (ms, default 500).
# Usage: bench/reuse_expand.sh [build folder] [limit ms]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
limit=${2:-500}
cmake --build "$build" --target tw_test_reuse >/dev/null
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c 0); fi
run() {
    "${pin[@]}" "$build/bin/tw_test_reuse" --gtest_also_run_disabled_tests \
        --gtest_filter='TokenExpansionBench.*'
}
best=""
for attempt in 1 2 3; do
    out=$(run)
    echo "$out" | grep '^expanded'
    ms=$(echo "$out" | sed -n 's/^BENCH_MS //p')
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "best of 3: ${best} ms (limit ${limit} ms)"
[ "$best" -le "$limit" ]
