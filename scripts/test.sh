#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --tsan      ThreadSanitizer build of the library and its
#                               tests in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRQ71_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DRQ71_WERROR=ON -DRQ71_SANITIZE=ON -DRQ71_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
if [ "${1:-}" = "--tsan" ]; then
  dir=build-tsan
  tests=(link_codec_test link_exchange_test link_serial_test link_serial_auto_test link_tcp_test
         link_frame_log_test commands_epc_test commands_settings_test commands_6b_test sim_library_test
         reliability_faults_test reliability_concurrency_test)
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRQ71_WERROR=ON -DRQ71_TSAN=ON \
    -DRQ71_BUILD_BENCH=OFF
  cmake --build "$dir" --parallel 2 --target "${tests[@]}"
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  # Some kernels randomise mmap beyond what TSan can map; run without ASLR there.
  run=()
  if ! "$dir/tests/link_codec_test" --gtest_list_tests >/dev/null 2>&1; then
    run=(setarch "$(uname -m)" -R)
  fi
  failed=0
  for t in "${tests[@]}"; do
    echo "== $t"
    "${run[@]}" "$dir/tests/$t" --gtest_brief=1 || failed=1
  done
  exit "$failed"
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir" --parallel 2
ctest --test-dir "$dir" --output-on-failure --parallel 2 --timeout 600
