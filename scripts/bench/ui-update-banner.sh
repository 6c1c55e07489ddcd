#!/usr/bin/env bash
# Release to update banner on SESSIONS signed-in browser sessions (default 200; target p99 1 s) and
# the JavaScript heap an idle page's two event streams cost, against the real service.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
# Every session connects from this machine: lift the per-address caps on connections and streams.
export NODARA_CONNECTIONS_PER_CLIENT=${NODARA_CONNECTIONS_PER_CLIENT:-100000}
export NODARA_STREAMS_PER_CLIENT=${NODARA_STREAMS_PER_CLIENT:-100000}
node tools/bench-update-banner.mjs "${SESSIONS:-200}"
