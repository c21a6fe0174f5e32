#!/usr/bin/env bash
# Long runs outside the test command. For the given number of minutes (60 by default): cycles of
# the host path through the plug-in against the simulated grabber, built with AddressSanitizer
# and UndefinedBehaviorSanitizer (asan preset), each with a random fault from the simulators'
# injection (one of the fault sweep's scenarios) or, every so often, stops raced from the frame
# callback against the host's stops and closes; then each fuzzer (fuzz preset) for the same time.
#
#   bash scripts/soak.sh [minutes]
#   SOAK_SEED=N bash scripts/soak.sh 60      # the cycles' seed (default: the time)
#   SOAK_FUZZ_SECONDS=5 bash scripts/soak.sh 3   # each fuzzer's own time (a short check)
#
# Prints the cycles run, the faults injected and the executions of each fuzzer, and every
# failure with what reproduces it: a cycle's seed (grablink_soak --seed S --cycles 1, under
# the same sanitizers), a fuzzer's crashing input and seed. Full logs go to build/soak/. Exit
# status 1 when anything failed (a failed check, a sanitizer's report, a leak, a hang).
set -uo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-60}
case "$minutes" in
  '' | *[!0-9]* | 0)
    echo "usage: scripts/soak.sh [minutes]" >&2
    exit 2
    ;;
esac
seconds=$((minutes * 60))
fuzz_seconds=${SOAK_FUZZ_SECONDS:-$seconds}
seed=${SOAK_SEED:-$(date +%s)}

if ! bash scripts/setup.sh; then
  echo "setup failed: the packages needed to build are missing"
  exit 1
fi
source scripts/build-env.sh

logs=build/soak
mkdir -p "$logs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
summary=()

# Configures a preset and builds the targets named; false (with the log shown) when either fails.
build() {
  local preset=$1
  shift
  if ! cmake --preset "$preset" >"$logs/configure-$preset.log" 2>&1; then
    cat "$logs/configure-$preset.log"
    return 1
  fi
  cmake --build --preset "$preset" --target "$@"
}

printf '\n==== soak: host path cycles under AddressSanitizer and UndefinedBehaviorSanitizer, %s min, seed %s ====\n' \
  "$minutes" "$seed"
if build asan grablink_soak; then
  bin=build/asan/bin
  # As the asan test preset runs the suites.
  env ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "GRABLINK_BIN_DIR=$PWD/$bin" "GRABLINK_SOURCE_DIR=$PWD" \
    "$bin/grablink_soak" --seconds "$seconds" --seed "$seed" >"$logs/cycles.log" 2>&1
  status=$?
  # Each cycle's line comes before it runs; a failing cycle is followed by its failures.
  grep -A20 '^FAILED cycle' "$logs/cycles.log" | grep -v '^cycle ' | grep -v '^--$'
  last=$(grep '^soak: .* cycles in' "$logs/cycles.log" | tail -n 1)
  if [ -n "$last" ]; then echo "$last"; fi
  if [ "$status" -ne 0 ]; then
    failed=1
    if [ -z "$last" ]; then
      # The process ended before its sums: a sanitizer's report, a hang or a crash during the
      # last cycle that it named.
      echo "the cycles ended early (exit status $status); the end of $logs/cycles.log:"
      tail -n 60 "$logs/cycles.log"
      cycle=$(grep '^cycle ' "$logs/cycles.log" | tail -n 1)
      seed_of_cycle=$(sed -n 's/^cycle [0-9]* seed \([0-9]*\):.*/\1/p' <<<"$cycle")
      echo "during: $cycle"
      echo "reproduce with: GRABLINK_BIN_DIR=$PWD/$bin GRABLINK_SOURCE_DIR=$PWD $bin/grablink_soak --seed $seed_of_cycle --cycles 1"
    fi
    summary+=("cycles: FAILED (exit status $status), see $logs/cycles.log")
  else
    summary+=("cycles: ${last#soak: }")
  fi
else
  failed=1
  summary+=("cycles: build failed")
fi

printf '\n==== soak: fuzzers, %s s each ====\n' "$fuzz_seconds"
fuzzers=(nodemap porturl gencp_answer gencp_description)
if build fuzz "${fuzzers[@]/#/fuzz_}"; then
  for name in "${fuzzers[@]}"; do
    log=$logs/fuzz_$name.log
    found=$(mktemp -d -p "$scratch")
    seeds=("fuzz/corpus/$name")
    if [ "$name" = nodemap ] && [ -d ../shared/data/genicam ]; then seeds+=(../shared/data/genicam); fi
    dict=()
    if [ -f "fuzz/$name.dict" ]; then dict=("-dict=fuzz/$name.dict"); fi
    build/fuzz/bin/fuzz_"$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$logs/${name}-" "${dict[@]}" "$found" "${seeds[@]}" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    fuzz_seed=$(sed -n 's/^INFO: Seed: *//p' "$log" | head -n 1)
    if [ "$status" -eq 0 ]; then
      line="fuzz_$name: ${runs:-?} executions, no failure"
    else
      failed=1
      artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
      echo "fuzz_$name: FAILED (exit status $status), the end of $log:"
      tail -n 40 "$log"
      line="fuzz_$name: FAILED after ${runs:-?} executions (seed ${fuzz_seed:-?}); reproduce with: build/fuzz/bin/fuzz_$name ${artifact:-<input in $logs>}"
    fi
    echo "$line"
    summary+=("$line")
  done
else
  failed=1
  summary+=("fuzzers: build failed")
fi

printf '\n==== soak summary ====\n'
printf '%s\n' "${summary[@]}"
exit "$failed"
