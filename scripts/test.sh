#!/usr/bin/env bash
# Sets up, builds everything (Release) and runs every test with CTest: the unit tests of each area, the
# host tests that load the built VST3 and LV2 through JUCE's hosting classes, the lv2info checks and the
# Standalone on a virtual display. Exits non-zero on any failure. The build folder is build/ci (or
# $Z517_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

build="${Z517_BUILD_DIR:-$z517_root/build/ci}"

bash "$here/setup.sh"
z517_configure "$build"

# Keep going past a target that fails to build, so every test that can run still runs; the failure
# still fails the script.
build_status=0
z517_build "$build" -- -k 0 || build_status=$?

test_status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$z517_jobs" || test_status=$?

if [ "$build_status" -ne 0 ]; then
  echo "test: the build failed (status $build_status)" >&2
  exit "$build_status"
fi
exit "$test_status"
