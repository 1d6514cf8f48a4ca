#!/usr/bin/env bash
# Sets up, builds everything (Release) and runs every test with CTest: the unit tests of each area, the
# host tests that load the built VST3 and LV2 through JUCE's hosting classes, the lv2info checks and the
# Standalone on a virtual display, and the LV2 in Ardour headless (scripts/ardour-check.sh; Ardour is
# installed for that stage only, and the stage skips where it cannot be). Then the same unit and host tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the processor and host tests under ThreadSanitizer, and each fuzz harness
# for a bounded number of inputs, and the engine's tests with the SSE2 paths compiled out (scripts/sanitize.sh,
# scripts/fuzz.sh, scripts/portable.sh; Z517_SANITIZERS=0 skips these).
# Exits non-zero on any failure or sanitizer report. The build folder is build/ci (or $Z517_BUILD_DIR);
# the sanitizer folders (asan, tsan, fuzz) lie beside it.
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

# Runs one stage script with its arguments, timed; the first stage to fail gives the script's status.
stage_status=0
stage() {
  local start=$SECONDS status=0
  bash "$here/$1" "${@:2}" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "test: $* failed (status $status)" >&2
    [ "$stage_status" -ne 0 ] || stage_status=$status
  fi
  echo "test: $* took $((SECONDS - start)) s"
}

export Z517_BUILD_DIR="$build"
# The LV2 in Ardour (a few seconds); Z517_ARDOUR=0 leaves it out.
if [ "${Z517_ARDOUR:-1}" != "0" ]; then
  bash "$here/setup.sh" --ardour || echo "test: Ardour could not be installed; the Ardour stage skips" >&2
  stage ardour-check.sh
fi
if [ "${Z517_SANITIZERS:-1}" != "0" ]; then
  stage portable.sh
  stage sanitize.sh address
  stage sanitize.sh thread
  stage fuzz.sh --runs "${Z517_FUZZ_RUNS:-30000}"
fi

if [ "$build_status" -ne 0 ]; then
  echo "test: the build failed (status $build_status)" >&2
  exit "$build_status"
fi
if [ "$test_status" -ne 0 ]; then
  exit "$test_status"
fi
exit "$stage_status"
