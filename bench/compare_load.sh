#!/usr/bin/env bash
# Whole-process time of loading a transport-stream file, side by side:
#   analyze_ts FILE      (the Load TS File road: read, analyse, text report)
#   cat FILE >/dev/null  (reading the file, nothing more)
#   dvbinfo -f FILE      (libdvbpsi's example decoder, package dvbpsi-utils)
# on a ~20 MB stream of two programs with DVB SI that ffmpeg makes at run time.
# The three commands run interleaved, round after round, with a warm page cache;
# the script prints each command's median and the two ratios.
#
# Usage: bench/compare_load.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 15)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build}"
rounds="${2:-15}"
analyze="$build/bin/analyze_ts"

for tool in ffmpeg dvbinfo cat; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
[ -x "$analyze" ] || { echo "missing: $analyze (cmake --build $build --target analyze_ts)" >&2; exit 1; }
((rounds >= 1)) || { echo "ROUNDS must be at least 1" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ts="$work/two_programs.ts"

# Two programs (a video and an audio stream each) with PAT, PMTs, SDT and NIT;
# a constant mux rate of 40 Mbit/s over 4 s gives about 20 MB.
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 4 \
  -map 0:v -map 1:a -map 0:v -map 1:a -c:v mpeg2video -b:v 4M -c:a mp2 \
  -program title=Alpha:program_num=11:st=0:st=1 -program title=Beta:program_num=12:st=2:st=3 \
  -metadata:p:0 service_provider=ProvA -metadata:p:1 service_provider=ProvB \
  -mpegts_service_id 11 -mpegts_original_network_id 0x22 -mpegts_transport_stream_id 0x10 \
  -mpegts_pmt_start_pid 0x1100 -mpegts_start_pid 0x200 \
  -mpegts_flags +nit+system_b -muxrate 40000000 -f mpegts "$ts"
bytes=$(stat -c %s "$ts")

# The analysis must find the stream, or the timing means nothing.
report="$("$analyze" "$ts")"
grep -q "Number of Services 		2" <<<"$report" || { echo "analyze_ts did not find two services" >&2; exit 1; }

# Microseconds of one whole-process run (bash's EPOCHREALTIME).
run_us() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  t1=$EPOCHREALTIME
  echo $(((${t1/./} - ${t0/./})))
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

cat "$ts" >/dev/null # warm the page cache
: >"$work/analyze" && : >"$work/cat" && : >"$work/dvbinfo"
for ((i = 0; i < rounds; i++)); do
  run_us "$analyze" "$ts" >>"$work/analyze"
  run_us cat "$ts" >>"$work/cat"
  run_us dvbinfo -f "$ts" >>"$work/dvbinfo"
done

a=$(median <"$work/analyze")
c=$(median <"$work/cat")
d=$(median <"$work/dvbinfo")
# The fastest round too: on a busy machine it shows what the code costs
# without the waits for a processor.
ms() { awk -v u="$1" -v m="$(sort -n "$work/$2" | head -1)" 'BEGIN { printf "%8.1f ms   (fastest %.1f ms)", u / 1000, m / 1000 }'; }
pids=$(sed -n 's/^ Number of PIDs in the TS\t\t//p' <<<"$report")
echo "File: $bytes bytes, $pids PIDs, 2 programs; medians of $rounds rounds, whole-process wall time"
printf '  analyze_ts FILE        %s\n' "$(ms "$a" analyze)"
printf '  cat FILE >/dev/null    %s\n' "$(ms "$c" cat)"
printf '  dvbinfo -f FILE        %s\n' "$(ms "$d" dvbinfo)"
awk -v a="$a" -v c="$c" -v d="$d" 'BEGIN {
  printf "  analyze_ts / cat       %8.2f   (target: at most 2)\n", a / c
  printf "  dvbinfo / analyze_ts   %8.2f   (target: at least 15)\n", d / a
}'
