#!/usr/bin/env bash
# Starts the desktop app (and the local companion service once it exists).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make run: no display found (DISPLAY and WAYLAND_DISPLAY are unset); the desktop app needs one." >&2
  exit 1
fi
exec build/bin/nodara "$@"
