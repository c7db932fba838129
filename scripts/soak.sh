#!/usr/bin/env bash
# Soak: mixed commands against the in-process simulated reader over a pty
# and loopback TCP; prints throughput, failures and resident memory.
#   scripts/soak.sh [commands]     default 100000, build in build-rel-soak/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build-rel-soak
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRQ71_WERROR=ON >/dev/null
cmake --build "$dir" --parallel 2 --target rq71_soak
"$dir/bench/rq71_soak" "${1:-100000}"
