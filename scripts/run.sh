#!/usr/bin/env bash
# Installs what is missing, builds Varenholt and starts it in its working folder
# (VARENHOLT_HOME, default ~/Varenholt), which is prepared from the shipped
# defaults without overwriting anything already there.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/deps.sh"
bash "$repo/scripts/build.sh" "$repo/build" -DCMAKE_BUILD_TYPE=Release -DVARENHOLT_BENCH=OFF
home="${VARENHOLT_HOME:-$HOME/Varenholt}"
mkdir -p "$home"
cp -rn "$repo/defaults/." "$home/"
cd "$home"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: starting Varenholt under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$repo/build/bin/varenholt"
fi
exec "$repo/build/bin/varenholt"
