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
# whose number is their first process's; started() notes that process's
# start time, so that running() tells it from a later process with its
# number.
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
running() {  # variable: its first process runs
  local pid=${!1-} since=${1}_since now
  now=$(start_of "${pid:-0}")
  [[ -n $pid && -n $now && ${now% *} == "${!since-}" && ${now#* } != Z ]]
}
# What is left of a job, in two lines. First the sessions that its processes
# started (the page tests' browsers leave the job's group: the browser
# library starts each in a session of its own), with those noted before
# (noted: a browser's parent may have ended), as long as a process of them is
# left. Then the groups to signal, each as "-NUMBER": the job's group, looked
# for in this run's session only, and those of these sessions; a group
# counts while a process of it runs (not a zombie).
left_of() {  # group noted-sessions
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v group="$1" -v noted="$2" -v shell=$$ '
    { pid = $1; sub(/.*\) /, ""); state[pid] = $1; ppid[pid] = $2; pgid[pid] = $3; sid[pid] = $4 }
    END {
      split(noted, list)
      for (i in list) sessions[list[i]] = 1
      for (p in pgid) if (pgid[p] == group && sid[p] == sid[shell]) member[p] = 1
      for (p in pgid) if (sid[p] == p && (ppid[p] in member)) sessions[p] = 1
      for (p in sid) if (sid[p] in sessions) left[sid[p]] = 1
      for (s in left) printf " %s", s
      print ""
      for (p in pgid) if (state[p] != "Z" && ((p in member) || (sid[p] in sessions))) groups[pgid[p]] = 1
      for (g in groups) printf " -%s", g
      print ""
    }'
}
# Ends a job with everything it started, wherever it runs: the builder's
# shell, cmake --build, ninja and its compilers; or ctest, its tests, the
# programs they start and the page tests' browsers. A TERM first; what is
# left 10 s later (a page test's node may go on after a TERM) is killed.
# Returns once nothing of the job runs (at most 5 s after the kill).
#
# A group or session is signalled only while a process of it is left: while
# one is, no new process gets its number, so the number is still the job's
# (also once the job's first process has been waited for).
end_group() {  # variable
  local pid=${!1-} name=${1/builder/build} sessions="" groups since=$SECONDS termed=0 killing=0
  [[ -n $pid ]] || return 0
  while { read -r sessions && read -r groups; } < <(left_of "$pid" "$sessions") && [[ -n $groups ]]; do
    if ((!termed)); then
      kill -TERM -- $groups 2>/dev/null || true
      termed=1
    elif ((SECONDS - since >= 15)); then
      echo "test: the $name is still not over" >&2
      break
    elif ((SECONDS - since >= 10)); then
      ((killing)) || echo "test: the $name did not end in 10 s; killing what is left" >&2
      killing=1
      kill -KILL -- $groups 2>/dev/null || true
    fi
    sleep 0.1
  done
  running "$1" || wait "$pid" 2>/dev/null || true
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
  # (a failed stage ends the run, and the run's end what is left of its group)
  ((status)) || tests=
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
