#!/usr/bin/env bash
# scripts/deps.sh against a stand-in apt-get: it waits while the package
# manager's lock is held, gives up after its bound, and does not retry other
# failures. dpkg-query, id and sleep are stand-ins too (every package missing,
# root, no real pause).
set -uo pipefail
deps="$(cd "$(dirname "$0")/.." && pwd)/deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
n=$(( $(cat "$WORK/calls" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$WORK/calls"
echo "$*" >> "$WORK/args"
if [[ "$FAKE_FAILURE" == lock ]] && (( n <= FAKE_LOCKED_CALLS )); then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
if [[ "$FAKE_FAILURE" == denied ]]; then
  echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), are you root?" >&2
  exit 100
fi
if [[ "$FAKE_FAILURE" == other ]]; then
  echo "E: Unable to locate package nosuchpackage" >&2
  exit 100
fi
exit 0
FAKE
printf '#!/bin/sh\nexit 0\n' > "$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' > "$work/bin/id"
printf '#!/bin/sh\necho "$1" >> "$WORK/sleeps"\n' > "$work/bin/sleep"
chmod +x "$work/bin/"*

failures=0
# case: name, failure kind, locked calls, wait bound, expected exit, apt-get calls, text expected in the output
run_case() {
  local name=$1 kind=$2 locked=$3 bound=$4 want_rc=$5 want_calls=$6 want_text=$7 rc calls out
  rm -f "$work/calls" "$work/args" "$work/sleeps"
  out=$(PATH="$work/bin:$PATH" WORK="$work" FAKE_FAILURE=$kind FAKE_LOCKED_CALLS=$locked \
        HALVIK_APT_LOCK_WAIT=$bound bash "$deps" 2>&1)
  rc=$?
  calls=$(cat "$work/calls" 2>/dev/null || echo 0)
  if [[ $rc -ne $want_rc || $calls -ne $want_calls || "$out" != *"$want_text"* ]]; then
    echo "FAIL $name: exit $rc (want $want_rc), $calls apt-get calls (want $want_calls)"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run_case "lock held for two tries, then update and install run" lock 2 300 0 4 "waiting for it (at most 300 seconds"
run_case "lock never released: gives up after the bound"       lock 99 10 100 3 "giving up"
run_case "another failure is not retried"                       other 0 300 100 1 "Unable to locate package"
run_case "a missing right to the lock is not waited for"        denied 0 300 100 1 "are you root?"
# The install call names the missing packages after the lock is free.
run_case "install after the wait" lock 1 300 0 3 "Installing:"
grep -q -- "install -y -q --no-install-recommends build-essential" "$work/args" ||
  { echo "FAIL install arguments: $(cat "$work/args")"; failures=$((failures + 1)); }

exit $((failures > 0))
