#!/usr/bin/env bash
# GET /api/workspace/my-workspaces for a user with 50 workspaces of 40 projects each (2,000
# projects, SQLite). Target: p50 <= 30 ms with one connection; four connections shown beside it.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
. "$NODARA_ROOT/service/bench/bench-lib.sh"
svc_start --hash-opslimit 1 --hash-memlimit 8192
token=$(svc_token bench-owner@example.com bench-password)
base="http://127.0.0.1:$SVC_PORT"
python3 - "$SVC_TMP" <<'PY'
import json, sys
out = sys.argv[1]
workspaces = [{"id": f"ws_{1700000000000 + i}", "name": f"Workspace {i}", "icon": "layers", "color": "purple",
               "description": "A workspace of the benchmark", "createdAt": "2026-01-01T00:00:00Z", "order": i}
              for i in range(50)]
projects = [{"id": f"proj_{1700000000000 + w * 40 + p}_QzovVXNl", "workspaceId": ws["id"], "name": f"service-{p}",
             "stack": "node", "type": "remote", "icon": "server", "order": p,
             "repoUrl": f"https://github.com/example/service-{w}-{p}.git", "description": "Benchmark project",
             "toolIds": ["node", "docker"], "environments": [{"name": "Prod", "url": "https://x.test", "branch": "main"}]}
            for w, ws in enumerate(workspaces) for p in range(40)]
json.dump(workspaces, open(f"{out}/workspaces.json", "w"))
json.dump(projects, open(f"{out}/projects.json", "w"))
PY
for kind in workspace project; do
  curl -sf -X POST "$base/api/$kind/batch" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    --data-binary "@$SVC_TMP/${kind}s.json" >/dev/null
done
bytes=$(curl -sf "$base/api/workspace/my-workspaces" -H "Authorization: Bearer $token" | wc -c)
echo "answer: $bytes bytes"
for c in 1 4; do
  echo "--- $c connection(s)"
  wrk -t1 -c$c -d${BENCH_SECONDS:-10}s --latency -H "Authorization: Bearer $token" "$base/api/workspace/my-workspaces" |
    grep -E 'Latency|50%|90%|99%|Requests/sec'
done
