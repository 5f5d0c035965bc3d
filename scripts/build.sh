#!/usr/bin/env bash
# build.sh DIR [cmake options ...] [-- target ...]
# Configures DIR with exactly these options and builds it (all targets, or the
# ones named after --). A folder configured earlier with other options (or
# another compiler, CC/CXX), or whose last configure did not finish, is
# configured afresh, and the script says so: a later option is never silently
# ignored. Prints the configuration it builds.
set -euo pipefail
usage() {
  echo "usage: build.sh DIR [cmake options ...] [-- target ...]" >&2
  echo "  e.g. source scripts/configs.sh && bash scripts/build.sh build \"\${NORMAL_OPTIONS[@]}\"" >&2
  exit 2
}
(($#)) || usage
case "$1" in -h | --help | --) usage ;; esac
cd "$(dirname "$0")/.."
dir="$1"; shift
options=()
targets=()
while (($#)); do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  options+=("$1"); shift
done
jobs="${VARENHOLT_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Paths below the checkout are hashed relative to it, so clones share the cache.
  # The build folder is left out of the hash too, so worktrees share it.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  # Sources compiled against a precompiled header stay cacheable.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The record of the options the folder's last finished configure had: written
# once a configure succeeds, removed (with build.ninja) before one starts, so a
# folder whose configure failed or was stopped is configured afresh next time.
stamp="$dir/varenholt-configuration.txt"
wanted="$(printf '%s\n' "CC=${CC:-cc}" "CXX=${CXX:-c++}" "${options[@]}")"
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  fresh=()
  if [ -f "$dir/CMakeCache.txt" ]; then
    if [ -f "$stamp" ] && [ -f "$dir/build.ninja" ]; then
      echo "build.sh: $dir was configured with other options: configuring it afresh"
    else
      echo "build.sh: $dir: its last configure did not finish, or was not made by build.sh: configuring it afresh"
    fi
    fresh=(--fresh)
  fi
  rm -f "$stamp" "$dir/build.ninja"
  cmake "${fresh[@]}" -S . -B "$dir" -G Ninja "${launcher[@]}" "${options[@]}"
  printf '%s\n' "$wanted" >"$stamp"
fi
# What the folder is really configured with, read back from its cache.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$dir/CMakeCache.txt"; }
type="$(cache_value CMAKE_BUILD_TYPE)"
flags_var="CMAKE_CXX_FLAGS_$(echo "$type" | tr '[:lower:]' '[:upper:]')"
echo "build.sh: $dir: $(cache_value CMAKE_CXX_COMPILER), $type ($(cache_value "$flags_var")),"\
  "benchmarks $(cache_value VARENHOLT_BENCH), sanitizers $(cache_value VARENHOLT_SANITIZE), fuzzing $(cache_value VARENHOLT_FUZZ)"
if ((${#targets[@]})); then
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$jobs"
fi
