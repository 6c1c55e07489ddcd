#!/usr/bin/env bash
# Benchmarks of the native git and crypto commands (figures, not tests):
# git_get_changes vs a bare "git status --porcelain" on 10,000 files, the
# first get_or_generate_keypair call, one encrypt_secret + decrypt_secret pair, a share with
# 50 members (target 500 ms) and the opening of 1,000 vault records (target 2 s).
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
dir=${BENCH_BUILD_DIR:-$NODARA_ROOT/build-bench}
cmake -S "$NODARA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODARA_BUILD_BENCHMARKS=ON \
  -DNODARA_BUILD_HOST=OFF -DNODARA_BUILD_SERVICE=OFF -DNODARA_BUILD_TESTS=OFF >/dev/null
nice cmake --build "$dir" -j2 --target nodara_git_bench nodara_crypto_bench
"$dir/bin/nodara_git_bench"
with_keyring "$dir/bin/nodara_crypto_bench"
