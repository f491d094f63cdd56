#!/bin/bash
# The scenario driver's signin and signout against a store morvantis-users made.
# usage: scenario_signin.sh DRIVER USERS_TOOL WORKDIR [STORE]
# With STORE (e.g. a plant database's URL) the users are copied there and the
# driver signs in against it, expecting the same.
set -u
driver=$1 tool=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
echo 4711 | "$tool" --db "$work/state.db" add anna --level 3 --password-stdin || exit 1
store=$work/state.db
if [ $# -ge 4 ]; then
  store=$4
  "$tool" copy "$work/state.db" "$store" >/dev/null || exit 1
fi
cat >"$work/signin.scn" <<'SCN'
signin "anna" "0000"
signin "anna" "4711"
print var "Ch-1.intern<.passwort>"
signout
print var "Ch-1.intern<.passwort>"
signin "anna" "1"
signin "anna" "2"
signin "anna" "3"
signin "anna" "4"
signin "anna" "5"
signin "anna" "4711"
SCN
cat >"$work/expected" <<'OUT'
refused signin "anna": Sign-in refused: wrong name or PIN, or the name is locked
signed in "anna" level 3
var "Ch-1.intern<.passwort>" = 3
signed out "anna"
var "Ch-1.intern<.passwort>" = 0
refused signin "anna": Sign-in refused: wrong name or PIN, or the name is locked
refused signin "anna": Sign-in refused: wrong name or PIN, or the name is locked
refused signin "anna": Sign-in refused: wrong name or PIN, or the name is locked
refused signin "anna": Sign-in refused: wrong name or PIN, or the name is locked
refused signin "anna": Sign-in refused: wrong name or PIN, or the name is locked; 'anna' locked for 60 s
refused signin "anna": Sign-in for 'anna' locked for another 59 s
OUT
cd "$work" && "$driver" --users "$store" signin.scn >actual 2>err || { cat err; exit 1; }
diff -u expected actual || exit 1
# Without a user store the command names what it needs.
printf 'signout\n' >no-users.scn
"$driver" no-users.scn >/dev/null 2>err && exit 1
grep -q "signout needs the driver's --users FILE" err || { cat err; exit 1; }
echo "scenario sign-in: as expected"
