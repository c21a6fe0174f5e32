#!/usr/bin/env bash
# The whole test suite: native build and tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build and its tests under Wine, the concurrency
# tests under ThreadSanitizer, and short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

step() { printf '\n==== %s ====\n' "$*"; }

# Each ctest run's tally is kept, so that the last line sums up every suite.
tally=$(mktemp)
trap 'rm -f "$tally"' EXIT
run_ctest() { ctest "$@" | tee -a "$tally"; }

step "native build (dev)"
cmake --preset dev >/dev/null
cmake --build --preset dev
step "native tests (dev)"
run_ctest --preset dev

step "native build with AddressSanitizer and UndefinedBehaviorSanitizer (asan)"
cmake --preset asan >/dev/null
cmake --build --preset asan
step "native tests under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (asan)"
run_ctest --preset asan

step "Windows build (MinGW-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows
step "Windows tests under Wine"
run_ctest --preset windows

step "concurrency tests under ThreadSanitizer (tsan)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
run_ctest --preset tsan

step "fuzzing (clang, libFuzzer, bounded)"
cmake --preset fuzz >/dev/null
fuzzers=(nodemap porturl gencp_answer gencp_description)
cmake --build --preset fuzz --target "${fuzzers[@]/#/fuzz_}"
for name in "${fuzzers[@]}"; do
  # New inputs go to a scratch folder; the seeds in the repository stay as they are.
  scratch=$(mktemp -d)
  seeds=("fuzz/corpus/$name")
  if [ "$name" = nodemap ] && [ -d ../shared/data/genicam ]; then seeds+=(../shared/data/genicam); fi
  dict=(); if [ -f "fuzz/$name.dict" ]; then dict=("-dict=fuzz/$name.dict"); fi
  build/fuzz/bin/fuzz_"$name" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "${dict[@]}" "$scratch" "${seeds[@]}"
  rm -rf "$scratch"
done

# ctest's "N% tests passed, F tests failed out of T" lines, summed over the four runs.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "\nsuites: %d passed, %d failed\n", total - failed, failed }' "$tally"
