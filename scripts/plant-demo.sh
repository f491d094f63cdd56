#!/usr/bin/env bash
# Two stations on one plant database: starts a throwaway PostgreSQL server on
# 127.0.0.1, makes the schema and fills it from the demo's presets, then
#   1. station A (the scenario driver on the demo tree) changes the limits of
#      M1's third set value through the ini input field and saves them;
#   2. station B, at its next activation, loads them from the server and shows
#      them (printed);
#   3. both stations run offscreen (morvantis-hmi) and each writes a
#      screenshot; station B once more with the server stopped, its header
#      then reading "presets from HH:MM, plant database offline".
# Needs a build in build/ (scripts/demo.sh or cmake). Pictures go to OUT.
#   scripts/plant-demo.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-build/plant-demo}")
bin=$root/build/bin
demo=$root/build/demo
[[ -x $bin/morvantis-hmi && -f $demo/tree/Morvantis/Morvantis.mdb ]] ||
  { echo "plant-demo: build first (cmake --build build)" >&2; exit 2; }
mkdir -p "$out"
top=$(mktemp -d)
chmod 755 "$top"  # the server's user must reach its folder
trap 'tests/support/pg_cluster.sh stop "$top/pg"; rm -rf "$top"' EXIT
tests/support/pg_cluster.sh start "$top/pg"
# shellcheck disable=SC1091
. "$top/pg/env"
psql -qAt -c "CREATE DATABASE plant"
url="postgresql://$PGUSER@127.0.0.1:$PGPORT/plant"
"$bin/morvantis-presets" --db "$url" init
"$bin/morvantis-presets" copy "sqlite:$demo/tree/Morvantis/Morvantis.mdb" "$url"
# The demo's operators too: with the plant database the stations sign in with its users.
"$bin/morvantis-users" copy "$demo/state/users.db" "$url"

# The same station script for both: M1 at level 5; station A edits, B looks.
station_script() {
  cat <<SCN
set "Ch-1.intern<.ocxname>" ""
set "parameter<.aufloesung>" 1280
set "Ch-1.param_client<.arabisch>" false
set "Ch-1.intern<.aktuelle_maschine>" 1
set "parameter<.maschinenbez_1>" "M1"
set "Ch-1.intern<.passwort>" 5
set "parameter<.kurven_anzahl_1>" 20
set "parameter<.maschinenanzahl>" 3
create
show
key 4
mousedown Sollwert(3)
print IniEingabe.Min
print IniEingabe.Max
SCN
  if [[ $1 == A ]]; then printf 'ini set Min=7 Max=99 Pass=1\nini enter\n'; fi
}
echo "--- station A changes M1's third limits to Min 7, Max 99"
station_script A | "$bin/morvantis-scenario" --root "$demo/tree" --database "$url" - |
  grep '^IniEingabe.M'
echo "    (saved)"
echo "--- station B, next activation"
station_script B | "$bin/morvantis-scenario" --root "$demo/tree" --database "$url" - |
  grep '^IniEingabe.M'
"$bin/morvantis-presets" --db "$url" list M1 | sed -n '1p;4p'

# The demo project pointed at the plant database, once per station.
project() {  # NAME -> a project file beside the demo's, with its own state folder
  local f=$demo/plant-$1.json
  python3 - "$demo/line.json" "$f" "host=127.0.0.1 port=$PGPORT dbname=plant user=$PGUSER passfile=$PGPASSFILE" <<'PY'
import sys
src, dst, conninfo = sys.argv[1:]
text = open(src, encoding="utf-8").read()
at = text.index("{") + 1
open(dst, "w", encoding="utf-8").write(
    text[:at] + '\n  "database": { "postgresql": "' + conninfo + '" },' + text[at:])
PY
  echo "$f"
}
shoot() {  # STATION FILE
  XDG_STATE_HOME=$top/state-$1 QT_QPA_PLATFORM=offscreen \
    "$bin/morvantis-hmi" "$(project "$1")" --screenshot "$2" 2>&1 | grep -v XDG_RUNTIME_DIR
}
shoot a "$out/station-a.png"
shoot b "$out/station-b.png"
tests/support/pg_cluster.sh halt "$top/pg"
shoot b "$out/station-b-offline.png"
tests/support/pg_cluster.sh resume "$top/pg"
rm -f "$demo"/plant-a.json "$demo"/plant-b.json
echo "--- screenshots in $out"
ls "$out"
