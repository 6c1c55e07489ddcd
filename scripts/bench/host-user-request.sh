#!/usr/bin/env bash
# The API client's native request (http.user_request) against libcurl and the
# curl program on the same loopback GET. Target: <= 5 ms p50 over curl.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODARA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD_DIR" --target nodara-bench-user-request >/dev/null
"$BUILD_DIR/bin/nodara-bench-user-request" "${REQUESTS:-300}"
