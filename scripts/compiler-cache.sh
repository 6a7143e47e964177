# Sourced by the build scripts, from the project's top folder: ccache, when it
# is installed, as CMake's compiler launcher. Paths below this folder are
# cached relative to it, so that clones in other folders share the cache.
# Sets $launcher to the CMake arguments (none without ccache).
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
