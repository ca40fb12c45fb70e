#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing.
# Quick when everything is there already: apt is only called for a gap.
#
# When another installation holds the package manager's lock, apt-get is
# tried again every 5 seconds for at most 5 minutes (HALVIK_APT_LOCK_WAIT
# seconds, if set), saying so, before the script gives up.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lock_wait=${HALVIK_APT_LOCK_WAIT:-300}
lock_pause=5

# Runs apt-get with the given arguments; retries while it fails only because
# the dpkg or apt lock is taken.
apt_get() {
  local tries=$(( (lock_wait + lock_pause - 1) / lock_pause )) rc out
  for ((;;)); do
    rc=0
    out=$("${sudo_cmd[@]}" apt-get "$@" 2>&1 | tee /dev/stderr; exit "${PIPESTATUS[0]}") || rc=$?
    ((rc == 0)) && return 0
    # "Could not get lock ... It is held by process N": another installation.
    # (Not "Could not open lock file", which is a missing right: no wait helps.)
    if ! grep -q 'Could not get lock' <<<"$out"; then
      return "$rc"
    fi
    if ((tries <= 0)); then
      echo "The package manager is still in use by another installation after $lock_wait seconds; giving up." >&2
      return "$rc"
    fi
    echo "The package manager is in use by another installation; waiting for it (at most $lock_wait seconds in all)..." >&2
    tries=$((tries - 1))
    sleep "$lock_pause"
  done
}

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done < "$here/packages.txt"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
