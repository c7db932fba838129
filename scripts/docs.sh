#!/usr/bin/env bash
# Renders the reference of the library's exported interface (RQ71_C.h and
# RQ71_C_version.h) to HTML in build-docs/docs/html/ (open index.html).
# Fails when doxygen warns, an undocumented export or parameter among others.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh doxygen
cmake -S . -B build-docs -G Ninja -DRQ71_LIBRARY_ONLY=ON -DRQ71_BUILD_DOCS=ON >/dev/null
cmake --build build-docs --target docs
echo "reference: build-docs/docs/html/index.html"
