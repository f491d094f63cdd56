#!/usr/bin/env bash
# The station's service unit passes systemd-analyze verify without a word,
# and its sandboxing keeps systemd-analyze security's exposure at 2.0 or
# below ("OK"). usage: service_unit_test.sh UNIT HMI
set -euo pipefail
unit=$1 hmi=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# verify looks for the program: the build tree's stands in for the installed one.
instance="$dir/morvantis-station@test.service"
sed "s|^ExecStart=[^ ]*/morvantis-hmi |ExecStart=$hmi |" "$unit" >"$instance"
grep -q "^ExecStart=$hmi " "$instance"

out=$(systemd-analyze verify --man=no "$instance" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then
  echo "systemd-analyze verify complains:"
  echo "$out"
  exit 1
fi

report=$(systemd-analyze security --offline=yes --no-pager "$instance" 2>&1)
score=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p' <<<"$report")
echo "exposure: $score"
if [ -z "$score" ] || ! awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }'; then
  echo "$report"
  echo "exposure ${score:-unknown} above 2.0"
  exit 1
fi
