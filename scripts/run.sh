#!/usr/bin/env bash
# Builds the simulator and starts it with its front panel.
# Arguments are passed to varentide-sim (try --help). The device's files go to
# run/ under the checkout (created, ignored by git) unless --workdir is given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --program
"$root/scripts/configure.sh" run
cmake --build "$root/build/run" --target varentide-sim -j"$(nproc)"

has_workdir=0
for arg in "$@"; do
  [[ $arg == --workdir ]] && has_workdir=1
done
if ((has_workdir)); then
  exec "$root/build/run/shell/varentide-sim" "$@"
fi
mkdir -p "$root/run"
exec "$root/build/run/shell/varentide-sim" --workdir "$root/run" "$@"
