#!/usr/bin/env bash
# Installs what is missing, builds Varenholt and starts it in its working folder
# (VARENHOLT_HOME, default ~/Varenholt), which is prepared from the shipped
# defaults without overwriting anything already there.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/deps.sh"
# The test script's normal configuration, so scripts/test.sh reuses this build;
# only the program and its two libraries are built here.
source "$repo/scripts/configs.sh"
bash "$repo/scripts/build.sh" "$repo/$NORMAL_BUILD" "${NORMAL_OPTIONS[@]}" -- varenholt undrosa vistelle
home="${VARENHOLT_HOME:-$HOME/Varenholt}"
mkdir -p "$home"
cp -rn "$repo/defaults/." "$home/"
cd "$home"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: starting Varenholt under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$repo/$NORMAL_BUILD/bin/varenholt"
fi
exec "$repo/$NORMAL_BUILD/bin/varenholt"
