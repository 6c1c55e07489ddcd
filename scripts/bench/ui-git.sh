#!/usr/bin/env bash
# The source control view in the desktop app (Xvfb, private keyring): the status scan of 100
# cloned repositories against the same native calls made directly (≤ 1.2 ×), and a 5,000-line
# diff from the double click to its rows on screen (≤ 200 ms), then scrolled through, and scrolled
# fast by real X input (xdotool) while the screen is filmed (ffmpeg): the share of painted frames
# whose diff box is fully drawn.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR NODARA_BIN="$BUILD_DIR/bin/nodara"
cd "$NODARA_ROOT/ui"
start_xvfb || exit 1
status=0
with_keyring node tools/bench-desktop-git.mjs "${ROUNDS:-5}" || status=1
kill "$XVFB_PID" 2>/dev/null
exit $status
