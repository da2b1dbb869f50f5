#!/usr/bin/env bash
# Whole-process comparison: `tarvelon-bench embed` of 50 KB into a 2000 x 1500 24-bit cover,
# side by side with steghide on the same cover and payload. Installs steghide and python3
# (Debian packages) when they are missing. Each command runs once to warm up, then ROUNDS times
# (default 7) in a row, each run into an output file removed beforehand (outside the timing), so
# that no run pays for dropping the previous run's file. Best and median wall times are
# printed, then the ratios:
#   - as written: neither program flushes its output to the disk (tarvelon-bench --sync 0,
#     steghide as it is);
#   - as flushed: both do (tarvelon-bench through the program's atomic writer, steghide
#     followed by `sync --data` on its output);
#   - the program's save against steghide's plain write, the strictest reading.
# A bare `tarvelon-bench --help` shows what starting the process alone costs on this machine.
# The timing itself is in compare-steghide.py.
#
#   bench/compare-steghide.sh [build folder, default build] [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-7}"
[ -x "$build/bin/tarvelon-bench" ] || cmake --build "$build" --target tarvelon-bench
missing=()
command -v steghide >/dev/null || missing+=(steghide)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  # The project's apt-get, which waits for another package manager instead of failing at once.
  source "$root/scripts/common.sh"
  tvl_apt_get install -y "${missing[@]}" >/dev/null ||
    { tvl_apt_get update >/dev/null && tvl_apt_get install -y "${missing[@]}" >/dev/null; }
fi
exec python3 "$root/bench/compare-steghide.py" "$build" "$rounds"
