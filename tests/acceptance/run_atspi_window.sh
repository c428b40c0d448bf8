#!/usr/bin/env bash
# Runs the AT-SPI acceptance check of the window on a copy of the sample project, with its own
# session bus, virtual display and per-user folders.
#   tests/acceptance/run_atspi_window.sh BUILD_BIN_DIR SOURCE_DIR
set -euo pipefail
bin=$1; src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp -r "$src/examples/Garden Guide" "$src/examples/Garden Guide.twp" "$work/"
mkdir -p "$work/config" "$work/state" "$work/data"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
unset QT_QPA_PLATFORM  # a real (virtual) display, so the accessibility bridge runs
dbus-run-session -- xvfb-run -a /usr/bin/python3 "$src/tests/acceptance/atspi_window.py" \
  "$bin/tomewise" "$work/Garden Guide.twp" 2> >(grep -v -e 'fd limit' -e '^\s*\*' >&2)
grep -q "Added over AT-SPI" "$work/Garden Guide/meta/topics.json"
