#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and UndefinedBehaviorSanitizer; build/fuzz
# beside $Z517_BUILD_DIR, or under $Z517_SANITIZER_ROOT), seeds them from the plug-in's own writers and
# runs each one:
#   fuzz.sh --runs N       N inputs per harness (CI: a regression guard)
#   fuzz.sh --minutes M    a campaign of M minutes per harness, on all cores (by hand)
# The corpus grows in build/fuzz/corpus/<harness>; a crash or a broken invariant leaves its input in
# build/fuzz/findings and fails the run, and so does any printed JUCE assertion.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

runs=30000
minutes=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --minutes) minutes="$2"; shift 2 ;;
    *) echo "usage: fuzz.sh [--runs N | --minutes M]" >&2; exit 2 ;;
  esac
done

root="${Z517_SANITIZER_ROOT:-$(dirname "${Z517_BUILD_DIR:-$z517_root/build/ci}")}"
build="$root/fuzz"
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only"

z517_configure "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZ517_BUILD_TESTS=OFF -DZ517_BUILD_BENCH=OFF -DZ517_BUILD_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
z517_build "$build" --target z517_fuzz_preset_reader z517_fuzz_state_chunk z517_fuzz_folder_names z517_fuzz_seeds

export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/z517_fuzz_seeds" "$seeds"

mkdir -p "$build/findings"
cd "$build" # libFuzzer writes its job logs into the working folder
status=0
for harness in preset_reader state_chunk folder_names; do
  case "$harness" in
    preset_reader) seed="$seeds/preset" ;;
    state_chunk) seed="$seeds/chunk" ;;
    folder_names) seed="$seeds/name" ;;
  esac
  corpus="$build/corpus/$harness"
  mkdir -p "$corpus"
  options=(-max_len=70000 -timeout=20 -rss_limit_mb=4096 "-artifact_prefix=$build/findings/$harness-")
  if [ -n "$minutes" ]; then
    options+=("-max_total_time=$((minutes * 60))" "-jobs=$z517_jobs" "-workers=$z517_jobs")
  else
    options+=("-runs=$runs")
  fi
  echo "fuzz: $harness (${minutes:+$minutes minutes}${minutes:-$runs inputs})"
  log="$build/logs/$harness.log"
  mkdir -p "$build/logs"
  rm -f "$build"/fuzz-*.log
  "$build/fuzz/z517_fuzz_$harness" "${options[@]}" "$corpus" "$seed" 2>&1 | tee "$log" || status=$?
  # A printed JUCE assertion fails the run, as it fails a test (jobs write their own logs).
  if cat "$log" "$build"/fuzz-*.log 2>/dev/null | grep -q "JUCE Assertion failure"; then
    echo "fuzz: $harness printed a JUCE assertion:" >&2
    cat "$log" "$build"/fuzz-*.log 2>/dev/null | grep "JUCE Assertion failure" | sort | uniq -c >&2
    status=1
  fi
done
exit "$status"
