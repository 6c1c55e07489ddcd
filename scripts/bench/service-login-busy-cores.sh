#!/usr/bin/env bash
# One login's time (argon2id at libsodium's interactive cost) while two other processes keep
# both cores busy: hashing runs at normal priority, so it gets its share instead of starving.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
. "$NODARA_ROOT/service/bench/bench-lib.sh"
svc_start ${SVC_EXTRA_ARGS:-}
svc_token bench-owner@example.com bench-password >/dev/null
busy=()
for _ in 1 2; do
  timeout 120 sh -c 'while :; do :; done' &
  busy+=($!)
done
stop_busy() { kill "${busy[@]}" 2>/dev/null || true; }
trap 'stop_busy; svc_cleanup' EXIT
sleep 1
echo "=== POST /api/auth/login with two busy loops running (seconds per login)"
for i in $(seq "${BENCH_LOGINS:-5}"); do
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' -X POST "http://127.0.0.1:$SVC_PORT/api/auth/login" \
    -H 'Content-Type: application/json' -d '{"email":"bench-owner@example.com","password":"bench-password"}'
done
