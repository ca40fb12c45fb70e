#!/usr/bin/env bash
# Puts the default colour theme "Halvik 2004.qet_theme" into the workstation's
# configuration folder when it is not there, so that a new workstation lists
# the theme its configuration record names. The folder is found as the
# properties library finds it: $HALVIK_CONFIG_DIR; else the program folder
# (argument 1, default build/release/bin) when it holds qetdata.mdb; else
# <common application data>/Dovrenna Scale Mfg/<program folder's name> when
# the database lies there; else the same below the user's application data.
set -euo pipefail
bin=${1:-"$(cd "$(dirname "$0")/.." && pwd)/build/release/bin"}
name=$(basename "$bin")
has_db() { [[ -d "$1" ]] && find "$1" -maxdepth 1 -iname qetdata.mdb -type f | grep -q .; }
if [[ -n "${HALVIK_CONFIG_DIR:-}" ]]; then
  folder=$HALVIK_CONFIG_DIR
elif has_db "$bin"; then
  folder=$bin
else
  common="${HALVIK_COMMON_APPDATA_DIR:-/var/lib}/Dovrenna Scale Mfg/$name"
  if has_db "$common"; then
    folder=$common
  else
    folder="${HALVIK_APPDATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}}/Dovrenna Scale Mfg/$name"
  fi
fi
theme="$folder/Halvik 2004.qet_theme"
[[ -e "$theme" ]] && exit 0
mkdir -p "$folder"
# The version tag and the 30 default colours, little-endian 0x00BBGGRR.
umask 077
printf '1.008\xc0\xc0\xc0\x00\xd0\x00\x00\x00\x00\x80\xff\x00\xc0\xc0\xc0\x00\x80\x00\xff\x00\x00\x80\x80\x00\xc0\xc0\xc0\x00\x80\x80\x00\x00\xff\x80\x40\x00\x80\x80\xc0\x00\x00\xff\x40\x00\xd0\x00\x00\x00\xff\xff\xff\x00\xff\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\x00\xff\xff\xff\x00\x00\xff\x00\x00\x00\x00\xff\x00\xff\x00\x00\x00\xff\x00\xff\x00\x78\x78\x78\x00\xff\xff\xff\x00\xc0\xc0\xc0\x00\x80\x80\x80\x00\xff\xff\xff\x00\xff\xff\xff\x00\xff\xff\xff\x00\xff\xff\xff\x00\xff\xff\xff\x00' > "$theme.tmp"
mv "$theme.tmp" "$theme"
echo "Put the default colour theme in $folder"
