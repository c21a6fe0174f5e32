#!/usr/bin/env bash
# Builds the plug-in alone against the host stand-in installed as a host SDK, the way a team
# with the real host's SDK builds it, and checks what it links:
#
#   bash scripts/host-sdk-check.sh dev       native, compiled with Clang (the stand-in with GCC)
#   bash scripts/host-sdk-check.sh windows   the Windows DLL with MinGW-w64
#
# The preset's build (build/<preset>) provides the stand-in: its host-sdk component is
# installed into a scratch folder (build/host-sdk-<preset>-folder), a second build
# (build/host-sdk-<preset>) is configured with -DGRABLINK_HOST_SDK=<that folder> and built,
# and the check fails unless
#  - that build made nothing but the plug-in, compiled with the folder's headers (not host/)
#    and linked with the folder's library;
#  - the plug-in's imports come from that library and the system's runtime alone, and
#    every host symbol it imports is one that the folder's library exports;
#  - the plug-in exports exactly zebInitPlugin;
#  - the preset's camhost (with its host stand-in, built by the same compiler family) grabs
#    frames from the simulated grabber through it.
# Exit status 0 when every check passes, 1 otherwise (2: bad command line).
set -uo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

preset=${1:-}
case "$preset" in
  dev) configure=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  windows) configure=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake") ;;
  *) echo "usage: $0 dev|windows" >&2; exit 2 ;;
esac
build=build/host-sdk-$preset
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The installed SDK, made afresh each run; a place that stays the same keeps the plug-in's
# compile commands the same, so that a compiler cache serves a second run.
sdk=$PWD/build/host-sdk-$preset-folder
rm -rf "$sdk"
problems=0
problem() {
  echo "host SDK check ($preset): $*"
  problems=$((problems + 1))
}
finish() {
  if ((problems)); then
    echo "host SDK check ($preset): FAILED ($problems problem(s))"
    exit 1
  fi
  echo "host SDK check ($preset): passed"
  exit 0
}

# The stand-in, built by the preset's build (already there after a full build), installed.
if ! cmake --build --preset "$preset" --target zebhost >"$scratch/stand-in.log" 2>&1; then
  cat "$scratch/stand-in.log"
  problem "the host stand-in (zebhost) of build/$preset does not build"
  finish
fi
cmake --install "build/$preset" --component host-sdk --prefix "$sdk" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; problem "cmake --install --component host-sdk failed"; finish; }
if [ "$preset" = windows ]; then
  layout=(include/zeb/Log.h lib/zebhost.dll lib/libzebhost.dll.a)
  host_file=$sdk/lib/zebhost.dll link_file=$sdk/lib/libzebhost.dll.a plugin_file=deziduEuresysGrablink.dll
else
  layout=(include/zeb/Log.h lib/libzebhost.so)
  host_file=$sdk/lib/libzebhost.so link_file=$host_file plugin_file=deziduEuresysGrablink.so
fi
for f in "${layout[@]}"; do [ -f "$sdk/$f" ] || problem "the installed host SDK has no $f"; done
((problems)) && finish

# The plug-in alone, against the folder.
if ! cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" \
  -DGRABLINK_HOST_SDK="$sdk" >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  problem "configuring with -DGRABLINK_HOST_SDK failed"
  finish
fi
if ! cmake --build "$build" -- -k 0; then
  problem "the plug-in does not build against the host SDK"
  finish
fi
plugin=$build/bin/$plugin_file

built=$(cd "$build/bin" && ls)
[ "$built" = "$plugin_file" ] || problem "the build made more than the plug-in: $(echo $built)"
grep -q -F "$link_file" "$build/build.ninja" || problem "the plug-in was not linked with $link_file"
# Compiled against the folder's headers, never the stand-in's sources.
grep -q -F "$sdk/include" "$build/compile_commands.json" || problem "the plug-in was not compiled with $sdk/include"
! grep -q -F "$PWD/host/" "$build/compile_commands.json" || problem "the plug-in was compiled with the stand-in's own headers (host/)"

