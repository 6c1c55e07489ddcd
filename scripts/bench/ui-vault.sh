#!/usr/bin/env bash
# The vault's browser path in Chromium with real Web Crypto: opening 1,000 records (target 2 s),
# sharing one value with 50 members (target 500 ms), filtering 1,000 records (target 16 ms per
# keystroke). Then the desktop app (Xvfb, private keyring): opening a vault of 1,000 records from
# the click to the first cards, and the bridge cost of one batch decryption against a thousand
# single ones. The native commands alone are in native-commands.sh (crypto benchmarks).
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR NODARA_BIN="$BUILD_DIR/bin/nodara"
cd "$NODARA_ROOT/ui"
status=0
node tools/bench-vault.mjs "${ROUNDS:-5}" || status=1
start_xvfb || exit 1
with_keyring node tools/bench-desktop-vault.mjs "${ROUNDS:-5}" || status=1
kill "$XVFB_PID" 2>/dev/null
exit $status
