#!/usr/bin/env bash
# Start-up time of Varenholt: from the process start to its window mapped on
# an X server (Xvfb), side by side with a bare Qt 6 window of nine tabs that
# this script builds. Both start round after round, interleaved; each run is
# timed by bench/startup/map_wait (an X MapNotify wait) and the script prints
# the medians and their ratio (goal: at most 2).
#
# Usage: bench/startup.sh [VARENHOLT_BINARY] [RUNS]   (defaults: build/bin/varenholt, 15)
# Its figures in docs/benchmarks.md were measured unpinned, like every other
# there; pinning (e.g. taskset -c 2-7 bench/startup.sh) steadies it on a busy
# machine, and a pinned figure says so.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
program="$(realpath "${1:-$repo/build/bin/varenholt}")"
runs="${2:-15}"
((runs >= 11)) || { echo "RUNS must be at least 11" >&2; exit 1; }
[ -x "$program" ] || { echo "missing: $program (bash scripts/build.sh build)" >&2; exit 1; }
for tool in Xvfb xdotool g++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The two helpers, built with the system's Qt 6 and Xlib.
gcc -O2 -o "$work/map_wait" "$here/startup/map_wait.c" $(pkg-config --cflags --libs x11)
g++ -O2 -fPIC -std=c++17 -o "$work/bare_tabs" "$here/startup/bare_tabs.cpp" $(pkg-config --cflags --libs Qt6Widgets)

# Varenholt's working folder as scripts/run.sh prepares it.
mkdir -p "$work/home"
cp -r "$repo/defaults/." "$work/home/"

# A private X server on a display number it chooses itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(tr -d '[:space:]' <"$work/display")"
[ "$display" != ":" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY="$display"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
xdotool getdisplaygeometry >/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

# One run of each first, not counted (file cache, fontconfig cache).
(cd "$work/home" && "$work/map_wait" "$program" >/dev/null)
"$work/map_wait" "$work/bare_tabs" >/dev/null

bare=() varenholt=()
for ((i = 0; i < runs; i++)); do
  bare+=("$("$work/map_wait" "$work/bare_tabs")")
  varenholt+=("$(cd "$work/home" && "$work/map_wait" "$program")")
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
mb="$(median "${bare[@]}")"
mv="$(median "${varenholt[@]}")"
echo "runs: $runs each, interleaved; ms from process start to the mapped window"
echo "bare Qt window, nine tabs: median $mb ms   (all: ${bare[*]})"
echo "Varenholt:                 median $mv ms   (all: ${varenholt[*]})"
awk -v v="$mv" -v b="$mb" 'BEGIN {printf "ratio: %.2f (goal: at most 2)\n", v / b}'
