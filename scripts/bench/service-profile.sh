#!/usr/bin/env bash
# GET /api/user/profile with a valid token over 64 connections (target: >= 15,000 req/s, p99 <= 10 ms).
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
. "$NODARA_ROOT/service/bench/bench-lib.sh"
svc_start --hash-opslimit 1 --hash-memlimit 8192
token=$(svc_token bench-owner@example.com bench-password)
wrk -t2 -c64 -d${BENCH_SECONDS:-15}s --latency -H "Authorization: Bearer $token" \
  "http://127.0.0.1:$SVC_PORT/api/user/profile"
