#!/usr/bin/env bash
# Builds the Debian packages into dist/:
#   librq71-c1     the shared library
#   librq71-c-dev  headers, linker name, CMake package, RQ71_C.pc, HTML reference
#   rq71-console   the operator console
#   rq71-tools     the command-line tools and the simulators
#   rq71-gateway   the MQTT gateway with its systemd unit
#   python3-rq71   the Python package
#   scripts/package.sh [BUILD_DIR]
# BUILD_DIR defaults to build-pkg/ (a release build without tests); CI
# passes build/ to package what scripts/test.sh has just built and tested.
# lintian checks them; an error fails the script.
# Install one with its dependencies: apt-get install ./dist/<file>.deb
# (the others need the library's package beside them on the command line).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh doxygen dpkg-dev lintian
dir=${1:-build-pkg}
flags=(-DRQ71_DEBIAN_PACKAGES=ON -DRQ71_BUILD_DOCS=ON -DCMAKE_INSTALL_PREFIX=/usr
       -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)")
if [ ! -f "$dir/CMakeCache.txt" ]; then
  flags+=(-DCMAKE_BUILD_TYPE=Release -DRQ71_WERROR=ON -DRQ71_BUILD_TESTS=OFF -DRQ71_BUILD_BENCH=OFF)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --parallel 2
rm -rf "$dir/packages"
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { tail -n 40 "$dir/cpack.log"; echo "cpack failed" >&2; exit 1; }
rm -rf dist
mkdir -p dist
cp "$dir"/packages/*.deb dist/
ls -1 dist/
# Errors fail the script; the warnings (no manual pages, ...) are shown.
rc=0
lintian --fail-on error dist/*.deb >"$dir/lintian.log" 2>&1 || rc=$?
grep -v -e '^running with root privileges' -e 'initial-upload-closes-no-bugs' "$dir/lintian.log" || true
[ "$rc" -eq 0 ] || { echo "lintian reports errors" >&2; exit 1; }
