#!/usr/bin/env bash
# RQ71_C.dll: cross-builds it with MinGW-w64 (i686 and x86_64), checks its
# export table against wintest/RQ71_C.exports exactly and the import names
# of RQ71_C.lib (for Microsoft's linker) against the same list, runs the
# Windows test program (wintest/) under Wine against simulated readers, over
# COM ports mapped to their pseudo-terminals and over loopback TCP, runs a
# program linked with RQ71_C.lib the way Visual C++ links one, and then
# writes the release archives build-win32/RQ71_C-win32.zip and
# build-win64/RQ71_C-win64.zip.
#
# Installs what it needs (as root, with apt-get) on a new machine: the
# cross compilers, LLVM's dlltool, linker and compiler, Wine (32 and 64
# bit), and qemu-user from bookworm-backports for the 32-bit Wine, which
# this kernel cannot run natively (the stable suite's qemu crashes when a
# thread that did socket I/O exits). Idempotent.
# Build dirs: build-win32, build-win64, build-win-native (the simulator).
#
#   scripts/windows.sh             everything
#   RQ71_WIN_ARCHS=x86_64 scripts/windows.sh   one variant only
# Exits non-zero on any failure.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
archs=${RQ71_WIN_ARCHS:-"x86_64 i686"}  # x86_64 first: Wine runs it natively and fast
export WINEPREFIX=${RQ71_WINEPREFIX:-$repo/build-win64/wineprefix}
export WINEARCH=win64 WINEDEBUG=-all
script_start=$SECONDS

step() { printf '== %s (%ds)\n' "$*" $((SECONDS - script_start)); }
die() {
  echo "windows.sh: $*" >&2
  exit 1
}

# ---- installs ---------------------------------------------------------------

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

