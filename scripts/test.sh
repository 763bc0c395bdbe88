#!/usr/bin/env bash
# Builds and runs the whole test suite: the format check of the C++ sources,
# the concurrency tests under ThreadSanitizer, every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every test again in
# the normal build
# (optimised, with the allocator and timing users get; the page tests,
# label "web", run once, in the sanitizer tree). Benchmarks are built in the
# normal tree, not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"
"$root/scripts/format.sh" --check

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

cmake --preset tsan -S "$root" >/dev/null
cmake --build "$root/build/tsan" --target vt_concurrency_tests -j"$jobs"
# (capture first: with pipefail, grep -q ending early would fail the pipe)
listed=$(ctest --test-dir "$root/build/tsan" -N -L concurrency)
if grep -q 'Test *#' <<<"$listed"; then
  ctest --test-dir "$root/build/tsan" -L concurrency --output-on-failure -j"$jobs"
fi

cmake --preset asan -S "$root" >/dev/null
cmake --build "$root/build/asan" -j"$jobs"
ctest --test-dir "$root/build/asan" --output-on-failure -j"$jobs"

cmake --preset default -S "$root" >/dev/null
cmake --build "$root/build/default" -j"$jobs"
ctest --test-dir "$root/build/default" --output-on-failure -j"$jobs" -LE web
