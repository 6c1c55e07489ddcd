#!/usr/bin/env bash
# Interface data layer in Chromium: a full sync of 2,000 projects (download, merge, nothing to
# upload; target 1 s) and a save of the project store with 2,000 projects (target 50 ms), with a
# bare JSON.stringify + localStorage.setItem of the same list as the floor on this machine.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
node tools/bench-sync.mjs "${ROUNDS:-7}"
