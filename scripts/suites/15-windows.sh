#!/usr/bin/env bash
# The native library, nodara-cli and their tests built for Windows (MinGW-w64)
# and run under Wine in a throwaway prefix. Counts are GoogleTest's own.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
WIN_BUILD_DIR=${WIN_BUILD_DIR:-$NODARA_ROOT/build-win-ci}
targets=(nodara_native nodara-cli nodara_fake_program nodara_core_tests nodara_platform_tests nodara_workspace_tests nodara_projects_tests
         nodara_launchers_tests nodara_scripts_tests nodara_git_tests nodara_crypto_tests nodara_cli_tests)

werror=OFF
[ "${CI:-}" = true ] && werror=ON
if ! cmake -S "$NODARA_ROOT" -B "$WIN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
       -DCMAKE_TOOLCHAIN_FILE="$NODARA_ROOT/cmake/toolchain-mingw-w64.cmake" -DNODARA_WERROR=$werror >/dev/null ||
   ! nice cmake --build "$WIN_BUILD_DIR" -j2 --target "${targets[@]}"; then
  echo "windows build failed"
  report_counts 0 1
  exit 1
fi

export WINEDEBUG=-all WINEARCH=win64
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/nodara-wine.XXXXXX)
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$WINEPREFIX"' EXIT
# One persistent server for the boot and every test run; its output must not hold our pipes open.
wineserver -p >/dev/null 2>&1 </dev/null
wineboot -i >/dev/null 2>&1 </dev/null

# Runs one test executable; prints "PASSED FAILED" and the failed names on
# the lines after. gtest_brief prints each failure once, as "[  FAILED  ] Suite.Name (N ms)".
run_tests() {
  local exe=$1 filter=$2 log p
  log=$(mktemp)
  (cd "$WIN_BUILD_DIR/bin" && wine "$exe" --gtest_brief=1 ${filter:+"--gtest_filter=$filter"}) </dev/null 2>&1 |
    tr -d '\r' >"$log"
  cat "$log" >&2
  p=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?.*/\1/p' "$log" | tail -1)
  mapfile -t names < <(sed -nE 's/^\[  FAILED  \] ([^ ]+\.[^ ]+) \(.*/\1/p' "$log" | sort -u)
  if ! grep -q '^\[==========\] .* ran\.' "$log"; then
    echo "$(basename "$exe") did not finish" >&2
    names+=("$(basename "$exe" .exe).did-not-finish")
  fi
  rm -f "$log"
  echo "${p:-0} ${#names[@]}"
  printf '%s\n' "${names[@]}"
}

passed=0
failed=0
flaky=()
for exe in "$WIN_BUILD_DIR"/bin/*_tests.exe; do
  echo "--- $(basename "$exe" .exe)"
  mapfile -t result < <(run_tests "$exe" "")
  read -r p f <<<"${result[0]}"
  if [ "$f" -gt 0 ]; then
    # A process start under Wine occasionally fails on a loaded machine: failed
    # cases get one more run, reported as such; a real fault fails both times.
    retry=$(printf '%s:' "${result[@]:1}")
    retry=${retry%:}
    if [[ $retry == *did-not-finish* ]]; then retry=""; p=0; fi  # a crash: the whole executable again
    echo "--- retrying once under Wine: ${retry:-all}"
    mapfile -t again < <(run_tests "$exe" "$retry")
    read -r p2 f <<<"${again[0]}"
    p=$((p + p2))
    # What failed first and passed on the retry is flaky: named in the summary, never silent.
    for name in "${result[@]:1}"; do
      if ! printf '%s\n' "${again[@]:1}" | grep -qxF "$name"; then flaky+=("$name"); fi
    done
  fi
  passed=$((passed + p))
  failed=$((failed + f))
done
echo "windows: $passed passed, $failed failed"
report_counts "$passed" "$failed"
report_flaky "${flaky[@]}"
[ "$failed" -eq 0 ]
