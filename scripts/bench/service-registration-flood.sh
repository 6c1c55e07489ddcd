#!/usr/bin/env bash
# Health and profile GET while 200 clients register at once (argon2id at libsodium's
# interactive cost; the per-client limits and the bounded hashing queue answer the excess):
# target p99 <= 20 ms for both.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
. "$NODARA_ROOT/service/bench/bench-lib.sh"
svc_start --logins-per-client 100000000 --mails-per-client 100000 ${SVC_EXTRA_ARGS:-}
token=$(svc_token bench-owner@example.com bench-password)
cat >"$SVC_TMP/register.lua" <<'LUA'
-- Every request a new address, so each one asks for a hash.
local n = 0
request = function()
  n = n + 1
  local body = string.format('{"email":"flood-%d-%d@example.com","password":"flood-password"}', math.random(1, 1e9), n)
  return wrk.format("POST", "/api/auth/register", {["Content-Type"] = "application/json"}, body)
end
LUA
secs=${BENCH_SECONDS:-15}
wrk -t1 -c200 -d$((2 * secs + 6))s --timeout 30s --latency -s "$SVC_TMP/register.lua" \
  "http://127.0.0.1:$SVC_PORT/api/auth/register" >"$SVC_TMP/register.txt" &
flood=$!
sleep 2
echo "=== GET /api/health while 200 clients register"
wrk -t1 -c4 -d${secs}s --latency "http://127.0.0.1:$SVC_PORT/api/health"
echo "=== GET /api/user/profile while 200 clients register"
wrk -t1 -c4 -d${secs}s --latency -H "Authorization: Bearer $token" "http://127.0.0.1:$SVC_PORT/api/user/profile"
wait "$flood"
echo "=== POST /api/auth/register (200 connections; non-2xx are the limits and the busy answers)"
cat "$SVC_TMP/register.txt"
