#!/usr/bin/env bash
# Builds and runs the whole test suite: the format check of the C++ sources,
# the concurrency tests under ThreadSanitizer, every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every test again in
# the normal build
# (optimised, with the allocator and timing users get; the page tests,
# label "web", run once, in the sanitizer tree). Benchmarks are built in the
# normal tree, beside its tests, not run.
#
# The three trees are built one after another by one builder at the lowest
# CPU priority, while the tests of each finished tree run at normal priority
# beside the next build: the tests keep the processor they need, and the
# build takes what they leave (the page tests mostly wait for the browser).
# A build's output is shown when its tests start. Each stage's wall time is
# printed as it ends, and all of them at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
state="$root/build/test-run"

times=()
note_time() {  # name seconds
  times+=("$(printf '%-34s %4d:%02d' "$1" $(($2 / 60)) $(($2 % 60)))")
  echo "== $1: $(($2 / 60)) min $(($2 % 60)) s"
}
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  note_time "$name" $((SECONDS - start))
}
# The builder and a stage's tests each run in a process group of their own,
# whose number is their first process's: started() notes that process's
# start time, and the group counts as theirs only while that very process
# runs (a number may belong to another group once it has ended and been
# waited for, so it is never signalled then).
started() {  # variable: notes the start of the job just started in $!
  printf -v "$1" '%s' "$!"
  local now
  now=$(start_of "$!")
  printf -v "$1_since" '%s' "${now% *}"
}
start_of() {  # pid: its start time and state (fields 22 and 3 of its stat); empty when gone
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -r -a stat <<<"${stat##*) }"
  echo "${stat[19]} ${stat[0]}"
}
own() {  # variable: its group is still its own (its first process runs, or has ended but not been waited for)
  local pid=${!1-} since=${1}_since now
  now=$(start_of "${pid:-0}")
  [[ -n $pid && -n $now && ${now% *} == "${!since-}" ]]
}
running() {  # variable: its first process runs
  local pid=${!1-}
  own "$1" && [[ $(start_of "$pid") != *" Z" ]]
}
# Ends a job's whole group with everything it started: the builder's shell,
# cmake --build and ninja (which ends its compilers as it goes), or ctest and
# its test programs. Waits until the job's first process has ended (at most
# 30 s, then kills the group), then waits for it.
end_group() {  # variable
  local pid=${!1-}
  [[ -n $pid ]] || return 0
  if own "$1"; then
    kill -TERM -- "-$pid" 2>/dev/null || true
    local tries=0
    while running "$1"; do
      if ((++tries == 300)); then
        echo "test: the ${1/builder/build} did not end; killing it" >&2
        own "$1" && kill -KILL -- "-$pid" 2>/dev/null || true
      fi
      ((tries > 310)) && break
      sleep 0.1
    done
  fi
  wait "$pid" 2>/dev/null || true
  printf -v "$1" '%s' ""
}
# Runs when the run ends, whatever ends it: a failed stage, Ctrl-C, a signal.
summary() {
  local status=$?
  end_group tests
  end_group builder
  echo "== Stage times ($jobs jobs; the builds ran beside the tests)"
  printf '   %s\n' "${times[@]}"
  printf '   %-34s %4d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
  exit "$status"
}
trap summary EXIT

stage "setup" "$root/scripts/setup.sh"
stage "format check" "$root/scripts/format.sh" --check

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

stage "configure" bash -c "'$root/scripts/configure.sh' tsan && '$root/scripts/configure.sh' asan && '$root/scripts/configure.sh' default"

# The builder: each build, its output in build/test-run/NAME.log and its
# outcome (exit status and seconds) in NAME.done once it ends. A failed build
# ends the builder.
rm -rf "$state"
mkdir -p "$state"
build_tree() {  # name tree [cmake --build arguments]
  local name=$1 tree=$2 start=$SECONDS status=0
  shift 2
  cmake --build "$root/build/$tree" -j"$jobs" "$@" >"$state/$name.log" 2>&1 || status=$?
  echo "$status $((SECONDS - start))" >"$state/$name.done.tmp"
  mv "$state/$name.done.tmp" "$state/$name.done"
  return "$status"
}
# The builder gets a process group of its own (job control on while it
# starts), which end_group ends as a whole. The normal tree's test
# programs come first; its benchmarks are built while its tests run.
set -m
nice -n 19 bash -c "$(declare -p root jobs state); $(declare -f build_tree);
  build_tree tsan tsan --target vt_concurrency_tests && build_tree asan asan &&
  build_tree default default --target vt_tests && build_tree bench default" </dev/null &
started builder
set +m

# Runs a stage's tests in a process group of their own (job control on
# while they start), which the run's end ends whatever ends it.
tests_of() {  # command...
  local status=0
  set -m
  "$@" &
  started tests
  set +m
  wait "$tests" || status=$?
  tests=
  return "$status"
}

# Waits for a build, shows its output and its time; fails with it.
built() {  # name
  local name=$1 start=$SECONDS
  echo "== $name build"
  while [[ ! -f $state/$name.done ]]; do
    if ! running builder && [[ ! -f $state/$name.done ]]; then
      echo "test: the builder ended before the $name build" >&2
      return 1
    fi
    sleep 2
  done
  cat "$state/$name.log"
  local status took
  read -r status took <"$state/$name.done"
  note_time "$name build" "$took"
  ((SECONDS - start > 0)) && note_time "  (waited for it)" $((SECONDS - start))
  return "$status"
}

tsan_tests() {
  # (capture first: with pipefail, grep -q ending early would fail the pipe)
  local listed
  listed=$(ctest --test-dir "$root/build/tsan" -N -L concurrency)
  if grep -q 'Test *#' <<<"$listed"; then
    tests_of ctest --test-dir "$root/build/tsan" -L concurrency --output-on-failure -j"$jobs"
  fi
}

built tsan
stage "tsan tests" tsan_tests
built asan
# The page tests each drive a browser and the sanitizer build of the program:
# half as many at once as there are processors, at least two.
browsers=$((jobs / 2 > 2 ? jobs / 2 : 2))
printf '{"version": {"major": 1, "minor": 0}, "local": [{"browser": [{"id": "0", "slots": %d}]}]}\n' \
  "$browsers" >"$state/resources.json"
stage "asan tests" tests_of ctest --test-dir "$root/build/asan" --output-on-failure -j"$jobs" \
  --resource-spec-file "$state/resources.json"
built default
# The normal tree's tests spend most of their time waiting for the programs
# they start (restarts, framework time): twice as many at once as there are
# processors keep them busy.
stage "default tests" tests_of ctest --test-dir "$root/build/default" --output-on-failure -j$((2 * jobs)) -LE web
built bench
wait "$builder"
builder=
