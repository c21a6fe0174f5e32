# Sourced by the scripts that build, from the clone's root: a compiler cache, where the machine
# has one, makes a second build cheap; the paths it hashes are taken relative to the clone's
# parent so that clones share it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD/..}"
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi
