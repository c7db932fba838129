#!/usr/bin/env bash
# libFuzzer targets (clang, ASan + UBSan) for every decoder of outside bytes,
# built from fuzz/ in build-fuzz/ and run over the seed corpora.
#   scripts/fuzz.sh --ci          each target for a fixed 20000 runs (CI)
#   scripts/fuzz.sh --long [s]    each target for s seconds (default 300),
#                                 new inputs kept in build-fuzz/corpus/<target>/
#   scripts/fuzz.sh --runs N      each target for N runs
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:---ci}
case "$mode" in
  --ci) limit=(-runs=20000) ;;
  --runs) limit=(-runs="${2:?number of runs}") ;;
  --long) limit=(-max_total_time="${2:-300}") ;;
  *) echo "usage: $0 [--ci | --long [seconds] | --runs N]" >&2; exit 2 ;;
esac
scripts/install-deps.sh clang libclang-rt-14-dev

dir=build-fuzz
cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" --parallel 2

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
targets=(serial_gather net_gather commands 6b inventory_walk active_mode netconfig console_text)
for t in "${targets[@]}"; do
  work="$dir/corpus/$t"
  mkdir -p "$work"
  echo "== fuzz_$t"
  # New inputs go to the scratch corpus; the committed seeds are read only.
  log="$dir/fuzz_$t.log"
  if ! "$dir/fuzz_$t" "${limit[@]}" -artifact_prefix="$dir/" -max_len=6000 -print_final_stats=1 \
       "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$t failed; the input is in $dir/" >&2
    exit 1
  fi
  grep -E "^stat::number_of_executed_units" "$log" || true
done
