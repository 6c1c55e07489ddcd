#!/usr/bin/env bash
# Runs every benchmark script in scripts/bench/ (figures go to stdout; nothing asserts on time).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for b in scripts/bench/*.sh; do
  [ -n "${NODARA_BENCHES:-}" ] && ! grep -qw "$(basename "$b" .sh)" <<<"$NODARA_BENCHES" && continue
  echo "=== bench $(basename "$b" .sh)"
  bash "$b" || status=1
done
exit $status
