#!/usr/bin/env bash
# The library as its users get it, against the simulated reader (loopback
# TCP and a pty):
#  1. a library-only build, in which CMake looks for nothing but threads,
#     installed into a temporary prefix;
#  2. the example C program (examples/) built against that prefix twice,
#     found with find_package(RQ71_C) and with pkg-config, and run;
#  3. the Debian packages of dist/ (scripts/package.sh) installed with
#     apt-get; the installed tools run from their installed paths, and the
#     example built against the installed development package. The packages
#     are removed again at the end.
#   scripts/consumer-check.sh      (as root: it installs packages)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
scripts/install-deps.sh
shopt -s nullglob
debs=(dist/*.deb)
if ((${#debs[@]} == 0)); then
  echo "no packages in dist/: run scripts/package.sh first" >&2
  exit 1
fi
packages=()
for d in "${debs[@]}"; do packages+=("$(dpkg-deb -f "$d" Package)"); done

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "consumer check failed at line $LINENO: $BASH_COMMAND" >&2' ERR
step() { echo "== $*"; }
# Runs a command and looks for an extended pattern in what it printed. Not a
# pipe into grep -q: under pipefail, grep leaving at its first match can
# kill the writer with SIGPIPE and fail a check that held.
prints() {
  local pattern=$1 out
  shift
  out=$("$@")
  grep -Eq -- "$pattern" <<<"$out" || { echo "$out"; echo "not in the output of $*: $pattern" >&2; return 1; }
}

step "library-only build into a prefix"
prefix=$work/prefix
lib=$work/lib
cmake -S . -B "$lib" -G Ninja -DRQ71_LIBRARY_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" --trace-expand >"$work/configure.log" 2>&1 ||
  { tail -n 30 "$work/configure.log"; exit 1; }
searched=$(grep -E '^/.*\([0-9]+\):\s+find_package\(' "$work/configure.log" | grep -v '/Modules/' |
           sed -E 's/.*find_package\(([A-Za-z0-9_]+).*/\1/' | sort -u | tr '\n' ' ')
echo "packages looked for: $searched"
[ "$searched" = "Threads " ] || { echo "a library-only configure looks for more than threads" >&2; exit 1; }
cmake --build "$lib" --parallel 2 >/dev/null
cmake --install "$lib" >/dev/null
prints 'Library soname: \[libRQ71_C\.so\.1\]' readelf -d "$prefix/lib/libRQ71_C.so.1"

step "installed packages"
apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]/#/./}" >/dev/null

step "the installed simulated reader"
printf 'g2 epc=E20034120000000000000001\ng2 epc=E20034120000000000000002\n' >"$work/field.scn"
/usr/bin/rq71-sim-reader --pty --tcp 0 --scenario "$work/field.scn" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^tcp ' "$work/sim.out" && break
  sleep 0.1
done
port=$(sed -n 's/^tcp 127\.0\.0\.1://p' "$work/sim.out")
pty=$(sed -n 's/^pty //p' "$work/sim.out")
[ -n "$port" ] && [ -n "$pty" ] || { cat "$work/sim.out"; exit 1; }
export RQ71_C_COM7=$pty

# Runs the example both ways and checks that it lists the field's two tags.
run_example() {
  local exe=$1
  for link in "tcp 127.0.0.1 $port" "com 7"; do
    # shellcheck disable=SC2086
    out=$("$exe" $link)
    grep -q '^2 tag(s)$' <<<"$out" && grep -q '^E20034120000000000000002$' <<<"$out" ||
      { echo "$out"; echo "$exe $link: unexpected output" >&2; exit 1; }
  done
  echo "$exe: tcp and com ok"
}

step "example found with find_package in the prefix"
cmake -S examples -B "$work/ex-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/ex-cmake" >/dev/null
prints "=> $prefix/lib/libRQ71_C\.so\.1 " ldd "$work/ex-cmake/rq71-example"
run_example "$work/ex-cmake/rq71-example"

step "example found with pkg-config in the prefix"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion RQ71_C)" = "$(sed -n 's/^project(RQ71 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ]
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror examples/inventory.c $(pkg-config --cflags --libs RQ71_C) \
  -o "$work/ex-pc"
LD_LIBRARY_PATH=$prefix/lib run_example "$work/ex-pc"
unset PKG_CONFIG_PATH

step "example on the installed development package"
cmake -S examples -B "$work/ex-system" -G Ninja >/dev/null
cmake --build "$work/ex-system" >/dev/null
prints "libRQ71_C\.so\.1 => (/usr)?/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/" ldd "$work/ex-system/rq71-example"
run_example "$work/ex-system/rq71-example"
# shellcheck disable=SC2046
cc -std=c99 "$src/examples/inventory.c" $(pkg-config --cflags --libs RQ71_C) -o "$work/ex-system-pc"
run_example "$work/ex-system-pc"
test -f "/usr/share/doc/librq71-c-dev/html/index.html"

step "installed tools"
prints '^version *03\.01$' /usr/bin/rq71-info --tcp "127.0.0.1:$port"
prints '^link *com:7$' /usr/bin/rq71 --com 7 info
prints ' E20034120000000000000002 ' /usr/bin/rq71 --tcp "127.0.0.1:$port" inventory
/usr/bin/rq71-sim-netmodule --help >/dev/null

step "installed gateway"
test -f /lib/systemd/system/rq71-gateway.service
sed "s/127.0.0.1:6000/127.0.0.1:$port/" /usr/share/doc/rq71-gateway/examples/one-reader.toml >"$work/gateway.toml"
/usr/bin/rq71-gateway --config "$work/gateway.toml" --check >"$work/gateway.out" 2>&1 ||
  { cat "$work/gateway.out"; exit 1; }
# Events on standard output, no broker: two tags within a few rounds.
sed -e '/^\[broker\]/,/^$/d' "$work/gateway.toml" >"$work/gateway-stdout.toml"
timeout 3 /usr/bin/rq71-gateway --config "$work/gateway-stdout.toml" >"$work/events.out" 2>&1 || true
grep -q 'E20034120000000000000002' "$work/events.out" || { cat "$work/events.out"; exit 1; }

step "installed Python package"
( cd "$work" && /usr/bin/python3 - "$port" <<'PY'
import sys, rq71
with rq71.Reader.tcp("127.0.0.1", int(sys.argv[1])) as reader:
    epcs = sorted(tag.epc.hex().upper() for tag in reader.inventory())
assert epcs == ["E20034120000000000000001", "E20034120000000000000002"], epcs
print("python: inventory ok")
PY
)
if [ -x /usr/bin/RQ71_Cdemomain ]; then
  # Starts and keeps running (offscreen; the module search kept on loopback).
  rc=0
  QT_QPA_PLATFORM=offscreen RQ71_CONSOLE_BROADCAST_ADDRESS=127.255.255.255 \
    RQ71_CONSOLE_NET_ADDRESS=127.0.0.1 timeout 3 /usr/bin/RQ71_Cdemomain >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 124 ] || { echo "RQ71_Cdemomain ended with $rc" >&2; exit 1; }
fi
echo "consumer check passed"
