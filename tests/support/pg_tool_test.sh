# Sourced by the shell tests of the tools on the plant database:
#   . pg_tool_test.sh CLUSTER_DIR WORK NAME
# empties WORK, makes the database NAME_<pid> in the test cluster (dropped on
# exit), sets $url to it and gives fail and expect_fail.
cluster=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
# shellcheck disable=SC1091
. "$cluster/env"
db=$3_$$
psql -qAt -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" -c "CREATE DATABASE $db"
trap 'psql -qAt -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true' EXIT
url="postgresql://$PGUSER@127.0.0.1:$PGPORT/$db"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_fail() {  # WHAT PATTERN COMMAND...
  local what=$1 pattern=$2; shift 2
  if "$@" >"$work/out" 2>"$work/err"; then fail "$what: should have failed"; fi
  grep -q -- "$pattern" "$work/err" || fail "$what: expected '$pattern', got: $(cat "$work/err")"
}
