#!/usr/bin/env bash
# Set-up, release build of the player alone (no tests, no benchmarks), then start it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release --target tuval
exec build/release/app/tuval "$@"
