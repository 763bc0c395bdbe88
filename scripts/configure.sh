#!/usr/bin/env bash
# Configures one build tree from its preset: configure.sh PRESET [cmake args].
# A tree that an older checkout configured with another generator is
# configured anew (cmake refuses to switch generators in place).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:?usage: configure.sh PRESET [cmake arguments]}
shift
cache="$root/build/$preset/CMakeCache.txt"
if [[ -f $cache ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
  rm -rf "$cache" "$root/build/$preset/CMakeFiles"
fi
cmake --preset "$preset" -S "$root" "$@" >/dev/null
