#!/usr/bin/env bash
# The interface frame: a restored session to the main layout in the desktop host (warm starts,
# Xvfb and a private keyring), the desktop app's idle memory on that layout, and a sidebar view
# switch to first paint in the web deployment.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR NODARA_BIN="$BUILD_DIR/bin/nodara"
cd "$NODARA_ROOT/ui"
start_xvfb || exit 1
status=0
with_keyring node tools/bench-desktop-restored-session.mjs 5 || status=1
with_keyring node tools/bench-desktop-idle-memory.mjs || status=1
node tools/bench-view-switch.mjs 5 || status=1
kill "$XVFB_PID" 2>/dev/null
exit $status
