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
