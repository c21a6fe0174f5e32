#!/usr/bin/env bash
# The main job: builds the plug-in, the simulated grabber and the command-line host, then
# runs the host against the simulated grabber. Arguments go to camhost (default: list).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
echo "camhost.sh: building (native, preset dev)..." >&2
cmake --preset dev >/dev/null
cmake --build --preset dev >&2
bin=build/dev/bin
export EURESYS_GRABLINK_GENTL64_CTI="${EURESYS_GRABLINK_GENTL64_CTI-$PWD/$bin/grablink_sim.cti}"
if [ $# -eq 0 ]; then set -- list; fi
exec "$bin/camhost" "$@"
