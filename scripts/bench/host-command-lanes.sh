#!/usr/bin/env bash
# The git-state refresh of 100 small repositories through the host's command
# runner (per-folder lanes, at most 4 at once) against the same 100
# `git status --porcelain=v1 -b` run one after another; then the same refresh
# while a clone hangs on a server that never answers.
# Target: host refresh <= 0.65x of the sequential runs; the clone does not delay it.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODARA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD_DIR" --target nodara-bench-command-lanes >/dev/null

ws=$(mktemp -d)
trap 'rm -rf "$ws"' EXIT
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_TERMINAL_PROMPT=0
for i in $(seq -w 1 100); do
  p="$ws/project-$i"
  mkdir -p "$p/src"
  git init -q -b main "$p"
  echo '{"name":"p'"$i"'"}' > "$p/package.json"
  for f in $(seq 1 20); do echo "export const v$f = $f;" > "$p/src/m$f.ts"; done
  printf '# project %s\n' "$i" > "$p/README.md"
  git -C "$p" add -A
  git -C "$p" -c user.name=bench -c user.email=bench@nodara.invalid commit -q -m init
  if (( 10#$i % 3 == 0 )); then echo change >> "$p/README.md"; fi
  if (( 10#$i % 5 == 0 )); then echo new > "$p/notes.txt"; fi
done
"$BUILD_DIR/bin/nodara-bench-command-lanes" "$ws" "${ROUNDS:-5}"
