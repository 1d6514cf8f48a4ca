#!/usr/bin/env bash
# Sets up, builds everything (Release) and runs every test with CTest: the unit tests of each area, the
# host tests that load the built VST3 and LV2 through JUCE's hosting classes, and the lv2info checks.
# Exits non-zero on any failure. The build folder is build/ci (or $Z517_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

build="${Z517_BUILD_DIR:-$z517_root/build/ci}"

bash "$here/setup.sh"
z517_configure "$build"
z517_build "$build"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$z517_jobs"