if [ "$preset" = windows ]; then
  objdump=x86_64-w64-mingw32-objdump
  # The DLLs it imports from: the host's, and the Windows system's (the C++ runtime is static).
  dlls=$("$objdump" -p "$plugin" | awk '/^[ \t]*DLL Name:/ { print $3 }' | sort -u)
  echo "$plugin_file imports from: $(echo $dlls)"
  grep -qx zebhost.dll <<<"$dlls" || problem "$plugin_file imports nothing from zebhost.dll"
  others=$(grep -vix -e zebhost.dll -e KERNEL32.dll -e msvcrt.dll <<<"$dlls")
  [ -z "$others" ] || problem "$plugin_file imports from other libraries: $(echo $others)"
  # Every function taken from zebhost.dll is in the SDK DLL's export table.
  "$objdump" -p "$plugin" | awk '
    /^[ \t]*DLL Name:/ { inside = (tolower($3) == "zebhost.dll"); next }
    inside && /^[ \t]*$/ { inside = 0 }
    inside && $1 != "vma:" && NF >= 3 { print $NF }' | sort -u >"$scratch/imported"
  "$objdump" -p "$host_file" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
    table && /^[ \t]*\[ *[0-9]+\] / { print $NF; next }
    table { table = 0 }' | sort -u >"$scratch/exported"
  export_check=(-DTOOL="$objdump" -DKIND=pe)
else
  # NEEDED: the SDK library's own name (its SONAME) and the system's C and C++ runtime.
  soname=$(readelf -d "$host_file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  needed=$(readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "$plugin_file needs: $(echo $needed)"
  [ -n "$soname" ] && grep -qxF "$soname" <<<"$needed" || problem "$plugin_file does not need the SDK's library ${soname:-(no SONAME)}"
  others=$(grep -vxF -e "${soname:-libzebhost.so}" -e libstdc++.so.6 -e libm.so.6 -e libgcc_s.so.1 -e libc.so.6 \
    -e ld-linux-x86-64.so.2 <<<"$needed")
  [ -z "$others" ] || problem "$plugin_file needs other libraries: $(echo $others)"
  # Its run path leads to itself and the SDK's folder only.
  runpath=$(readelf -d "$plugin" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
  for dir in ${runpath//:/ }; do
    [ "$dir" = '$ORIGIN' ] || [ "$dir" = "$sdk/lib" ] || problem "$plugin_file's run path leads to $dir"
  done
  # Every symbol it takes from outside the system's runtime (not versioned, not weak) is
  # one that the SDK's library defines.
  nm -D --undefined-only "$plugin" | awk '$1 == "U" && $2 !~ /@/ { print $2 }' | sort -u >"$scratch/imported"
  nm -D --defined-only "$host_file" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort -u >"$scratch/exported"
  export_check=(-DTOOL=nm -DKIND=elf)
fi
[ -s "$scratch/imported" ] || problem "$plugin_file imports no host symbol at all"
missing=$(comm -23 "$scratch/imported" "$scratch/exported")
[ -z "$missing" ] || problem "$plugin_file imports symbols that the SDK's library does not export: $(echo $missing)"
echo "$plugin_file: $(wc -l <"$scratch/imported") host symbols, all exported by $host_file"

cmake "${export_check[@]}" -DFILE="$plugin" -P tests/plugin/check_exports.cmake || problem "the exports are not exactly zebInitPlugin"

# The same-compiler case works end to end: the preset's camhost, with its host stand-in,
# grabs frames from the simulated grabber through this plug-in.
bin=build/$preset/bin
if [ "$preset" = windows ]; then
  camhost=(build/windows/wine-run.sh "$bin/camhost.exe")
  cti="Z:$(pwd | tr / '\\')\\build\\windows\\bin\\grablink_sim.cti"
else
  camhost=("$bin/camhost")
  cti=$PWD/$bin/grablink_sim.cti
fi
if [ ! -f "${camhost[-1]}" ] || [ ! -f "$bin/grablink_sim.cti" ]; then
  problem "camhost or the simulated grabber of build/$preset is not built"
elif env -u GRABLINK_SIM_CONFIG EURESYS_GRABLINK_GENTL64_CTI="$cti" "${camhost[@]}" --plugin "$plugin" \
  grab 1 --frames 5 >"$scratch/camhost.log" 2>&1; then
  grep -m 1 'frames of' "$scratch/camhost.log"
else
  cat "$scratch/camhost.log"
  problem "camhost did not grab 5 frames from the simulated grabber through this plug-in"
fi
finish
