#!/usr/bin/env bash
# Builds, starts the simulated reader on a pseudo-terminal (COM1) and on
# 127.0.0.1:6000, with the tags of scenarios/mixed_field.scn, and a simulated
# network module in front of it on 127.0.0.2, reads the reader's information
# with rq71 over all three links and lists its tags with one rq71 inventory,
# then opens the operator console on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel 2 --target rq71-sim-reader rq71-sim-netmodule rq71 RQ71_Cdemomain

endpoints=$(mktemp)
module_out=$(mktemp)
build/simulators/reader/rq71-sim-reader --pty --tcp 6000 \
  --scenario simulators/reader/scenarios/mixed_field.scn >"$endpoints" &
sim=$!
# A simulated network module on 127.0.0.2 in front of that reader: its data
# port (TCP, server mode, port PN=6000 on 127.0.0.2) carries the bytes of one
# connection to 127.0.0.1:6000 and back. Its search answers on the loopback
# broadcast address.
build/simulators/netmodule/rq71-sim-netmodule --address 127.0.0.2 --broadcast 127.255.255.255 \
  --set PN=6000 --reader-at 127.0.0.1:6000 >"$module_out" &
module=$!
trap 'kill $sim $module 2>/dev/null; wait $sim $module 2>/dev/null; rm -f "$endpoints" "$module_out"' EXIT
for _ in $(seq 100); do
  [ "$(grep -c -E '^(pty|tcp) ' "$endpoints")" -ge 2 ] && grep -q '^data ' "$module_out" && break
  kill -0 $sim 2>/dev/null && kill -0 $module 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 $sim 2>/dev/null; then
  echo "the simulated reader did not start (is TCP port 6000 in use?)" >&2
  exit 1
fi
if ! kill -0 $module 2>/dev/null; then
  echo "the simulated network module did not start (are 127.0.0.2:65535 or 127.0.0.2:6000 in use?)" >&2
  exit 1
fi
pty=$(awk '$1 == "pty" {print $2}' "$endpoints")
tcp=$(awk '$1 == "tcp" {print $2}' "$endpoints")
echo "simulated reader: pty $pty (COM1), tcp $tcp"
echo
echo "\$ rq71 info --com 1"
RQ71_C_COM1="$pty" build/tools/rq71 info --com 1
echo
echo "\$ rq71 info --tcp $tcp"
build/tools/rq71 info --tcp "$tcp"
echo
echo "through the simulated network module: $(awk '$1 == "data" {print $2}' "$module_out")"
echo "\$ rq71 info --tcp 127.0.0.2:6000"
build/tools/rq71 info --tcp 127.0.0.2:6000
echo
echo "\$ rq71 inventory --tcp $tcp"
build/tools/rq71 inventory --tcp "$tcp"
echo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display to open the console window on: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  echo "Run this from a desktop session (or with DISPLAY pointing at an X server)." >&2
  echo "Pictures of every page without a display: build/console/rq71-console-screenshots DIR" >&2
  exit 1
fi
echo "console: \" AUTO\" + 打开端口 finds the reader on COM1; 网口 + 打开 reaches it on 127.0.0.1:6000"
echo "console: TCPIP配置 + 搜索 finds the simulated network module on 127.0.0.2; 设置 reads and writes its settings"
echo "console: 网口 + 打开 with address 127.0.0.2 and port 6000 (the module's PN) reaches the reader through"
echo "         the module; after a new IP (127.0.0.x) or PN is written, the module's data port follows it"
# The console's network address starts at the simulator, not at the
# module's factory address, and its module search stays on loopback.
RQ71_C_COM1="$pty" RQ71_CONSOLE_NET_ADDRESS=127.0.0.1 RQ71_CONSOLE_BROADCAST_ADDRESS=127.255.255.255 \
  build/console/RQ71_Cdemomain
