#!/usr/bin/env bash
# Opens a station database in the sqlite3 shell with the extension
# libHalvikSql.so loaded (the collation JETNOCASE of the text columns and the
# function jet_like), so integrity checks, text comparisons and saved queries
# work there as in the programs.
#
#   scripts/db-shell.sh [DATABASE] [sqlite3 arguments...]
#
# DATABASE: a station database file; the first argument is taken as one
# unless it starts with '-'. Without it, the default database of the build:
# build/release/data/QETDATA.MDB, else build/dev/..., else build/ci/... (the
# first of those presets that has been built). The extension comes from the
# same build's program folder, build/<preset>/bin; HALVIK_BUILD_DIR names
# another build folder. Further arguments go to sqlite3 as they are:
#   scripts/db-shell.sh build/dev/data/QETDATA.MDB "select count(*) from TRAN1"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=${HALVIK_BUILD_DIR:-}
if [[ -z "$build" ]]; then
  for preset in release dev ci; do
    if [[ -f "$root/build/$preset/bin/libHalvikSql.so" ]]; then
      build="$root/build/$preset"
      break
    fi
  done
fi
if [[ -z "$build" || ! -f "$build/bin/libHalvikSql.so" ]]; then
  echo "db-shell: no build with bin/libHalvikSql.so under $root/build (run: cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi

if (($# > 0)) && [[ "$1" != -* ]]; then
  db=$1
  shift
else
  db="$build/data/QETDATA.MDB"
  echo "db-shell: opening $db" >&2
fi
# sqlite3 would make an empty database of a mistyped name.
if [[ ! -f "$db" ]]; then
  echo "db-shell: no such database: $db" >&2
  exit 1
fi
command -v sqlite3 >/dev/null || { echo "db-shell: sqlite3 is not installed (scripts/deps.sh installs it)" >&2; exit 1; }

exec sqlite3 -cmd ".load '$build/bin/libHalvikSql.so'" "$db" "$@"
