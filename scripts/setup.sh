#!/usr/bin/env bash
# Installs what is missing on Debian 12. Quick when everything is there. As
# root it uses apt-get; otherwise it names the packages to install and stops.
#   setup.sh            the build, the tests and the page tests (scripts/test.sh)
#   setup.sh --program  only what building and running the program needs
#                       (scripts/run.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

program_only=0
case ${1-} in
  --program) program_only=1 ;;
  '') ;;
  *) echo "setup: unknown argument \"$1\" (use --program or nothing)" >&2; exit 2 ;;
esac

packages=(cmake ninja-build g++ make libboost-dev nlohmann-json3-dev zlib1g-dev)
if ((!program_only)); then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang-format chromium nodejs npm mold)
fi

missing=()
for p in "${packages[@]}"; do
  # A node.js build that brings its own npm stands in for Debian's npm
  # (the two packages conflict).
  if [[ $p == npm ]] && command -v npm >/dev/null 2>&1; then continue; fi
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "setup: please install these Debian packages first: ${missing[*]}" >&2
    exit 1
  fi
fi

((program_only)) && exit 0

# The page tests' node packages (playwright-core drives Debian's Chromium; it
# never downloads a browser). Skipped when node_modules matches the lock file.
web_tests="$root/tests/web"
if [[ -f $web_tests/package-lock.json ]]; then
  stamp="$web_tests/node_modules/.package-lock.json"
  if [[ ! -f $stamp || $web_tests/package-lock.json -nt $stamp ]]; then
    echo "setup: installing the page tests' node packages"
    (cd "$web_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
fi
