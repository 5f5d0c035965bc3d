#!/usr/bin/env bash
# check_build_scripts.sh SOURCE_DIR SCRATCH_DIR
#
# Checks scripts/build.sh and the build's rules for new files on a scratch
# copy of the tree (SCRATCH_DIR/tree, made afresh), building only the lowest
# layer's two libraries, in the normal configuration's compiler flags so that
# the compiler cache serves them:
#  1. build.sh without a folder prints its usage and fails;
#  2. a good configure builds;
#  3. a new forms file with a class that has signals is compiled in by the
#     next build: its library holds the class's vtable;
#  4. a configure that fails (gcc with fuzzing), then the good options again:
#     the folder is configured afresh and builds, and the line build.sh prints
#     names the options it built with and the default build type (none is
#     given);
#  5. a core file that includes a forms header does not compile, and
#     Layers.IncludesRunDownwards names it.
set -euo pipefail
src="$(cd "$1" && pwd)"
scratch="$(mkdir -p "$2" && cd "$2" && pwd)"
tree="$scratch/tree"
log="$scratch/step.log"
rm -f "$log"
fail() {
  echo "FAILED: $*"
  [ -f "$log" ] && sed 's/^/  | /' "$log" | tail -n 40
  exit 1
}
source "$(dirname "$0")/scratch_copy.sh"
scratch_copy "$src" "$tree"
cd "$tree"

source scripts/configs.sh
# The normal configuration's flags under the build type a configure without
# one gets, and no benchmarks (a shorter configure).
good=()
for option in "${NORMAL_OPTIONS[@]}"; do
  case "$option" in
    -DCMAKE_BUILD_TYPE=*) ;;
    -DCMAKE_*_FLAGS_RELEASE=*) good+=("${option/_RELEASE=/_RELWITHDEBINFO=}"); flags="${option#*=}" ;;
    -DVARENHOLT_BENCH=*) good+=(-DVARENHOLT_BENCH=OFF) ;;
    *) good+=("$option") ;;
  esac
done
unset CC CXX
# Two build jobs: the check runs beside the other tests.
export VARENHOLT_JOBS=2
build=build
lib="$build/lib/libvarenholt_common_forms.a"

start=$SECONDS
step() { echo "== [$((SECONDS - start)) s] $*"; }
step "1. build.sh without a folder"
if bash scripts/build.sh >"$log" 2>&1; then fail "build.sh without a folder succeeded"; fi
grep -q '^usage: build.sh DIR' "$log" || fail "build.sh without a folder printed no usage line"

step "2. a good configure and build"
bash scripts/build.sh "$build" "${good[@]}" -- varenholt_common_forms >"$log" 2>&1 || fail "the first build"

step "3. a new forms file with signals, in the next build"
cat >common/forms/ScratchSignals.h <<'CODE'
#pragma once
#include <QObject>

class TScratchSignals : public QObject {
    Q_OBJECT
public:
    TScratchSignals();
signals:
    void Poked();
};
CODE
printf '#include "common/forms/ScratchSignals.h"\n\nTScratchSignals::TScratchSignals() { emit Poked(); }\n' \
  >common/forms/ScratchSignals.cpp
bash scripts/build.sh "$build" "${good[@]}" -- varenholt_common_forms >"$log" 2>&1 ||
  fail "the build after adding a forms file"
symbols="$(nm -C "$lib")"
grep -q ' [VDdRr] vtable for TScratchSignals$' <<<"$symbols" ||
  fail "the new class's vtable is not in $lib: the code generator did not see the new file"

step "4. a failed configure, then the good options again"
if CC=gcc CXX=g++ bash scripts/build.sh "$build" "${good[@]}" -DVARENHOLT_FUZZ=ON -- varenholt_common \
    >"$log" 2>&1; then
  fail "gcc with -DVARENHOLT_FUZZ=ON configured"
fi
grep -q 'VARENHOLT_FUZZ needs clang' "$log" || fail "the failed configure did not say why"
bash scripts/build.sh "$build" "${good[@]}" -- varenholt_common >"$log" 2>&1 ||
  fail "the good options after a failed configure did not build"
grep -q "configuring it afresh" "$log" || fail "the folder was not configured afresh"
line="$(grep '^build.sh: build: ' "$log")" || fail "no configuration line"
echo "$line"
[[ "$line" == *", RelWithDebInfo ($flags), benchmarks OFF, sanitizers OFF, fuzzing OFF" ]] ||
  fail "the configuration line names other options: $line"

step "5. a core file that includes a forms header"
sed -i '1i #include "common/forms/Ansi.h"' common/Text.cpp
if bash scripts/build.sh "$build" "${good[@]}" -- varenholt_common >"$log" 2>&1; then
  fail "a core file that includes a forms header compiled"
fi
grep -q 'common/forms/Ansi.h: No such file or directory' "$log" || fail "the core build failed for another reason"
if cmake -DSOURCE_DIR="$tree" -P cmake/CheckLayers.cmake >"$log" 2>&1; then
  fail "Layers.IncludesRunDownwards passed a core file that includes a forms header"
fi
grep -q 'common/Text.cpp: #include "common/forms/Ansi.h": a toolkit-free core file includes a forms header' "$log" ||
  fail "Layers.IncludesRunDownwards did not name the file"

cd /
rm -rf "$scratch"
step "build scripts and new files: all checks passed"
