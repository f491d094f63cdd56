#!/usr/bin/env bash
# The plant database benchmark: 1, 10, 50 and 200 simulated stations against a
# throwaway PostgreSQL server on 127.0.0.1, beside the same work on local
# SQLite files. Builds without sanitizers in build-bench/.
#   scripts/plant-bench.sh [SECONDS [N...]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
counts=("${@:-1 10 50 200}")
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMORVANTIS_BENCHMARKS=ON -DMORVANTIS_TESTS=OFF \
  -DMORVANTIS_QT=OFF >/dev/null
cmake --build build-bench -j4 --target morvantis_plant_bench >/dev/null
top=$(mktemp -d)
chmod 755 "$top"  # the server's user must reach its folder
cluster=$top/pg
trap 'tests/support/pg_cluster.sh stop "$cluster"; rm -rf "$top"' EXIT
MORVANTIS_PG_FSYNC=on MORVANTIS_PG_MAX_CONNECTIONS=500 tests/support/pg_cluster.sh start "$cluster"
# shellcheck disable=SC1091
. "$cluster/env"
psql -qAt -c "CREATE DATABASE plant_bench"
# shellcheck disable=SC2086
build-bench/bin/morvantis_plant_bench \
  "host=127.0.0.1 port=$PGPORT user=$PGUSER dbname=plant_bench passfile=$PGPASSFILE" \
  "$cluster/data" "$top/work" "$seconds" ${counts[*]}
