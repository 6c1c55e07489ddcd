#!/usr/bin/env bash
# Health checks while 200 connections keep logging in (argon2id at libsodium's interactive
# cost): target health p99 <= 20 ms.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
. "$NODARA_ROOT/service/bench/bench-lib.sh"
svc_start --logins-per-client 100000000 --mails-per-client 1000 ${SVC_EXTRA_ARGS:-}
svc_token bench-owner@example.com bench-password >/dev/null
cat >"$SVC_TMP/login.lua" <<'LUA'
wrk.method = "POST"
wrk.body = '{"email":"bench-owner@example.com","password":"bench-password"}'
wrk.headers["Content-Type"] = "application/json"
LUA
secs=${BENCH_SECONDS:-20}
wrk -t1 -c200 -d$((secs + 4))s --timeout 30s --latency -s "$SVC_TMP/login.lua" \
  "http://127.0.0.1:$SVC_PORT/api/auth/login" >"$SVC_TMP/login.txt" &
login=$!
sleep 2
echo "=== GET /api/health while 200 connections log in"
wrk -t1 -c4 -d${secs}s --latency "http://127.0.0.1:$SVC_PORT/api/health"
wait "$login"
echo "=== POST /api/auth/login (200 connections)"
cat "$SVC_TMP/login.txt"
