#!/usr/bin/env bash
# Load benchmark of the request path with the policy middleware: starts a private MariaDB and
# the release binary on free ports, then runs wrk against a few requests. Prints wrk's figures.
#   bench/load.sh [seconds] [connections]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-10}
connections=${2:-64}

scripts/install-deps
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELBROOK_TESTS=OFF >/dev/null
cmake --build build/release --target velbrook -j2 >/dev/null

dbdir=$(mktemp -d /tmp/velbrook-bench-db.XXXXXX)
workdir=$(mktemp -d /tmp/velbrook-bench.XXXXXX)
service=""
cleanup() {
  set +e  # every step runs, whatever the one before returned
  if [ -n "$service" ]; then
    kill "$service" 2>/dev/null
    wait "$service" 2>/dev/null
  fi
  scripts/db stop --dir "$dbdir" >/dev/null 2>&1 || true
  rm -rf "$dbdir" "$workdir"
}
trap cleanup EXIT
while IFS= read -r line || [ -n "$line" ]; do
  export "${line?}"
done < <(scripts/db start --dir "$dbdir" --port 0)

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export PORT=$port JWT_SECRET=bench-access JWT_REFRESH_SECRET=bench-refresh
# A limit no benchmark reaches, so every request does the full rule lookup and passes.
export RL_BOOTSTRAP_API_MAX_REQUESTS=1000000000
(cd "$workdir" && exec "$root/build/release/velbrook" >/dev/null 2>&1) &
service=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

run() {
  echo "== $1"
  shift
  wrk -t2 -c"$connections" -d"${seconds}s" "$@"
}
run "unmatched path (rule lookup, 404)" "http://127.0.0.1:$port/nothing"
run "signed-in route without token (rule lookup, guard 401)" "http://127.0.0.1:$port/api/v1/me"
run "non-listed origin (origin lookup + rule lookup, 404)" -H "Origin: https://elsewhere.example" \
  "http://127.0.0.1:$port/nothing"
run "allow-listed origin (origin lookup only, 404)" -H "Origin: http://localhost:3000" \
  "http://127.0.0.1:$port/nothing"
