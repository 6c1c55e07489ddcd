#!/usr/bin/env bash
# The desktop app end to end: the real build/bin/nodara under Xvfb, driven by
# WebKitWebDriver from node's test runner (host/e2e/), inside a private D-Bus
# session with a real Secret Service. Each test file makes its own throwaway
# HOME and XDG folders for the app.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
if [ ! -x "$BUILD_DIR/bin/nodara" ]; then
  echo "40-desktop-e2e: $BUILD_DIR/bin/nodara is missing" >&2
  report_counts 0 1
  exit 1
fi
start_xvfb || { report_counts 0 1; exit 1; }
log=$(mktemp)
trap 'kill $XVFB_PID 2>/dev/null; rm -f "$log"' EXIT
export NODARA_BIN="$BUILD_DIR/bin/nodara"
with_keyring node --test --test-concurrency=1 --test-timeout=180000 "$NODARA_ROOT/host/e2e/" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
pass=$(sed -nE 's/^# pass ([0-9]+)$/\1/p' "$log" | tail -1)
fail=$(sed -nE 's/^# fail ([0-9]+)$/\1/p' "$log" | tail -1)
report_counts "${pass:-0}" "${fail:-0}"
exit "$rc"
