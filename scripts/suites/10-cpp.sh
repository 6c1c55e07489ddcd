#!/usr/bin/env bash
# Every GoogleTest suite registered with CTest (native library, host, service units).
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
log=$(mktemp)
with_keyring ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 300 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
read -r p f < <(ctest_counts "$log")
report_counts "$p" "$f"
exit "$rc"
