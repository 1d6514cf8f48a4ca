#!/usr/bin/env bash
# Builds and runs tests under a sanitizer, in its own build folder (clang, ccache, no benchmarks):
#   sanitize.sh address   unit and host tests with AddressSanitizer, LeakSanitizer and
#                         UndefinedBehaviorSanitizer (build/asan)
#   sanitize.sh thread    processor and host tests with ThreadSanitizer (build/tsan)
# Any report fails the run. The folders lie beside $Z517_BUILD_DIR (build/ci), or under
# $Z517_SANITIZER_ROOT.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

kind="${1:?usage: sanitize.sh address|thread}"
root="${Z517_SANITIZER_ROOT:-$(dirname "${Z517_BUILD_DIR:-$z517_root/build/ci}")}"
suppressions="$z517_root/tests/sanitizers"

case "$kind" in
  address)
    build="$root/asan"
    # The plug-in binaries are shared objects linked with --no-undefined: every binary links the shared
    # runtime (one per process, found through the rpath).
    link_runtime="-shared-libsan -Wl,-rpath,$(clang --print-runtime-dir)"
    # Every undefined-behaviour report ends the run (-fno-sanitize-recover). The function-type check
    # stays recoverable only so that its one suppression (tests/sanitizers/ubsan.supp; suppressions
    # never apply to unrecoverable reports) works; halt_on_error still ends the run on any other one.
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=function -fno-omit-frame-pointer -gline-tables-only"
    targets=()          # everything but the benchmarks: the host tests need the three formats and the host tool
    tests=()
    link="$flags $link_runtime"
    extra=(-DZ517_SANITIZER_RUNTIME_IN_HOST=OFF)
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp"
    ;;
  thread)
    build="$root/tsan"
    flags="-fsanitize=thread -gline-tables-only"
    # clang 14's shared ThreadSanitizer runtime crashes at start: the executables link the static one
    # and the plug-in modules use theirs.
    link="$flags"
    extra=(-DZ517_SANITIZER_RUNTIME_IN_HOST=ON)
    targets=(--target z517_processor_tests z517_host_tests)
    tests=(-R "^z517_(processor|host)_tests$")
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:print_suppressions=0"
    ;;
  *)
    echo "sanitize: unknown kind $kind" >&2
    exit 2
    ;;
esac

z517_configure "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZ517_BUILD_BENCH=OFF "${extra[@]}" \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$link" "-DCMAKE_MODULE_LINKER_FLAGS=$link"
z517_build "$build" "${targets[@]}"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$z517_jobs" "${tests[@]}"
