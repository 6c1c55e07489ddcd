#!/usr/bin/env bash
# 10,000 idle stream clients (target: <= 100 MiB resident), then one event reaching
# 1,000 connected clients (target: p99 <= 100 ms).
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
. "$NODARA_ROOT/service/bench/bench-lib.sh"
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
BENCH=$BUILD_DIR/bin/nodara-service-stream-bench
# Every client connects from this machine: lift the per-address caps on connections and streams.
caps="--connections-per-client 100000 --streams-per-client 100000"

svc_start --hash-opslimit 1 --hash-memlimit 8192 $caps
token=$(svc_token bench-owner@example.com bench-password)
echo "=== 10,000 idle clients"
"$BENCH" "$SVC_PORT" "$SVC_PID" 10000 1 "$token"
kill "$SVC_PID"; wait "$SVC_PID" 2>/dev/null || true

rm -rf "$SVC_TMP/bench.db"* "$SVC_TMP/outbox"
svc_start --hash-opslimit 1 --hash-memlimit 8192 $caps
token=$(svc_token bench-owner@example.com bench-password)
echo "=== one event to 1,000 clients"
"$BENCH" "$SVC_PORT" "$SVC_PID" 1000 5 "$token"
