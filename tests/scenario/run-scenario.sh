#!/usr/bin/env bash
# Runs one scenario test and compares the driver's standard output with
# NAME.expected.
#
#   run-scenario.sh DRIVER PRESETS_TOOL SCRIPT TREES_DIR BIN_DIR
#
# Beside NAME.scn, optional files:
#   NAME.args  one line of extra driver arguments, placed before the script;
#              ${TREES} and ${BIN} stand for TREES_DIR and BIN_DIR.
#   NAME.tree  a folder under TREES_DIR, copied into a fresh temporary folder
#              that is passed as --root; Morvantis/presets.csv in it becomes
#              Morvantis/Morvantis.mdb first. Without it the driver runs in an
#              empty temporary folder, its default root.
#   NAME.dump  database files of the copied tree, one relative name a line,
#              exported after the run and appended as "--- export NAME".
# With MORVANTIS_PG_CLUSTER naming a running test cluster
# (tests/support/pg_cluster.sh), the tree's preset database is copied into a
# fresh database of it and the driver runs with --database on it; dumps are
# exported from there. The same expected output must come.
# A non-zero exit status is appended as "--- exit N". In the output the
# temporary folder reads ${ROOT}, TREES_DIR ${TREES} and BIN_DIR ${BIN}, so
# that expected files do not depend on where the build and the run are.
set -uo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 DRIVER PRESETS_TOOL SCRIPT TREES_DIR BIN_DIR" >&2
  exit 2
fi
# The driver runs inside the temporary folder: make every path absolute.
abs() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
driver=$(abs "$1") presets=$(abs "$2") script=$(abs "$3") trees=$(abs "$4") bin=$(abs "$5")
base=${script%.scn}
name=$(basename "$base")

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir "$root"

args=()
if [ -f "$base.args" ]; then
  read -r -a words <"$base.args" || true
  for w in "${words[@]}"; do
    w=${w//'${TREES}'/$trees}
    w=${w//'${BIN}'/$bin}
    args+=("$w")
  done
fi

if [ -f "$base.tree" ]; then
  read -r tree <"$base.tree" || true
  if [ -z "${tree:-}" ] || [ ! -d "$trees/$tree" ]; then
    echo "$base.tree:1: a folder under $trees expected, not '${tree:-}'" >&2
    exit 2
  fi
  cp -R "$trees/$tree/." "$root/"
  csv=$root/Morvantis/presets.csv
  if [ -f "$csv" ]; then
    db=$root/Morvantis/Morvantis.mdb
    if ! { "$presets" create "$db" && "$presets" import "$db" "$csv"; } >"$work/presets" 2>&1; then
      cat "$work/presets" >&2
      echo "$name: the preset database cannot be built from $csv" >&2
      exit 2
    fi
  fi
  args=(--root "$root" "${args[@]}")
fi

plant=
if [ -n "${MORVANTIS_PG_CLUSTER:-}" ] && [ -f "${db:-}" ]; then
  # shellcheck disable=SC1091
  . "$MORVANTIS_PG_CLUSTER/env"
  pgdb=scn_$$_$RANDOM
  psql -qAt -c "CREATE DATABASE $pgdb" >/dev/null || exit 2
  trap 'psql -qAt -c "DROP DATABASE IF EXISTS $pgdb WITH (FORCE)" >/dev/null 2>&1; rm -rf "$work"' EXIT
  plant="postgresql://$PGUSER@127.0.0.1:$PGPORT/$pgdb"
  if ! { "$presets" --db "$plant" init && "$presets" copy "sqlite:$db" "$plant"; } \
    >"$work/presets" 2>&1; then
    cat "$work/presets" >&2
    exit 2
  fi
  args=(--database "$plant" "${args[@]}")
fi

actual=$work/actual
(cd "$root" && "$driver" "${args[@]}" "$script") >"$actual" 2>"$work/stderr"
status=$?

if [ -f "$base.dump" ]; then
  while IFS= read -r db || [ -n "$db" ]; do
    [ -z "$db" ] && continue
    echo "--- export $db" >>"$actual"
    if [ -n "$plant" ]; then
      "$presets" --db "$plant" export >>"$actual" 2>>"$work/stderr"
    else
      "$presets" export "$root/$db" >>"$actual" 2>>"$work/stderr"
    fi
  done <"$base.dump"
fi
[ "$status" -ne 0 ] && echo "--- exit $status" >>"$actual"

# Paths as placeholders, longest first so that nested ones read right.
literal() { printf '%s' "$1" | sed -e 's/[]\[\.*^$|/]/\\&/g'; }
sed -i -e "s|$(literal "$root")|\${ROOT}|g" -e "s|$(literal "$trees")|\${TREES}|g" \
  -e "s|$(literal "$bin")|\${BIN}|g" "$actual"

if ! diff -u --label "$name.expected" --label "$name (actual)" "$base.expected" "$actual"; then
  if [ -s "$work/stderr" ]; then
    echo "--- standard error of the driver:"
    cat "$work/stderr"
  fi
  exit 1
fi
