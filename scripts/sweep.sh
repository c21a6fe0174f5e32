#!/usr/bin/env bash
# The whole fault sweep: the host path through the plug-in against the simulated grabber, then
# once per scenario (every GenTL and Camera Link serial call of the path failing with each of
# its statuses, the GenCP camera going silent at each of its commands, producers whose waits
# never end), natively and under AddressSanitizer and UndefinedBehaviorSanitizer. The test
# command (scripts/test.sh) runs a fixed sample of the same scenarios.
#
#   bash scripts/sweep.sh                    # dev and asan
#   bash scripts/sweep.sh dev                # only the presets named (dev, asan, windows)
#   SWEEP_VERBOSE=1 bash scripts/sweep.sh    # one line per scenario with its outcome
#
# Each preset builds only what the sweep needs. The last lines give each preset's time and
# sums; the exit status is 1 when a build or a scenario failed.
set -uo pipefail
cd "$(dirname "$0")/.."
if ! bash scripts/setup.sh; then
  echo "setup failed: the packages needed to build are missing"
  exit 1
fi

presets=("$@")
if ((${#presets[@]} == 0)); then presets=(dev asan); fi
for preset in "${presets[@]}"; do
  case "$preset" in
    dev | asan | windows) ;;
    *)
      echo "sweep.sh: unknown preset '$preset' (dev, asan or windows)" >&2
      exit 2
      ;;
  esac
done

source scripts/build-env.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
summary=()
failed=0

for preset in "${presets[@]}"; do
  printf '\n==== fault sweep: %s ====\n' "$preset"
  start=$SECONDS
  if ! cmake --preset "$preset" >"$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log"
    summary+=("$(printf '%-8s configuration failed' "$preset")")
    failed=1
    continue
  fi
  if ! cmake --build --preset "$preset" --target sweep_tests; then
    summary+=("$(printf '%-8s build failed' "$preset")")
    failed=1
    continue
  fi

  bin="build/$preset/bin"
  run=("$bin/sweep_tests" --gtest_color=no)
  env=(GRABLINK_SWEEP=all "GRABLINK_BIN_DIR=$PWD/$bin" "GRABLINK_SOURCE_DIR=$PWD"
       "GRABLINK_SWEEP_VERBOSE=${SWEEP_VERBOSE:-0}")
  case "$preset" in
    asan)
      # As the asan test preset runs the suites.
      env+=("ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
      ;;
    windows)
      run=("build/windows/wine-run.sh" "$bin/sweep_tests.exe" --gtest_color=no)
      ;;
  esac
  env "${env[@]}" "${run[@]}" 2>&1 | tee "$scratch/$preset.log"
  status=${PIPESTATUS[0]}
  seconds=$((SECONDS - start))
  scenarios=$(sed -n 's/^[^:]*: \([0-9]*\) scenarios in .*/\1/p' "$scratch/$preset.log" | awk '{ s += $1 } END { print s + 0 }')
  bad=$(sed -n 's/^[^:]*: [0-9]* scenarios in [0-9.]* s, \([0-9]*\) failed checks.*/\1/p' "$scratch/$preset.log" |
    awk '{ s += $1 } END { print s + 0 }')
  if [ "$status" -ne 0 ]; then failed=1; fi
  summary+=("$(printf '%-8s %5ds  %s scenarios, %s failed, exit status %s' "$preset" "$seconds" "$scenarios" "$bad" "$status")")
done

printf '\n==== fault sweep summary ====\n'
printf '%s\n' "${summary[@]}"
exit "$failed"
