#!/usr/bin/env bash
# The whole test suite: native build and tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build and its tests under Wine, the plug-in alone
# built against the host stand-in installed as a host SDK (natively with Clang, and as the
# Windows DLL), the concurrency tests under ThreadSanitizer, and short fuzzing runs.
#
# A step that fails does not stop the others. Every ctest entry, every host SDK check and
# every fuzzer counts as one suite, and so does every build or configuration that fails;
# the last line sums them ("suites: N passed, N failed") and the exit status is 1 when any
# failed.
set -uo pipefail
cd "$(dirname "$0")/.."
if ! bash scripts/setup.sh; then
  echo "setup failed: the packages needed to build are missing"
  echo "suites: 0 passed, 1 failed"
  exit 1
fi

source scripts/build-env.sh

passed=0
failed=0
failures=()
timings=()
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step_name=""
step_start=$SECONDS
step() {
  step_done
  step_name=$*
  step_start=$SECONDS
  printf '\n==== %s ====\n' "$step_name"
}
step_done() {
  if [ -n "$step_name" ]; then timings+=("$(printf '%5ds  %s' $((SECONDS - step_start)) "$step_name")"); fi
  step_name=""
}
fail() {
  failed=$((failed + 1))
  failures+=("$1")
}

# Configures and builds a preset (all targets, or the ones named). A failure counts as a
# failed suite; the build goes on past it (ninja -k 0) so that the tests it could build
# still run. A build that succeeds is no suite of its own.
build() {
  local preset=$1
  shift
  local targets=()
  if (($#)); then targets=(--target "$@"); fi
  if ! cmake --preset "$preset" >"$scratch/configure-$preset.log" 2>&1; then
    cat "$scratch/configure-$preset.log"
    fail "configure $preset"
    return 1
  fi
  if ! cmake --build --preset "$preset" "${targets[@]}" -- -k 0; then
    fail "build $preset"
  fi
}

# Runs a ctest preset and adds its tests to the sums. A run that ends without ctest's
# summary (nothing to run, a crash of ctest itself) counts as one failed suite.
run_ctest() {
  local preset=$1
  shift
  ctest --preset "$preset" "$@" 2>&1 | tee "$scratch/ctest.log"
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$scratch/ctest.log" | tail -n 1)
  if [ -z "$line" ]; then
    fail "ctest $preset: no summary"
    return
  fi
  local total bad
  total=$(awk '{ print $NF }' <<<"$line")
  bad=$(awk '{ print $4 }' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  if ((bad)); then
    while read -r name; do failures+=("$preset: $name"); done \
      < <(sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$scratch/ctest.log")
  fi
}

# The plug-in alone, built against the preset's host stand-in installed as a host SDK
# (scripts/host-sdk-check.sh): one suite, which fails when the build or any check of its
# imports and exports does.
sdk_check() {
  if bash scripts/host-sdk-check.sh "$1"; then
    passed=$((passed + 1))
  else
    fail "host SDK check ($1)"
  fi
}

# Tests and fuzzer seeds over the shared data need the shared folder beside the clone.
shared=../shared
if [ ! -d "$shared/data" ]; then
  echo "note: $(cd .. && pwd)/shared/data is missing beside this clone: the tests over its data are skipped" \
    "(they say so) and the fuzzers run on the repository's seeds alone"
fi

step "native build (dev)"
build dev
step "native tests (dev)"
run_ctest dev
step "the plug-in alone against the installed host SDK, compiled with Clang"
sdk_check dev

step "native build with AddressSanitizer and UndefinedBehaviorSanitizer (asan)"
build asan
step "native tests under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (asan)"
run_ctest asan

step "Windows build (MinGW-w64)"
build windows
step "Windows tests under Wine"
run_ctest windows
step "the Windows DLL alone against the installed host SDK"
sdk_check windows

# Only the suites labelled "concurrency" (the device suite among them) run under
# ThreadSanitizer, so only they (and what they load) are built.
step "concurrency tests under ThreadSanitizer (tsan)"
if cmake --preset tsan >"$scratch/configure-tsan.log" 2>&1; then
  mapfile -t tsan_targets < <(ctest --preset tsan -N | sed -n 's/^ *Test *#[0-9]*: *//p')
  build tsan "${tsan_targets[@]}"
  run_ctest tsan
else
  cat "$scratch/configure-tsan.log"
  fail "configure tsan"
fi

# Each fuzzer runs for a bounded time; its progress goes to build/fuzz/logs/<name>.log and
# only its final figures reach this log. A fuzzer counts as a passed suite when it ends
# without finding a fault.
step "fuzzing (clang, libFuzzer, bounded)"
fuzzers=(nodemap porturl gencp_answer gencp_description)
build fuzz "${fuzzers[@]/#/fuzz_}"
mkdir -p build/fuzz/logs
for name in "${fuzzers[@]}"; do
  log=build/fuzz/logs/$name.log
  # New inputs go to a scratch folder; the seeds in the repository stay as they are.
  found=$(mktemp -d -p "$scratch")
  seeds=("fuzz/corpus/$name")
  if [ "$name" = nodemap ]; then
    if [ -d "$shared/data/genicam" ]; then seeds+=("$shared/data/genicam"); else
      echo "fuzz_$name: no seeds from $shared/data/genicam (missing)"
    fi
  fi
  dict=()
  if [ -f "fuzz/$name.dict" ]; then dict=("-dict=fuzz/$name.dict"); fi
  if [ ! -x "build/fuzz/bin/fuzz_$name" ]; then
    echo "fuzz_$name: not built"
    fail "fuzz_$name: not built"
    continue
  fi
  build/fuzz/bin/fuzz_"$name" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "${dict[@]}" "$found" "${seeds[@]}" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$name: passed: ${runs:-?} runs (${speed:-?}/s), ${coverage:-no coverage figures}," \
      "${added:-?} new inputs, peak ${rss:-?} MB (log: $log)"
    passed=$((passed + 1))
  else
    echo "fuzz_$name: FAILED (exit $status), the end of its log $log:"
    tail -n 40 "$log"
    fail "fuzz_$name"
  fi
done
step_done

printf '\n==== summary ====\n'
printf '%s\n' "${timings[@]}"
printf '%5ds  total\n' "$SECONDS"
if ((${#failures[@]})); then
  echo "failed:"
  printf '  %s\n' "${failures[@]}"
fi
echo "suites: $passed passed, $failed failed"
((failed == 0))
