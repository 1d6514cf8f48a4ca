#!/usr/bin/env bash
# Builds the engine's tests with the SSE2 paths compiled out (as on a machine without SSE2, such as arm64)
# and runs them: the portable branches beside every SIMD loop must build and give the same results.
# The folder is build/portable beside the main build folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

main_build="${Z517_BUILD_DIR:-$z517_root/build/ci}"
build="$(dirname "$main_build")/portable"

z517_configure "$build" -DCMAKE_CXX_FLAGS="-U__SSE2__"
z517_build "$build" --target z517_dsp_tests
Z517_TEST_BUILD_DIR="$build" "$build/tests/z517_dsp_tests" --gtest_brief=1
