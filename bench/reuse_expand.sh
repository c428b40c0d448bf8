#!/usr/bin/env bash
# Token expansion on one core with a store loaded once:
#  - throughput: 10,000 topics of about 6 KB with ten tokens each; fails when the best of three
#    runs takes longer than the limit (ms, default 500);
#  - hostile topics: about 1 MB each (one of 10 MB) of token mixes made to be hard for a
#    backtracking search; fails when the slowest takes longer than its limit (ms, default 500).
# Usage: bench/reuse_expand.sh [build folder] [limit ms] [hostile limit ms]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
limit=${2:-500}
hostile_limit=${3:-500}
cmake --build "$build" --target tw_test_reuse >/dev/null
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c 0); fi
run() {
    "${pin[@]}" "$build/bin/tw_test_reuse" --gtest_also_run_disabled_tests \
        --gtest_filter="TokenExpansionBench.$1"
}
best=""
for attempt in 1 2 3; do
    out=$(run '*TenThousandTopics')
    echo "$out" | grep '^expanded'
    ms=$(echo "$out" | sed -n 's/^BENCH_MS //p')
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "best of 3: ${best} ms (limit ${limit} ms)"
out=$(run '*HostileTopics')
echo "$out" | grep '^hostile:'
slowest=$(echo "$out" | sed -n 's/^BENCH_HOSTILE_MS //p')
echo "slowest hostile topic: ${slowest} ms (limit ${hostile_limit} ms)"
[ "$best" -le "$limit" ] && [ "$slowest" -le "$hostile_limit" ]
