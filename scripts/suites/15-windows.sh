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

passed=0
failed=0
for exe in "$WIN_BUILD_DIR"/bin/*_tests.exe; do
  name=$(basename "$exe" .exe)
  log=$(mktemp)
  echo "--- $name"
  (cd "$WIN_BUILD_DIR/bin" && wine "$exe" --gtest_brief=1) </dev/null 2>&1 | tr -d '\r' | tee "$log"
  p=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?.*/\1/p' "$log" | tail -1)
  f=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below.*/\1/p' "$log" | tail -1)
  if [ -z "$p" ] && [ -z "$f" ]; then
    echo "$name did not finish"
    f=1
  fi
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-0}))
  rm -f "$log"
done
echo "windows: $passed passed, $failed failed"
report_counts "$passed" "$failed"
[ "$failed" -eq 0 ]
