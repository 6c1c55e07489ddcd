#!/usr/bin/env bash
# The API Explorer against a loopback echo server.
#  - Chromium, the web deployment served by the real service: a 1 MB JSON body shown ≤ 300 ms
#    after the fetch finished; a 20 MB one never holds the page's thread more than 100 ms.
#  - The desktop app (Xvfb, private keyring, native transport): a GET from the Send click to the
#    response on screen against curl's own time (≤ 5 ms more at the median); a 1 MB body from its
#    arrival in the page to its first row (≤ 300 ms); real clicks while a 20 MB body is drawn,
#    each handled within 100 ms, and the longest stall of the page's thread (a 10 ms timer probe).
# The native request alone is in host-user-request.sh.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR NODARA_BIN="$BUILD_DIR/bin/nodara"
cd "$NODARA_ROOT/ui"
status=0
if [ -z "${NODARA_BENCH_DESKTOP_ONLY:-}" ]; then
  node tools/bench-api-client.mjs "${ROUNDS:-5}" || status=1
fi
start_xvfb || exit 1
with_keyring node tools/bench-desktop-api-client.mjs "${REQUESTS:-50}" "${ROUNDS:-5}" || status=1
kill "$XVFB_PID" 2>/dev/null
exit $status
