# Shared by install.sh and test.sh: configure and build one build folder, with ccache when present.
# shellcheck shell=bash

z517_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
z517_jobs="${Z517_JOBS:-$(nproc)}"

z517_configure() {
  local build="$1"
  shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    # Shared settings let every build folder reuse the same compiled JUCE modules.
    export CCACHE_BASEDIR="$z517_root" CCACHE_NOHASHDIR=true
    export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$z517_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
}

z517_build() {
  local build="$1"
  shift
  cmake --build "$build" -j "$z517_jobs" "$@"
}

# Where a Release build in the folder puts the three formats.
z517_artefacts() {
  echo "$1/Z517Daviro_artefacts/Release"
}
