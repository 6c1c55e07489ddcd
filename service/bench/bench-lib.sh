# Helpers for scripts/bench/service-*.sh. Source it after scripts/lib.sh.
SVC_BIN=${SVC_BIN:-$BUILD_DIR/bin/nodara-service}
SVC_TMP=$(mktemp -d /tmp/nodara-svc-bench.XXXXXX)
SVC_PID=
svc_cleanup() {
  [ -n "$SVC_PID" ] && kill "$SVC_PID" 2>/dev/null && wait "$SVC_PID" 2>/dev/null
  rm -rf "$SVC_TMP"
}
trap svc_cleanup EXIT

# svc_start ARGS...: starts the service on a free loopback port; sets SVC_PORT and SVC_PID.
svc_start() {
  "$SVC_BIN" --listen 127.0.0.1:0 --database "sqlite:$SVC_TMP/bench.db" --mail-outbox "$SVC_TMP/outbox" \
    --owner-email bench-owner@example.com "$@" >"$SVC_TMP/service.log" 2>&1 &
  SVC_PID=$!
  for _ in $(seq 100); do
    SVC_PORT=$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$SVC_TMP/service.log" | grep -oE '[0-9]+$' || true)
    [ -n "$SVC_PORT" ] && return 0
    sleep 0.1
  done
  cat "$SVC_TMP/service.log" >&2
  return 1
}

# svc_token EMAIL PASSWORD: registers, confirms the mailed code, prints the session token.
svc_token() {
  local base="http://127.0.0.1:$SVC_PORT"
  curl -sf -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1\",\"password\":\"$2\"}" >/dev/null
  local code
  code=$(grep -h '^Code: ' "$(ls "$SVC_TMP"/outbox/*-"$1".eml | tail -1)" | cut -d' ' -f2)
  curl -sf -X POST "$base/api/auth/verify-email" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1\",\"code\":\"$code\"}" | grep -oE '"token":"[^"]+"' | cut -d'"' -f4
}
