#!/usr/bin/env bash
# The project runner in the desktop app (Xvfb, private keyring): a 200,000-line flood into the
# terminal panel (every line kept or counted as trimmed, click handling while it runs, memory),
# Stop to the whole process tree gone, and start to spawn.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR NODARA_BIN="$BUILD_DIR/bin/nodara"
cd "$NODARA_ROOT/ui"
start_xvfb || exit 1
status=0
with_keyring node tools/bench-desktop-runner.mjs "${ROUNDS:-5}" || status=1
kill "$XVFB_PID" 2>/dev/null
exit $status
