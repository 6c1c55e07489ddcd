#!/usr/bin/env bash
# Authenticated GET /api/user/profile throughput: the access-policy router against the router
# before it (built from BASELINE_REV in a throwaway worktree), side by side with the same wrk
# settings, alternating three rounds each. Target: policy router >= 0.95 x the baseline.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
. "$NODARA_ROOT/service/bench/bench-lib.sh"
# The last commit with the router before access policies that builds on its own (the one
# right before the policy router has files of the new layout swept in half-way).
BASELINE_REV=${BASELINE_REV:-eb02684}
base_dir=$(mktemp -d /tmp/nodara-baseline.XXXXXX)
cleanup_baseline() {
  git -C "$NODARA_ROOT" worktree remove --force "$base_dir/src" >/dev/null 2>&1 || true
  rm -rf "$base_dir"
}
trap 'cleanup_baseline; svc_cleanup' EXIT
# BASELINE_BIN: a baseline binary built before (the build takes long on a busy machine).
if [ -n "${BASELINE_BIN:-}" ]; then
  baseline_bin=$BASELINE_BIN
else
  git -C "$NODARA_ROOT" worktree add --detach "$base_dir/src" "$BASELINE_REV" >/dev/null
  cmake -S "$base_dir/src" -B "$base_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  CCACHE_BASEDIR=$base_dir/src cmake --build "$base_dir/build" -j2 --target nodara-service >/dev/null
  baseline_bin=$base_dir/build/bin/nodara-service
fi
policy_bin=$SVC_BIN

run_round() {  # BIN LABEL
  SVC_BIN=$1 svc_start --hash-opslimit 1 --hash-memlimit 8192
  local token
  token=$(svc_token bench-owner@example.com bench-password)
  local rps
  rps=$(wrk -t2 -c64 -d${BENCH_SECONDS:-10}s -H "Authorization: Bearer $token" \
    "http://127.0.0.1:$SVC_PORT/api/user/profile" | awk '/Requests\/sec/ {print $2}')
  kill "$SVC_PID"; wait "$SVC_PID" 2>/dev/null || true; SVC_PID=
  rm -rf "$SVC_TMP"/bench.db* "$SVC_TMP"/outbox
  echo "$2 $rps"
}

results=()
for round in 1 2 3; do
  results+=("$(run_round "$baseline_bin" baseline)")
  results+=("$(run_round "$policy_bin" policy)")
done
printf '%s\n' "${results[@]}"
printf '%s\n' "${results[@]}" | awk '{sum[$1] += $2; n[$1]++}
  END {b = sum["baseline"] / n["baseline"]; p = sum["policy"] / n["policy"];
       printf "=== profile GET req/s, mean of %d rounds: baseline %.0f, policy router %.0f, ratio %.3f\n", n["policy"], b, p, p / b}'
