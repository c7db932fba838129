#!/usr/bin/env bash
# Builds, starts the simulated reader on a pseudo-terminal and a loopback
# TCP port, and reads its information through the library over both links.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel 2 --target rq71-sim-reader rq71-info

endpoints=$(mktemp)
build/simulators/reader/rq71-sim-reader --pty --tcp 0 >"$endpoints" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -f "$endpoints"' EXIT
for _ in $(seq 100); do
  [ "$(grep -c -E '^(pty|tcp) ' "$endpoints")" -ge 2 ] && break
  sleep 0.1
done
pty=$(awk '$1 == "pty" {print $2}' "$endpoints")
tcp=$(awk '$1 == "tcp" {print $2}' "$endpoints")
echo "simulated reader: pty $pty, tcp $tcp"
echo
RQ71_C_COM1="$pty" build/tools/rq71-info --com 1
echo
build/tools/rq71-info --tcp "$tcp"
