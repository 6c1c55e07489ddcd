#!/usr/bin/env bash
# Loading a workspace of 100 small repositories (detect_project_stack +
# check_git_status per project) against the same 100 `git status --porcelain=v1 -b`
# run directly. Target: ratio <= 1.15.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODARA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD_DIR" --target nodara-bench-workspace-status >/dev/null

ws=$(mktemp -d)
trap 'rm -rf "$ws"' EXIT
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
for i in $(seq -w 1 100); do
  p="$ws/project-$i"
  mkdir -p "$p/src"
  git init -q -b main "$p"
  echo '{"name":"p'"$i"'"}' > "$p/package.json"
  echo "export {};" > "$p/src/main.tsx"
  printf '# project %s\n' "$i" > "$p/README.md"
  git -C "$p" add -A
  git -C "$p" -c user.name=bench -c user.email=bench@nodara.invalid commit -q -m init
  # A mix of states: some modified, some with untracked files.
  if (( 10#$i % 3 == 0 )); then echo change >> "$p/README.md"; fi
  if (( 10#$i % 5 == 0 )); then echo new > "$p/notes.txt"; fi
done
"$BUILD_DIR/bin/nodara-bench-workspace-status" "$ws" "${ROUNDS:-9}"
