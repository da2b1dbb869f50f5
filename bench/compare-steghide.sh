#!/usr/bin/env bash
# Whole-process comparison: `tarvelon-bench embed` of 50 KB into a 2000 x 1500 24-bit cover,
# side by side with steghide on the same cover and payload. Installs steghide (Debian package)
# when it is missing. Each program runs ROUNDS times (default 5); the best and the median
# wall times are printed, then their ratios. tarvelon-bench also runs without the flush to the
# disk that the program's saves make (--sync 0), and bare (--help), which shows what starting
# the process alone costs on this machine.
#
#   bench/compare-steghide.sh [build folder, default build] [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-5}"
bench="$build/bin/tarvelon-bench"
[ -x "$bench" ] || cmake --build "$build" --target tarvelon-bench
if ! command -v steghide >/dev/null; then
  apt-get install -y steghide >/dev/null || { apt-get update >/dev/null && apt-get install -y steghide >/dev/null; }
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" cover --width 2000 --height 1500 --out "$work/cover.bmp"
head -c 51200 /dev/urandom > "$work/payload.bin"
key="$root/data/key files/8bit key.tvlk"

# Milliseconds of wall time of one run of the command.
run_ms() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
# best and median of the figures on standard input
stats() { sort -n | awk '{a[NR]=$1} END {print a[1], a[int((NR+1)/2)]}'; }

tvl=() ; nosync=() ; floor=() ; sh=()
for ((i = 0; i < rounds; i++)); do
  tvl+=("$(run_ms "$bench" embed --cover "$work/cover.bmp" --key-file "$key" --string-key "compare" \
             --out "$work/tvl.bmp" "$work/payload.bin")")
  nosync+=("$(run_ms "$bench" embed --cover "$work/cover.bmp" --key-file "$key" --string-key "compare" \
                --out "$work/tvl-nosync.bmp" --sync 0 "$work/payload.bin")")
  # The floor of any run of the bench: starting the process and leaving it (libraries, Qt).
  floor+=("$(run_ms "$bench" --help)")
  rm -f "$work/steg.bmp"
  sh+=("$(run_ms steghide embed -cf "$work/cover.bmp" -ef "$work/payload.bin" -sf "$work/steg.bmp" \
            -p "compare" -f -q)")
done
# Both must really have hidden the payload.
mkdir -p "$work/out"
"$bench" extract --cover "$work/cover.bmp" --key-file "$key" --string-key "compare" --in "$work/tvl.bmp" \
  --to "$work/out" >/dev/null 2>&1
cmp -s "$work/out/payload.bin" "$work/payload.bin" || { echo "tarvelon-bench did not round-trip" >&2; exit 1; }
steghide extract -sf "$work/steg.bmp" -xf "$work/steg.out" -p "compare" -f -q
cmp -s "$work/steg.out" "$work/payload.bin" || { echo "steghide did not round-trip" >&2; exit 1; }

cmp -s "$work/tvl.bmp" "$work/tvl-nosync.bmp" || { echo "the unsynced write differs" >&2; exit 1; }

read -r tb tm < <(printf '%s\n' "${tvl[@]}" | stats)
read -r nb nm < <(printf '%s\n' "${nosync[@]}" | stats)
read -r fb fm < <(printf '%s\n' "${floor[@]}" | stats)
read -r sb sm < <(printf '%s\n' "${sh[@]}" | stats)
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo "tarvelon-bench embed:          best ${tb} ms, median ${tm} ms (runs: ${tvl[*]})"
echo "tarvelon-bench embed, no sync: best ${nb} ms, median ${nm} ms (runs: ${nosync[*]})"
echo "tarvelon-bench --help (start): best ${fb} ms, median ${fm} ms (runs: ${floor[*]})"
echo "steghide embed:                best ${sb} ms, median ${sm} ms (runs: ${sh[*]})"
awk -v tb="$tb" -v tm="$tm" -v nb="$nb" -v nm="$nm" -v sb="$sb" -v sm="$sm" 'BEGIN {
  if (tb < 1) tb = 1; if (tm < 1) tm = 1; if (nb < 1) nb = 1; if (nm < 1) nm = 1;
  printf "steghide / tarvelon: best %.0fx, median %.0fx (without the sync: best %.0fx, median %.0fx)\n",
         sb / tb, sm / tm, sb / nb, sm / nm }'
