#!/usr/bin/env bash
# The main job: builds what camhost needs (the plug-in, the host library, the simulated
# grabber and camhost itself; not the tests or benchmarks), then runs the host against the
# simulated grabber. With arguments they go to camhost; without,
# it lists the cameras, grabs a short run from the first one saving one picture, and says
# where the picture is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
echo "camhost.sh: building (native, preset dev)..." >&2
cmake --preset dev >/dev/null
cmake --build --preset dev --target camhost deziduEuresysGrablink zebhost grablink_sim clseregl >&2
bin=build/dev/bin
export EURESYS_GRABLINK_GENTL64_CTI="${EURESYS_GRABLINK_GENTL64_CTI-$PWD/$bin/grablink_sim.cti}"
if [ $# -gt 0 ]; then exec "$bin/camhost" "$@"; fi

"$bin/camhost" list
pictures="$PWD/build/dev/pictures"
rm -rf "$pictures"
echo
"$bin/camhost" grab 1 --frames 30 --save "$pictures" --every 30
picture=$(ls "$pictures"/* 2>/dev/null | head -n 1)
if [ -z "$picture" ]; then
  echo "camhost.sh: no picture was written" >&2
  exit 1
fi
echo
echo "camhost.sh: the picture of camera 1's frame 30 is $picture"
