#!/usr/bin/env bash
# The whole test suite: native build and tests, the Windows build and its tests under
# Wine, the concurrency tests under ThreadSanitizer, and short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

step() { printf '\n==== %s ====\n' "$*"; }

step "native build (dev)"
cmake --preset dev >/dev/null
cmake --build --preset dev
step "native tests (dev)"
ctest --preset dev

step "Windows build (MinGW-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows
step "Windows tests under Wine"
ctest --preset windows

step "concurrency tests under ThreadSanitizer (tsan)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan

step "fuzzing (clang, libFuzzer, bounded)"
cmake --preset fuzz >/dev/null
fuzzers=(nodemap porturl)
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
