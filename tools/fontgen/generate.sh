#!/usr/bin/env bash
# Regenerates the toolkit's font files from DejaVu Sans (Debian
# fonts-dejavu-core). Usage: tools/fontgen/generate.sh <path to built fontgen>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fontgen=${1:?path to the fontgen executable}
ttf=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
"$fontgen" "$ttf" GuiFont16 16 13 12 0-ff >"$root/gui-toolkit/fonts/GuiFont16.txt"
"$fontgen" "$ttf" GuiFont13 13 10 10 0-ff >"$root/gui-toolkit/fonts/GuiFont13.txt"
