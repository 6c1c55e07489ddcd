#!/usr/bin/env bash
# Runs every suite in scripts/suites/ in name order and sums their results.
# A suite writes "PASSED FAILED" to the file named by $SUITE_COUNTS; a suite that
# exits non-zero without reporting a failure counts as one failure.
set -uo pipefail
cd "$(dirname "$0")/.."
export NODARA_ROOT=$PWD
results=${NODARA_TEST_RESULTS:-$PWD/test-results}
rm -rf "$results" && mkdir -p "$results"

total_pass=0
total_fail=0
summary=()
for suite in scripts/suites/*.sh; do
  name=$(basename "$suite" .sh)
  if [ -n "${NODARA_SUITES:-}" ] && ! grep -qw "$name" <<<"$NODARA_SUITES"; then continue; fi
  export SUITE_COUNTS="$results/$name.counts"
  echo "=== suite $name"
  start=$(date +%s)
  bash "$suite" 2>&1 | tee "$results/$name.log"
  rc=${PIPESTATUS[0]}
  read -r p f < <(cat "$SUITE_COUNTS" 2>/dev/null || echo "0 0")
  p=${p:-0}; f=${f:-0}
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  total_pass=$((total_pass + p))
  total_fail=$((total_fail + f))
  summary+=("$(printf '%-28s %5d passed, %3d failed  (%ds)' "$name" "$p" "$f" $(( $(date +%s) - start )))")
  if [ -s "$results/$name.flaky" ]; then
    summary+=("$(printf '  flaky, passed only when run again: %s' "$(paste -sd' ' "$results/$name.flaky")")")
  fi
done

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ] && [ "$total_pass" -gt 0 ]
