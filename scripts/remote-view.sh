#!/usr/bin/env bash
# The station on a virtual display (Xvfb), watched and used over VNC that is
# safe by default: x11vnc listens on 127.0.0.1 only and asks the password
# stored in a file. From another machine, go through an SSH tunnel:
#
#   x11vnc -storepasswd FILE && chmod 600 FILE      # once, on the station
#   scripts/remote-view.sh --password-file FILE [-- PROJECT OPTIONS...]
#   ssh -L 5900:127.0.0.1:5900 STATION              # on your machine, then a
#                                                   # VNC viewer on localhost:5900
#
# Options: --password-file FILE (required), --port N (5900), --size WxH
# (1280x1024, the panel's size at its width), --hmi PATH (the station
# program). What follows -- goes to morvantis-hmi. Ctrl+C, SIGTERM or SIGHUP
# ends all of it: the display, the VNC server and the station.
set -euo pipefail

port=5900
size=1280x1024
password_file=
here="$(cd "$(dirname "$0")" && pwd)"
hmi=
for candidate in "$here/morvantis-hmi" "$here/../build/bin/morvantis-hmi"; do
  if [ -z "$hmi" ] && [ -x "$candidate" ]; then hmi="$candidate"; fi
done
hmi="${hmi:-morvantis-hmi}"

usage() {
  echo "usage: $(basename "$0") --password-file FILE [--port N] [--size WxH] [--hmi PATH] [-- HMI ARGUMENTS]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --password-file) [ $# -ge 2 ] || usage; password_file="$2"; shift 2 ;;
    --port) [ $# -ge 2 ] || usage; port="$2"; shift 2 ;;
    --size) [ $# -ge 2 ] || usage; size="$2"; shift 2 ;;
    --hmi) [ $# -ge 2 ] || usage; hmi="$2"; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "$(basename "$0"): unknown option $1" >&2; usage ;;
  esac
done

# No remote view without a password, and none whose password others can read.
if [ -z "$password_file" ]; then
  echo "$(basename "$0"): --password-file FILE is required (make one with: x11vnc -storepasswd FILE)" >&2
  exit 2
fi
if [ ! -r "$password_file" ]; then
  echo "$(basename "$0"): $password_file: cannot be read" >&2
  exit 2
fi
if [ -n "$(find "$password_file" -perm /077)" ]; then
  echo "$(basename "$0"): $password_file: readable by others; chmod 600 it first" >&2
  exit 2
fi
[[ "$port" =~ ^[0-9]+$ ]] || { echo "$(basename "$0"): --port: a port number expected" >&2; exit 2; }
[[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || { echo "$(basename "$0"): --size: WIDTHxHEIGHT expected" >&2; exit 2; }

if [ "${MORVANTIS_REMOTE_VIEW_INSIDE:-}" != 1 ]; then
  # xvfb-run waits until the display is up and removes it afterwards; the
  # display takes no TCP connections.
  # In a session of its own, so that a signal to this script ends the whole
  # group (xvfb-run alone would leave the station and x11vnc running).
  export MORVANTIS_REMOTE_VIEW_INSIDE=1
  setsid xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" \
    "$0" --password-file "$password_file" --port "$port" --size "$size" --hmi "$hmi" -- "$@" &
  group=$!
  trap 'kill -TERM -- "-$group" 2>/dev/null || true' TERM INT HUP
  status=0
  wait "$group" || status=$?
  # A signal interrupts the first wait; the group's end is the second.
  while kill -0 "$group" 2>/dev/null; do wait "$group" || status=$?; done
  exit "$status"
fi
unset MORVANTIS_REMOTE_VIEW_INSIDE

log="${XDG_STATE_HOME:-$HOME/.local/state}/morvantis/remote-view.log"
mkdir -p "$(dirname "$log")"
# x11vnc stays a child of this group (no -bg, which would leave it in a
# session of its own); the station starts once it listens.
x11vnc -display "$DISPLAY" -auth "${XAUTHORITY:-}" -localhost -noipv6 -rfbport "$port" \
  -rfbauth "$password_file" -forever -shared -quiet -o "$log" >/dev/null 2>&1 &
vnc=$!
for _ in $(seq 100); do
  if ss -ltn "sport = :$port" 2>/dev/null | grep -q LISTEN; then break; fi
  kill -0 "$vnc" 2>/dev/null || { echo "$(basename "$0"): x11vnc did not start, see $log" >&2; exit 1; }
  sleep 0.1
done
echo "morvantis remote view: 127.0.0.1:$port (display $DISPLAY, password from $password_file, log $log)"
echo "  from another machine: ssh -L $port:127.0.0.1:$port $(hostname), then a VNC viewer on localhost:$port"
unset QT_QPA_PLATFORM
"$hmi" --fullscreen "$@" &
station=$!
trap 'kill -TERM "$station" "$vnc" 2>/dev/null || true' TERM INT HUP
status=0
wait "$station" || status=$?
while kill -0 "$station" 2>/dev/null; do wait "$station" || status=$?; done
# x11vnc's TERM handler can deadlock on a lock the signal interrupted; after
# a bounded wait it is killed, so that it never outlives the station.
kill -TERM "$vnc" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$vnc" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$vnc" 2>/dev/null || true
wait "$vnc" 2>/dev/null || true
exit "$status"
