#!/usr/bin/env bash
# The web deployment of the interface in Debian's Chromium against the real companion service.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
export BUILD_DIR
cd "$NODARA_ROOT/ui"

missing=()
[ -x "$BUILD_DIR/bin/nodara-service" ] || missing+=("companion service ($BUILD_DIR/bin/nodara-service)")
[ -f dist/nodara/browser/index.html ] || missing+=("interface build (ui/dist/nodara/browser)")
command -v /usr/bin/chromium >/dev/null || missing+=("chromium (/usr/bin/chromium)")
if ((${#missing[@]})); then
  printf 'browser e2e: cannot run, missing: %s\n' "${missing[*]}"
  report_counts 0 1
  exit 1
fi

tap=$(mktemp)
node --test --test-concurrency=1 --test-timeout=180000 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$tap" \
  e2e/*.e2e.mjs
rc=$?
passed=$(grep -E '^# pass [0-9]+' "$tap" | tail -1 | grep -oE '[0-9]+')
failed=$(grep -E '^# fail [0-9]+' "$tap" | tail -1 | grep -oE '[0-9]+')
passed=${passed:-0}; failed=${failed:-0}
if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
report_counts "$passed" "$failed"
exit "$rc"