install_packages() {
  local missing=() p
  # llvm, lld, clang: RQ71_C.lib and the program that links with it the way
  # Visual C++ programs do.
  for p in g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 llvm lld clang; do
    installed "$p" || missing+=("$p")
  done
  local want_qemu=0
  dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null | grep -q '~bpo' || want_qemu=1
  ((${#missing[@]} || want_qemu)) || return 0
  [ "$(id -u)" -eq 0 ] || die "missing packages (${missing[*]} qemu-user-static from bookworm-backports); run as root"
  step "installing ${missing[*]} $( ((want_qemu)) && echo qemu-user-static)"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  local sources=/etc/apt/sources.list.d/debian.sources
  if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    cat >>"$sources" <<'EOF'

Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
  apt-get update
  ((${#missing[@]} == 0)) || apt-get install -y --no-install-recommends "${missing[@]}"
  ((want_qemu == 0)) || apt-get install -y --no-install-recommends -t bookworm-backports qemu-user-static
}

# 32-bit x86 programs (the 32-bit Wine loader) run through qemu-user; Debian
# does not register that handler on amd64, so it is done here.
register_i386_handler() {
  local dir=/proc/sys/fs/binfmt_misc
  [ -e "$dir/register" ] || mount -t binfmt_misc binfmt_misc "$dir" || die "cannot mount binfmt_misc"
  [ -e "$dir/qemu-i386" ] && return 0
  [ -x /usr/libexec/qemu-binfmt/i386-binfmt-P ] || die "qemu-user-static has no i386 interpreter"
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/libexec/qemu-binfmt/i386-binfmt-P:OPF' \
    >"$dir/register" || die "cannot register the i386 handler"
}

# ---- builds -----------------------------------------------------------------

build_dir() { [ "$1" = i686 ] && echo build-win32 || echo build-win64; }

cross_build() {
  local arch=$1 dir
  dir=$(build_dir "$arch")
  step "cross build $arch in $dir"
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DRQ71_WERROR=ON >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; die "configure of $dir failed"; }
  cmake --build "$dir" --parallel 2
}

build_simulator() {
  step "simulated reader in build-win-native"
  if [ ! -f build-win-native/CMakeCache.txt ]; then
    mkdir -p build-win-native
    cmake -S . -B build-win-native -G Ninja >build-win-native/configure.log 2>&1 ||
      { cat build-win-native/configure.log; die "configure of build-win-native failed"; }
  fi
  cmake --build build-win-native --parallel 2 --target rq71-sim-reader
}

# ---- export table -------------------------------------------------------------

dll_exports() {
  "$1-w64-mingw32-objdump" -p "$2" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p'
}

check_exports() {
  local arch=$1 dir dll
  dir=$(build_dir "$arch")
  dll=$dir/bin/RQ71_C.dll
  step "export table of $dll"
  [ -f "$dll" ] || die "$dll was not built"
  if ! diff -u <(LC_ALL=C sort wintest/RQ71_C.exports) <(dll_exports "$arch" "$dll" | LC_ALL=C sort); then
    die "$dll: export table differs from wintest/RQ71_C.exports (- expected, + exported)"
  fi
  # The loader looks names up by binary search: the table must be in order.
  dll_exports "$arch" "$dll" | LC_ALL=C sort -c || die "$dll: export name table is not sorted"
  echo "$(wc -l <wintest/RQ71_C.exports) exports, exactly as listed, in order"
  # Only system DLLs: the C++ runtime is linked in, no thread library used.
  local imports
  imports=$("$arch-w64-mingw32-objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
  [ "$imports" = "ADVAPI32.dll KERNEL32.dll WS2_32.dll msvcrt.dll " ] || die "$dll imports $imports"
  echo "imports: $imports"
}

# The names the loader looks up for the import members of an import library:
# each member's symbol without __imp_, read by its name type.
lib_import_names() {
  llvm-readobj "$1" | awk '
    /^File:/ { type = "" }
    /^Name type:/ { type = $3 }
    /^Symbol: __imp_/ && type != "" {
      name = substr($2, 7)
      if (type == "noprefix" || type == "undecorate") sub(/^[?@_]/, "", name)
      if (type == "undecorate") sub(/@.*/, "", name)
      print name
      type = ""
    }'
}

check_import_library() {
  local arch=$1 lib
  lib=$(build_dir "$arch")/readerlib/RQ71_C.lib
  step "import names of $lib"
  [ -f "$lib" ] || die "$lib was not built"
  if ! diff -u <(LC_ALL=C sort wintest/RQ71_C.exports) <(lib_import_names "$lib" | LC_ALL=C sort); then
    die "$lib: import names differ from wintest/RQ71_C.exports (- expected, + in the library)"
  fi
  echo "$(lib_import_names "$lib" | wc -l) imports, exactly the exports"
}

# ---- Wine tests -------------------------------------------------------------

pids=()            # simulated readers started here
wineserver_pid=""  # the prefix's server started here
cleanup() {
  local p
  if [ -n "$wineserver_pid" ]; then
    # Ends the Wine processes of this prefix (the test program and the
    # services Wine started for it), then the server itself.
    wineserver -k 2>/dev/null || true
    wait "$wineserver_pid" 2>/dev/null || true
    wineserver_pid=""
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
trap cleanup EXIT

prepare_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    step "new Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Without the .NET and HTML engines, which the tests do not use.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || die "wineboot failed"
    wineserver -w
  fi
  # A persistent server: the closing of a mapped pty does not take it down.
  wineserver -f -p 600 >/dev/null 2>&1 &
  wineserver_pid=$!
  sleep 1
}

# Starts a simulated reader; sets sim_pty and sim_tcp from what it prints.
start_sim() {
  local out
  out=$(mktemp)
  build-win-native/simulators/reader/rq71-sim-reader --pty --tcp 0 "$@" >"$out" 2>&1 &
  pids+=($!)
  local i
  for i in $(seq 100); do
    sim_pty=$(sed -n 's/^pty //p' "$out")
    sim_tcp=$(sed -n 's/^tcp 127\.0\.0\.1://p' "$out")
    [ -n "$sim_pty" ] && [ -n "$sim_tcp" ] && break
    sleep 0.1
  done
  [ -n "$sim_pty" ] && [ -n "$sim_tcp" ] || { cat "$out"; die "simulated reader did not start"; }
  rm -f "$out"
}

# COM n of the Wine prefix is the pty. The simulator gives its pty the rate
# as an arbitrary one (BOTHER), which Wine's GetCommState cannot report;
# stty puts the same rate back as a standard code.
map_com() {
  stty -F "$2" 57600 || die "cannot set the rate of $2"
  ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"
}

wine_tests() {
  local arch=$1 dir
  dir=$(build_dir "$arch")
  step "Wine tests, $arch"
  local sim_pty sim_tcp
  start_sim --scenario simulators/reader/scenarios/mixed_field.scn
  map_com 21 "$sim_pty"
  local tcp=$sim_tcp
  start_sim --fault silent
  map_com 22 "$sim_pty"
  local silent_tcp=$sim_tcp
  start_sim --fault bad-crc
  map_com 23 "$sim_pty"
  local bad_tcp=$sim_tcp
  local rc=0
  (cd "$dir/bin" && timeout 600 wine rq71_wine_test.exe --com 21 --tcp "$tcp" --silent-com 22 \
    --silent-tcp "$silent_tcp" --bad-crc-com 23 --bad-crc-tcp "$bad_tcp") || rc=$?
  # Linked with RQ71_C.lib as a Visual C++ program is; Wine refuses to start
  # it if any of its imports is not exported.
  if [ "$rc" -eq 0 ]; then
    [ -f "$dir/bin/rq71_msvc_link_test.exe" ] || die "$dir/bin/rq71_msvc_link_test.exe was not built"
    (cd "$dir/bin" && timeout 120 wine rq71_msvc_link_test.exe) || rc=$?
  fi
  cleanup
  [ "$rc" -eq 0 ] || die "Wine tests ($arch) failed with status $rc"
}

# ---- release archives -------------------------------------------------------

make_archive() {
  local arch=$1 dir name zip
  dir=$(build_dir "$arch")
  name=RQ71_C-$([ "$arch" = i686 ] && echo win32 || echo win64)
  zip=$dir/$name.zip
  step "release archive $zip"
  cmake --build "$dir" --target RQ71_C_archive >/dev/null || die "cannot make $zip"
  local want got
  want=$(printf "$name/%s\n" RQ71_C.dll RQ71_C.lib libRQ71_C.dll.a RQ71_C.h RQ71_C.def README.txt | LC_ALL=C sort)
  got=$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
  [ "$got" = "$want" ] || die "$zip holds:"$'\n'"$got"
  echo "$(wc -c <"$zip") bytes: $(echo $got)"
}

# ---- main -------------------------------------------------------------------

"$repo/scripts/install-deps.sh"  # native: the simulated reader
install_packages
register_i386_handler
build_simulator
for arch in $archs; do
  cross_build "$arch"
  check_exports "$arch"
  check_import_library "$arch"
done
for arch in $archs; do
  prepare_prefix
  wine_tests "$arch"
done
for arch in $archs; do
  make_archive "$arch"
done
step "done"
