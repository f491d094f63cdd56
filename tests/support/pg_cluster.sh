#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for tests, on a free port of 127.0.0.1.
#   pg_cluster.sh start DIR   makes DIR (must not exist), starts the server and
#                             writes DIR/env: PGHOST, PGPORT, PGUSER, PGPASSFILE,
#                             PGDATABASE, MORVANTIS_PG_DIR, to be sourced.
#   pg_cluster.sh stop DIR    stops the server and removes DIR.
#   pg_cluster.sh halt DIR    stops the server, keeping DIR (a server gone down).
#   pg_cluster.sh resume DIR  starts it again on its port.
# The server refuses to run as root, so when we are root it runs as `nobody`;
# sign-in is scram-sha-256 for every connection, so a wrong password fails.
set -euo pipefail

bin=${MORVANTIS_PG_BIN:-/usr/lib/postgresql/15/bin}
cmd=${1:-}
dir=${2:-}
[[ -n $cmd && -n $dir ]] || { echo "usage: $0 start|stop|halt|resume DIR" >&2; exit 2; }

as_server() {
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

case $cmd in
start)
  [[ ! -e $dir ]] || { echo "$0: $dir already exists" >&2; exit 1; }
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # The server's user must reach its folders, whatever our umask.
  chmod 755 "$dir"
  mkdir "$dir/data" "$dir/socket"
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n' "$password" >"$dir/password"
  if [[ $(id -u) -eq 0 ]]; then
    chown nobody:nogroup "$dir/data" "$dir/socket" "$dir/password"
  fi
  chmod 700 "$dir/data"
  as_server "$bin/initdb" -D "$dir/data" -U morvantis_admin --pwfile="$dir/password" \
    --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$dir/password"
  # The port may be taken between looking and binding: try a few.
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    if as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/socket -c fsync=${MORVANTIS_PG_FSYNC:-off} -c max_connections=${MORVANTIS_PG_MAX_CONNECTIONS:-300}" \
      start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  [[ ${started:-} ]] || { cat "$dir/data/server.log" >&2; exit 1; }
  umask 077
  printf '127.0.0.1:%s:*:morvantis_admin:%s\n' "$port" "$password" >"$dir/pgpass"
  cat >"$dir/env" <<ENV
export PGHOST=127.0.0.1
export PGPORT=$port
export PGUSER=morvantis_admin
export PGPASSFILE=$dir/pgpass
export PGDATABASE=postgres
export MORVANTIS_PG_DIR=$dir
ENV
  ;;
halt)
  as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  ;;
resume)
  port=$(sed -n 's/^export PGPORT=//p' "$dir/env")
  as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/socket -c fsync=${MORVANTIS_PG_FSYNC:-off} -c max_connections=${MORVANTIS_PG_MAX_CONNECTIONS:-300}" \
    start >/dev/null
  ;;
stop)
  [[ -d $dir ]] || exit 0
  if [[ -f $dir/data/postmaster.pid ]]; then
    as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop|halt|resume DIR" >&2
  exit 2
  ;;
esac
