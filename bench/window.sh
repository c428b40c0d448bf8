#!/usr/bin/env bash
# Window benchmark: open a generated project of N topics until the tree is shown and the first
# topic is in the editor, then switch between two topics (median of SWITCHES), with peak memory.
#   bench/window.sh [N] [SWITCHES] [WORKDIR]      (defaults: 10000 20 /tmp/tomewise-bench)
#   Generators: ../shared/bench beside the checkout, or TW_BENCH_GENERATORS.
set -euo pipefail
N=${1:-10000}; SWITCHES=${2:-20}; W=${3:-/tmp/tomewise-bench}
here=$(cd "$(dirname "$0")/.." && pwd)
gen=${TW_BENCH_GENERATORS:-$here/../shared/bench}
if [ ! -f "$gen/gen_project.py" ]; then
  echo "The project generator gen_project.py was not found in $gen; set TW_BENCH_GENERATORS." >&2
  exit 2
fi
cmake --build "$here/build" --target tw_bench_window >/dev/null
P=$W/window-$N
[ -d "$P/Bench" ] || python3 "$gen/gen_project.py" "$P" --topics "$N" >/dev/null
cat "$P"/Bench/topics/* "$P"/Bench/meta/* > /dev/null 2>&1 || true
export QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-$([ "$(id -u)" -eq 0 ] && echo 1 || echo 0)}
export XDG_STATE_HOME=$W/state XDG_CONFIG_HOME=$W/config XDG_DATA_HOME=$W/data
run() { "$here/build/bin/tw_bench_window" "$P/Bench.twp" "$SWITCHES"; }
if [ -n "${DISPLAY:-}" ]; then run; else QT_QPA_PLATFORM=offscreen run; fi
