#!/bin/bash
# morvantis-users run as an administrator runs it, on a real state database:
# a round trip, then a table of inputs it must refuse.
# usage: users_tool.sh TOOL WORKDIR
set -u
tool=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
db=$work/state.db
pin=482915

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# run STDIN ARGS...: sets rc, out, err.
run() {
  local input=$1
  shift
  out=$(printf '%s\n' "$input" | "$tool" --db "$db" "$@" 2>"$work/err")
  rc=$?
  err=$(cat "$work/err")
}

run "$pin" add anna --level 3 --password-stdin
[ $rc -eq 0 ] || fail "add anna: $err"
run "" list
[[ $out == *$'anna\t3\t-\t0\t-'* ]] || fail "list after add: $out"
run "" level anna 4
run "" lock anna
run "" list
[[ $out == *$'anna\t4\tlocked'* ]] || fail "list after level and lock: $out"
run "" unlock anna
run "9999" passwd anna --password-stdin
[ $rc -eq 0 ] || fail "passwd: $err"
run "" list
[[ $out == *$'anna\t4\t-'* ]] || fail "list after unlock: $out"
[[ $out != *argon2* ]] || fail "list shows a hash: $out"

# The file holds an Argon2id string, never the PIN.
hash=$(sqlite3 "$db" "SELECT hash FROM users WHERE name = 'anna'")
[[ $hash == '$argon2id$'* ]] || fail "stored hash is no Argon2id string: $hash"
grep -qa -- "$pin" "$db" && fail "the PIN is in the file"
grep -qa -- "9999" "$db" && fail "the new PIN is in the file"

# stdin | arguments | exit status | what the error says
while IFS='|' read -r input args want pattern; do
  [ -z "$args" ] && continue
  # shellcheck disable=SC2086
  eval "set -- $args"
  run "$input" "$@"
  [ "$rc" -eq "$want" ] || fail "$args: exit $rc, expected $want ($err)"
  [[ $err == *"$pattern"* ]] || fail "$args: error '$err' does not say '$pattern'"
done <<'CASES'
|add bob --level 1 --password-stdin|1|the password is empty
123|add bob --level 1 --password-stdin|1|the PIN has fewer than 4 digits
abc|add bob --level 1 --password-stdin|1|the password has fewer than 4 characters
1234|add bob --level 6 --password-stdin|1|the level 6 is outside 0..5
1234|add bob --level -1 --password-stdin|1|the level -1 is outside 0..5
1234|add bob --level x --password-stdin|2|the level 'x' is no whole number
1234|add bob --password-stdin|2|add needs --level N
1234|add anna --level 2 --password-stdin|1|a user 'anna' exists already
1234|add '' --level 2 --password-stdin|1|the user name is empty
1234|add bob --level 2|1|standard input is no terminal
|level anna 9|1|the level 9 is outside 0..5
|level nobody 2|1|there is no user 'nobody'
|remove nobody|1|there is no user 'nobody'
|lock nobody|1|there is no user 'nobody'
12|passwd anna --password-stdin|1|the PIN has fewer than 4 digits
|frob|2|unknown command frob
|list extra|2|list takes 0 arguments
CASES

run "" remove anna
run "" list
[[ $out != *anna* ]] || fail "anna still listed after remove: $out"
echo "users tool: all cases hold"
