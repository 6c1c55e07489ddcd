#!/usr/bin/env bash
# Companion service against its real binary: the HTTP tests on SQLite and on a
# throwaway PostgreSQL 15 cluster (two replicas included), and the storage tests
# on PostgreSQL. The service's unit tests run under CTest in 10-cpp.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"

BIN=$BUILD_DIR/bin
export NODARA_SERVICE_BIN=$BIN/nodara-service
PG_BIN=/usr/lib/postgresql/15/bin
passed=0
failed=0

# Runs one GoogleTest binary and adds its counts; a crash counts as one failure.
run_gtest() {
  local label=$1; shift
  local log
  log=$(mktemp)
  echo "--- $label"
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local p f
  p=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$log" | grep -oE '[0-9]+' | head -1)
  f=$(grep -E '^\[  FAILED  \] [0-9]+ tests?, listed below' "$log" | grep -oE '[0-9]+' | head -1)
  p=${p:-0}; f=${f:-0}
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  passed=$((passed + p)); failed=$((failed + f))
  rm -f "$log"
}

free_port() {
  local port
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then echo "$port"; return 0; fi
  done
  return 1
}

# PostgreSQL refuses to run as root: the cluster belongs to the postgres user then
# (started from its own folder, since it may not enter the current one).
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then (cd "$PGDIR" && runuser -u postgres -- "$@"); else "$@"; fi
}

PGDIR=
stop_pg() {
  if [ -n "$PGDIR" ] && [ -d "$PGDIR" ]; then
    as_pg "$PG_BIN/pg_ctl" -D "$PGDIR/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$PGDIR"
  fi
}
trap stop_pg EXIT

start_pg() {
  PGDIR=$(mktemp -d /tmp/nodara-pg.XXXXXX)
  chmod 755 "$PGDIR"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$PGDIR"
  as_pg "$PG_BIN/initdb" -D "$PGDIR/data" -U postgres -A trust --no-sync >"$PGDIR/initdb.log" 2>&1 || {
    cat "$PGDIR/initdb.log"; return 1; }
  # PostgreSQL needs its port named up front; another process may take a free one first.
  local attempt
  for attempt in 1 2 3; do
    PG_PORT=$(free_port) || return 1
    as_pg "$PG_BIN/pg_ctl" -D "$PGDIR/data" -l "$PGDIR/server.log" -w -t 60 \
      -o "-p $PG_PORT -k $PGDIR -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300" start >/dev/null && break
    [ "$attempt" -eq 3 ] && { cat "$PGDIR/server.log"; return 1; }
  done
  PG_URL="postgresql://postgres@127.0.0.1:$PG_PORT/postgres"
}

run_gtest "HTTP tests on SQLite" env NODARA_TEST_DATABASE=sqlite "$BIN/nodara_service_http_tests" \
  --gtest_filter='-Replicas.*'

if start_pg; then
  run_gtest "storage tests on PostgreSQL" env NODARA_TEST_POSTGRES_URL="$PG_URL" "$BIN/nodara_service_pg_storage_tests"
  run_gtest "HTTP tests on PostgreSQL" env NODARA_TEST_DATABASE="$PG_URL" "$BIN/nodara_service_http_tests"
else
  echo "PostgreSQL could not be started"
  failed=$((failed + 1))
fi

echo "service: $passed passed, $failed failed"
report_counts "$passed" "$failed"
[ "$failed" -eq 0 ]
