#!/usr/bin/env bash
# morvantis-presets on the plant database: init, copy from a station's file,
# every command through --db, all or nothing, a newer schema left alone.
#   plant_tool.sh TOOL DEMO_CSV CLUSTER_DIR WORK
set -euo pipefail
tool=$1 csv=$2 cluster=$3 work=$4
# shellcheck source=../support/pg_tool_test.sh
. "$(dirname "$0")/../support/pg_tool_test.sh" "$cluster" "$work" tool

"$tool" --db "$url" init
"$tool" --db "$url" init  # a second time: left as it is
[[ $(psql -qAt -d "$db" -c "SELECT max(version) FROM morvantis_schema") == 6 ]] || fail "schema version"

# A station's file into the plant database.
"$tool" create "$work/station.mdb"
"$tool" import "$work/station.mdb" "$csv"
"$tool" copy "sqlite:$work/station.mdb" "$url"
"$tool" --db "sqlite:$work/station.mdb" export >"$work/file.csv"
"$tool" --db "$url" export >"$work/plant.csv"
cmp "$work/file.csv" "$work/plant.csv" || fail "plant export differs from the file's"

# The copy is all or nothing: a second copy finds its rows already there.
before=$(psql -qAt -d "$db" -c "SELECT count(*) FROM preset_defs")
expect_fail "second copy" "already holds" "$tool" copy "sqlite:$work/station.mdb" "$url"
[[ $(psql -qAt -d "$db" -c "SELECT count(*) FROM preset_defs") == "$before" ]] || fail "copy half done"

# Changing commands write back; their checks hold as on a file.
machine=$(psql -qAt -d "$db" -c "SELECT machine_type FROM preset_defs ORDER BY id LIMIT 1")
var=$(psql -qAt -d "$db" -c "SELECT var_name FROM preset_defs ORDER BY id LIMIT 1")
lo=$(psql -qAt -d "$db" -c "SELECT min FROM preset_defs ORDER BY id LIMIT 1")
"$tool" --db "$url" set "$machine" "$var" --max "$lo"
[[ $(psql -qAt -d "$db" -c "SELECT max FROM preset_defs ORDER BY id LIMIT 1") == "$lo" ]] ||
  fail "set did not reach the server"
[[ $(psql -qAt -d "$db" -c "SELECT version FROM preset_defs ORDER BY id LIMIT 1") == 2 ]] ||
  fail "the row's version did not move"
expect_fail "set below Min" "" "$tool" --db "$url" set "$machine" "$var" --max -1e300
"$tool" --db "$url" list "$machine" | grep -q -- "$var" || fail "list"
"$tool" --db "$url" delete "$machine" "$var"
[[ $(psql -qAt -d "$db" -c "SELECT count(*) FROM preset_defs") == $((before - 1)) ]] || fail "delete"
"$tool" copy "$url" "sqlite:$work/back.mdb"
[[ $("$tool" --db "sqlite:$work/back.mdb" export | wc -l) == "$before" ]] || fail "copy back"

# A line: its machines and the station logins on it, replaced whole.
login=${db}_st1
psql -qAt -d "$db" -c "CREATE ROLE $login LOGIN IN ROLE morvantis_station"
"$tool" --db "$url" line L1 --machines M1,M2 --stations "$login"
"$tool" --db "$url" line L1 --machines "$machine" --stations "$login"
[[ $(psql -qAt -d "$db" -c "SELECT string_agg(machine_type, ',') FROM plant_lines WHERE line = 'L1'") == "$machine" ]] ||
  fail "line machines"
[[ $(psql -qAt -d "$db" -c "SELECT login FROM station_lines WHERE line = 'L1'") == "$login" ]] || fail "line logins"
expect_fail "no such login" "has no login 'nobody_there'" "$tool" --db "$url" line L1 --stations nobody_there
[[ $(psql -qAt -d "$db" -c "SELECT count(*) FROM station_lines") == 1 ]] || fail "line half changed"
psql -qAt -d "$db" -c "DROP OWNED BY $login; DROP ROLE $login"

# Errors name the server; a password in the URL is refused.
expect_fail "wrong password" "wrong password" env PGPASSWORD=nope PGPASSFILE=/dev/null \
  "$tool" --db "$url" list
expect_fail "password in URL" "does not belong" "$tool" --db "postgresql://u:secret@127.0.0.1/x" list
expect_fail "nobody there" "cannot be reached" "$tool" --db "postgresql://127.0.0.1:1/x" list

# A newer schema is refused and not touched.
psql -qAt -d "$db" -c "INSERT INTO morvantis_schema (version) VALUES (7)"
expect_fail "newer schema" "newer than this program" "$tool" --db "$url" init
expect_fail "newer schema list" "schema version 7" "$tool" --db "$url" list
echo "plant tool: ok"
