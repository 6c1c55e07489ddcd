#!/usr/bin/env bash
# `make run`: the desktop app against a companion service on this machine. The service keeps its
# SQLite database and a mail outbox in the user's data folder, listens on loopback (8080 when free)
# and is stopped when the app exits. The Makefile has already built everything.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the service serves the web deployment of the
# interface instead; the script prints its address and runs until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin

headless=false
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=true; fi
web_root=${NODARA_UI_DIST:-ui/dist/nodara/browser}
programs=(nodara-service)
if $headless; then
  if [ ! -f "$web_root/index.html" ]; then
    echo "make run: the interface build ($web_root) is missing; build it with 'make build'." >&2
    exit 1
  fi
else
  programs+=(nodara)
fi
for program in "${programs[@]}"; do
  if [ ! -x "$bin/$program" ]; then
    echo "make run: $bin/$program is missing; build it with 'make build'." >&2
    exit 1
  fi
done

# The interface accepts a service only when its health answer carries this identifier.
health_token=nodara-api-v1
data=${XDG_DATA_HOME:-$HOME/.local/share}/nodara/service
outbox=$data/outbox
log=$data/service.log
mkdir -p "$outbox"
touch "$log"
# Only this run's lines of the (appended) log name the port.
log_start=$(($(wc -l <"$log") + 1))

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
listen=127.0.0.1:8080
if port_in_use 8080; then listen=127.0.0.1:0; fi

web_args=()
if $headless; then web_args=(--web-root "$(realpath "$web_root")"); fi
"$bin/nodara-service" --listen "$listen" --database "sqlite:$data/nodara.db" \
  --mail-outbox "$outbox" --health-token "$health_token" "${web_args[@]}" >>"$log" 2>&1 &
service_pid=$!
stop_service() {
  kill -TERM "$service_pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$service_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$service_pid" 2>/dev/null || true
}
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The service names its port in the log (port 0 picks a free one); then wait for its health answer.
url=
for _ in $(seq 100); do
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "make run: the companion service did not start; its log ($log) ends with:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  if [ -z "$url" ]; then
    address=$(tail -n "+$log_start" "$log" | sed -nE 's/^listening on (127\.0\.0\.1:[0-9]+)$/\1/p' | head -1)
    [ -n "$address" ] && [ "${address##*:}" != 0 ] && url=http://$address
  fi
  if [ -n "$url" ] && curl -fsS --max-time 2 "$url/api/health" 2>/dev/null | grep -q '"healthy"'; then
    break
  fi
  sleep 0.1
done
if [ -z "$url" ] || ! curl -fsS --max-time 2 "$url/api/health" >/dev/null 2>&1; then
  echo "make run: the companion service did not answer /api/health; see $log" >&2
  exit 1
fi

cat <<EOF
Companion service: $url (database $data/nodara.db, log $log)
Mail is not sent: each message (verification and reset codes) is a file in
  $outbox
Newest code for an address:
  grep -h '^Code: ' "\$(ls "$outbox"/*-ADDRESS.eml | tail -1)"
EOF

if $headless; then
  cat <<EOF

No display found (DISPLAY and WAYLAND_DISPLAY are unset): serving the web deployment instead.
Open Nodara in a browser at
  $url/
Press Ctrl+C to stop.
EOF
  wait "$service_pid" || true
  exit 0
fi

status=0
NODARA_API_URL=$url "$bin/nodara" "$@" || status=$?
exit "$status"
