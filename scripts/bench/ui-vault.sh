#!/usr/bin/env bash
# The vault's browser path in Chromium with real Web Crypto: opening 1,000 records (target 2 s),
# sharing one value with 50 members (target 500 ms), filtering 1,000 records (target 16 ms per
# keystroke). The desktop path's figures come from native-commands.sh (crypto benchmarks).
set -euo pipefail
cd "$(dirname "$0")/../../ui"
node tools/bench-vault.mjs "${ROUNDS:-5}"
