#!/usr/bin/env bash
# Builds the simulator and starts it with its front panel.
# Arguments are passed to varentide-sim (try --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake --preset default -S "$root" >/dev/null
cmake --build "$root/build/default" --target varentide-sim -j"$(nproc)"
exec "$root/build/default/shell/varentide-sim" "$@"
