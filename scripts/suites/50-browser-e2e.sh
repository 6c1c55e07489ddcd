#!/usr/bin/env bash
# The interface end to end: its web deployment in Debian's Chromium against the real companion
# service, and its session handling inside the real desktop host (Xvfb, private D-Bus session with
# an unlocked gnome-keyring).
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
# The tests run from ui/; a build folder given relative to the repository must still resolve.
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$NODARA_ROOT/$BUILD_DIR ;; esac
export BUILD_DIR NODARA_BIN="$BUILD_DIR/bin/nodara"
cd "$NODARA_ROOT/ui"

missing=()
[ -x "$BUILD_DIR/bin/nodara-service" ] || missing+=("companion service ($BUILD_DIR/bin/nodara-service)")
[ -x "$BUILD_DIR/bin/nodara" ] || missing+=("desktop host ($BUILD_DIR/bin/nodara)")
# The tests serve NODARA_UI_DIST when it is set (a second checkout's build), else ui/dist.
web_root=${NODARA_UI_DIST:-$NODARA_ROOT/ui/dist/nodara/browser}
[ -f "$web_root/index.html" ] || missing+=("interface build ($web_root)")
command -v /usr/bin/chromium >/dev/null || missing+=("chromium (/usr/bin/chromium)")
if ((${#missing[@]})); then
  printf 'browser e2e: cannot run, missing: %s\n' "${missing[*]}"
  report_counts 0 1
  exit 1
fi

start_xvfb || { report_counts 0 1; exit 1; }
tap=$(mktemp)
trap 'kill $XVFB_PID 2>/dev/null; rm -f "$tap"' EXIT
with_keyring \
  node --test --test-concurrency=1 --test-timeout=180000 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$tap" \
  e2e/*.e2e.mjs
rc=$?
passed=$(grep -E '^# pass [0-9]+' "$tap" | tail -1 | grep -oE '[0-9]+')
failed=$(grep -E '^# fail [0-9]+' "$tap" | tail -1 | grep -oE '[0-9]+')
passed=${passed:-0}; failed=${failed:-0}
if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
report_counts "$passed" "$failed"
exit "$rc"
