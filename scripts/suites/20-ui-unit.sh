#!/usr/bin/env bash
# Interface unit tests (Vitest, jsdom, headless) plus the lint and format checks.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
cd "$NODARA_ROOT/ui"
log=$(mktemp)
NO_COLOR=1 FORCE_COLOR=0 npx ng test --watch=false --no-progress 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
line=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^\s*Tests\s' | tail -1)
passed=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
failed=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
passed=${passed:-0}; failed=${failed:-0}
if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi

# Lint, formatting and the initial bundle size (of the build `make` just made) count as one check each.
checks=("npx ng lint" "npx prettier --check --no-error-on-unmatched-pattern 'src/**/*.{ts,html,css}' 'e2e/**/*.mjs' 'tools/*.mjs'")
if [ -f dist/nodara/browser/index.html ]; then checks+=("node tools/bundle-size.mjs"); fi
for check in "${checks[@]}"; do
  echo "--- $check"
  if eval "$check"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
report_counts "$passed" "$failed"
[ "$failed" -eq 0 ]
