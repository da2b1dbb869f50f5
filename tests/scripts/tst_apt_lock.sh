#!/bin/bash
# The scripts' apt-get waits while another package manager holds a lock, and fails at once on
# anything else. A stand-in apt-get answers as the real one does when a lock is held.
#   tst_apt_lock.sh SOURCE-FOLDER
set -u
source "$1/scripts/common.sh"
set +e
work=$(mktemp -d "${TMPDIR:-/tmp}/tvl-apt.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tvl_as_root() { "$@"; }

# apt-get LOCKED-CALLS [EXIT-STATUS-AFTER]: refuses the lock that often, then ends with the status.
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
n=$(cat "$TVL_FAKE/calls" 2>/dev/null || echo 0)
n=$((n + 1))
echo $n >"$TVL_FAKE/calls"
echo "$*" >>"$TVL_FAKE/args"
if [ "$n" -le "$TVL_FAKE_LOCKED" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
[ "$TVL_FAKE_STATUS" -eq 0 ] || echo "E: Unable to locate package nosuchthing" >&2
exit "$TVL_FAKE_STATUS"
FAKE
chmod +x "$work/bin/apt-get"
export PATH="$work/bin:$PATH" TVL_FAKE=$work

# run LOCKED STATUS TIMEOUT: the status and the number of calls, as "status/calls".
run() {
  rm -f "$work/calls" "$work/args"
  TVL_FAKE_LOCKED=$1 TVL_FAKE_STATUS=$2 TVL_APT_LOCK_TIMEOUT=$3 TVL_APT_LOCK_POLL=1 \
    tvl_apt_get update -qq >"$work/out" 2>"$work/err"
  echo "$?/$(cat "$work/calls")"
}

[ "$(run 2 0 600)" = 0/3 ] || fail "a held lock is not waited out: $(cat "$work/err")"
grep -q "another package manager is at work" "$work/err" || fail "the wait is not said: $(cat "$work/err")"
grep -q "^E: Could not get lock" "$work/err" && fail "a lock that came free is still reported"
[ "$(run 0 0 600)" = 0/1 ] || fail "a free lock is not taken at once"
[ -s "$work/err" ] && fail "a free lock says something: $(cat "$work/err")"
[ "$(run 0 100 600)" = 100/1 ] || fail "another failure is tried again"
grep -q "nosuchthing" "$work/err" || fail "the failure's message is not shown"
[ "$(run 9 0 2)" = 100/3 ] || fail "the wait does not end at the timeout"
grep -q "^E: Could not get lock" "$work/err" || fail "a lock held to the end is not reported"
run 0 0 600 >/dev/null
grep -qx "update -qq" "$work/args" || fail "the arguments do not reach apt-get: $(cat "$work/args")"

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "apt lock test passed"
