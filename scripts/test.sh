#!/usr/bin/env bash
# Builds and runs the whole test suite: the format check of the C++ sources,
# the concurrency tests under ThreadSanitizer, every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every test again in
# the normal build
# (optimised, with the allocator and timing users get; the page tests,
# label "web", run once, in the sanitizer tree). Benchmarks are built in the
# normal tree, not run. Each stage's wall time is printed as it ends, and
# all of them at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

times=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  local took=$((SECONDS - start))
  times+=("$(printf '%-28s %4d:%02d' "$name" $((took / 60)) $((took % 60)))")
  echo "== $name: $((took / 60)) min $((took % 60)) s"
}
summary() {
  echo "== Stage times ($jobs jobs)"
  printf '   %s\n' "${times[@]}"
  printf '   %-28s %4d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
trap summary EXIT

stage "setup" "$root/scripts/setup.sh"
stage "format check" "$root/scripts/format.sh" --check

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

tsan_tests() {
  # (capture first: with pipefail, grep -q ending early would fail the pipe)
  local listed
  listed=$(ctest --test-dir "$root/build/tsan" -N -L concurrency)
  if grep -q 'Test *#' <<<"$listed"; then
    ctest --test-dir "$root/build/tsan" -L concurrency --output-on-failure -j"$jobs"
  fi
}

stage "tsan configure" "$root/scripts/configure.sh" tsan
stage "tsan build" cmake --build "$root/build/tsan" --target vt_concurrency_tests -j"$jobs"
stage "tsan tests" tsan_tests

stage "asan configure" "$root/scripts/configure.sh" asan
stage "asan build" cmake --build "$root/build/asan" -j"$jobs"
stage "asan tests" ctest --test-dir "$root/build/asan" --output-on-failure -j"$jobs"

stage "default configure" "$root/scripts/configure.sh" default
stage "default build" cmake --build "$root/build/default" -j"$jobs"
stage "default tests" ctest --test-dir "$root/build/default" --output-on-failure -j"$jobs" -LE web
