#!/usr/bin/env bash
# Times the program from exec to its main window being mapped, on a private Xvfb, over several
# runs, and prints the minimum and the median in milliseconds. Only the start is timed; each
# run is then ended with SIGTERM (the quit sequence is tested in tests/app).
# Usage: bench/startup_time.sh [path/to/tamlo] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-$root/build/release/app/tamlo}"
runs="${2:-9}"
work="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$program" "$work/tamlo"
cp -r "$(dirname "$program")/var" "$work/" 2>/dev/null || true
mkdir -p "$work/home"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$work/display" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  HOME="$work/home" "$work/tamlo" >/dev/null 2>&1 &
  pid=$!
  window=""
  until [ -n "$window" ]; do
    window="$(xwininfo -root -tree 2>/dev/null | grep '"Tamlo Animation' | awk '{print $1}' | head -n1 || true)"
    [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' || window=""
  done
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to main window mapped over $runs runs: min ${sorted[0]} ms, median ${sorted[$((runs / 2))]} ms"
