#!/usr/bin/env bash
# The main job: builds the plug-in, the simulated grabber and the command-line host, then
# runs the host against the simulated grabber. Arguments go to camhost.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
cmake --preset dev >/dev/null
cmake --build --preset dev >/dev/null
bin=build/dev/bin
export EURESYS_GRABLINK_GENTL64_CTI="${EURESYS_GRABLINK_GENTL64_CTI-$PWD/$bin/grablink_sim.cti}"
export LD_LIBRARY_PATH="$PWD/$bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
if [ $# -eq 0 ]; then
  # Discovery when camhost has it, else what the plug-in registered.
  if "$bin/camhost" --help | grep -q '^  list'; then set -- list; else set -- interfaces; fi
fi
exec "$bin/camhost" "$@"
