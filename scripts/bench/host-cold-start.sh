#!/usr/bin/env bash
# Desktop host figure: see host/e2e/bench/cold-start.mjs. Runs the build in $BUILD_DIR under Xvfb.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
start_xvfb
export NODARA_BIN="$BUILD_DIR/bin/nodara"
dbus-run-session -- node "$NODARA_ROOT/host/e2e/bench/cold-start.mjs" 2> >(grep -v 'fd limit' >&2)
