#!/usr/bin/env bash
# morvantis-users on the plant database: a station's users.db copied in
# whole (hashes as they are, all or none), then changed through --db.
#   plant_users_tool.sh USERS_TOOL PRESETS_TOOL CLUSTER_DIR WORK
set -euo pipefail
users=$1 presets=$2 cluster=$3 work=$4
# shellcheck source=../support/pg_tool_test.sh
. "$(dirname "$0")/../support/pg_tool_test.sh" "$cluster" "$work" users

expect_fail "users before init" "holds no users" "$users" --db "$url" list
"$presets" --db "$url" init

station=$work/users.db
echo 2468 | "$users" --db "$station" add anna --level 3 --password-stdin
echo 135790 | "$users" --db "sqlite:$station" add ben --level 5 --password-stdin
"$users" copy "$station" "$url" | grep -q "copied 2 users" || fail "copy"
"$users" --db "$url" list >"$work/plant.txt"
grep -q $'^anna\t3\t-\t0\t-$' "$work/plant.txt" || fail "anna: $(cat "$work/plant.txt")"
grep -q $'^ben\t5\t' "$work/plant.txt" || fail "ben: $(cat "$work/plant.txt")"
# The hashes went as they were, never the PINs.
[[ $(psql -qAt -d "$db" -c "SELECT count(*) FROM users WHERE hash LIKE '\$argon2id\$%'") == 2 ]] ||
  fail "hashes"

# All or none: a second copy finds anna there and adds nobody.
echo 1111 | "$users" --db "$work/more.db" add carl --level 1 --password-stdin
echo 2222 | "$users" --db "$work/more.db" add anna --level 1 --password-stdin
expect_fail "second copy" "exists already; none was added" "$users" copy "$work/more.db" "$url"
[[ $(psql -qAt -d "$db" -c "SELECT count(*) FROM users") == 2 ]] || fail "copy half done"

# A file whose hash is no hash is not copied.
sqlite3 "$work/plain.db" "CREATE TABLE users (name TEXT PRIMARY KEY, level INTEGER, hash TEXT,
  locked INTEGER DEFAULT 0, failed_attempts INTEGER DEFAULT 0, last_sign_in TEXT DEFAULT '');
  INSERT INTO users (name, level, hash) VALUES ('dora', 2, '2468');"
expect_fail "plain secret" "has no Argon2 hash" "$users" copy "$work/plain.db" "$url"

# The commands work on the plant database as on a file.
"$users" --db "$url" level anna 4
"$users" --db "$url" lock ben
echo 8642 | "$users" --db "$url" passwd anna --password-stdin
"$users" --db "$url" list | grep -q $'^anna\t4\t-' || fail "level"
"$users" --db "$url" list | grep -q $'^ben\t5\tlocked' || fail "lock"
"$users" --db "$url" remove ben
[[ $(psql -qAt -d "$db" -c "SELECT name FROM users") == anna ]] || fail "remove"
# And back to a station's file.
"$users" copy "$url" "sqlite:$work/back.db" | grep -q "copied 1 user$" || fail "copy back"

expect_fail "password in URL" "does not belong" "$users" --db "postgresql://u:secret@127.0.0.1/x" list
expect_fail "nobody there" "cannot be reached" "$users" --db "postgresql://127.0.0.1:1/x" list
echo "plant users tool: ok"
