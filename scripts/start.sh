#!/usr/bin/env bash
# Builds Quarnel (installing what is missing) and starts it; arguments are handed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/app/quarnel "$@"
