#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format (Debian's
# clang-format 14).
#   format.sh          rewrites every tracked C++ file in place
#   format.sh --check  changes nothing; lists the files that are not
#                      formatted and fails when there are any
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

check=0
case ${1-} in
  --check) check=1 ;;
  '') ;;
  *) echo "format: unknown argument \"$1\" (use --check or nothing)" >&2; exit 2 ;;
esac

command -v clang-format >/dev/null || { echo "format: clang-format is not installed" >&2; exit 1; }
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.hpp' '*.h')
((${#files[@]})) || exit 0

if ((!check)); then
  clang-format -i -- "${files[@]}"
  exit 0
fi

# One run over all files; its complaints name each file as "FILE:LINE:COL:".
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run -Werror -- 2>&1 >/dev/null || true)
mapfile -t unformatted < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning)' <<<"$report" | cut -d: -f1 | sort -u)
if ((${#unformatted[@]})); then
  echo "format: ${#unformatted[@]} file(s) differ from .clang-format (run scripts/format.sh):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
