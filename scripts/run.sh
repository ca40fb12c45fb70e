#!/usr/bin/env bash
# Installs what is missing, builds the programs (release build) and runs the
# weighing program on a station of its own:
#  - a local data folder, build/release/local, made once from the built
#    default database, with one weight indicator (workstation 1, TCP on
#    127.0.0.1:$HALVIK_DEVSIM_PORT, default 40413);
#  - the device simulator streaming on that port (stopped when Halvik ends);
#  - Halvik in Qt windows when there is a display, else headless.
# `--no-devsim` starts no simulator and keeps the devices the local database
# has; other arguments go to Halvik (M:NAME, W:NAME, --display=...).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
devsim=1
args=()
for a in "$@"; do
  if [[ "$a" == --no-devsim ]]; then devsim=0; else args+=("$a"); fi
done
port=${HALVIK_DEVSIM_PORT:-40413}

scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
bin="$root/build/release/bin"

# The data folder search of the programs finds the database in
# <user application data>/Dovrenna Scale Mfg/bin.
export HALVIK_APPDATA_DIR="$root/build/release/local"
data="$HALVIK_APPDATA_DIR/Dovrenna Scale Mfg/bin"
if [[ ! -e "$data/QETDATA.MDB" ]]; then
  mkdir -p "$data"
  umask 077
  cp build/release/data/QETDATA.MDB "$data/QETDATA.MDB.new"
  cp build/release/data/QETDATA_std.MDB "$data/QETDATA_std.MDB"
  # The default database's demonstration scale listens where the simulator
  # streams.
  scripts/db-shell.sh "$data/QETDATA.MDB.new" <<SQL
UPDATE DEV SET IPADDR = '127.0.0.1', IPPORT = $port WHERE ID = 1 AND WKSTN = 1;
SQL
  mv "$data/QETDATA.MDB.new" "$data/QETDATA.MDB"
  echo "Made the local station database $data/QETDATA.MDB (scale 1 on 127.0.0.1:$port)"
fi
scripts/config-setup.sh "$bin"
# A workstation without its configuration record asks at the first start
# whether to make one; in Qt's offscreen windows nobody can answer, so the
# record is made by a short headless start first.
if [[ "${QT_QPA_PLATFORM:-}" == offscreen && ! -e "${HALVIK_CONFIG_DIR:-$data}/HALVIK.CFG" ]]; then
  timeout -s TERM 5 "$bin/Halvik" --display=headless > /dev/null 2>&1 || true
fi

sim_pid=
stop_devsim() { [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; sim_pid=; }
trap stop_devsim EXIT
if (( devsim )); then
  "$bin/devsim" --tcp "$port" --weight 12340 --wait > "$HALVIK_APPDATA_DIR/devsim.log" 2>&1 &
  sim_pid=$!
  echo "devsim streams on 127.0.0.1:$port (log: $HALVIK_APPDATA_DIR/devsim.log)"
fi
set +e
"$bin/Halvik" "${args[@]}"
code=$?
set -e
stop_devsim
exit "$code"
