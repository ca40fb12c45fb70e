#!/usr/bin/env bash
# Installs what is missing and builds the programs (release build).
# Until the weighing program exists this builds everything and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
scripts/config-setup.sh build/release/bin
if [[ -x build/release/bin/Halvik ]]; then
  exec scripts/start-station.sh "$@"
fi
echo "Built everything under build/release; the weighing program is not part of the build yet."
