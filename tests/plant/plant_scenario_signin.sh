#!/usr/bin/env bash
# The scenario driver signing in against the plant database's users, with
# the same expectations as against a file (tests/signin/scenario_signin.sh).
#   plant_scenario_signin.sh DRIVER USERS_TOOL PRESETS_TOOL CLUSTER_DIR WORK
set -euo pipefail
driver=$1 users=$2 presets=$3 cluster=$4 work=$5
# shellcheck disable=SC1091
. "$cluster/env"
db=signin_$$
psql -qAt -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" -c "CREATE DATABASE $db"
trap 'psql -qAt -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true' EXIT
url="postgresql://$PGUSER@127.0.0.1:$PGPORT/$db"
"$presets" --db "$url" init >/dev/null
"$(dirname "$0")/../signin/scenario_signin.sh" "$driver" "$users" "$work" "$url"
