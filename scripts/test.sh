#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test.
# Usage: scripts/test.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}

bash scripts/setup.sh

export CCACHE_BASEDIR="$root"
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"

cd "$build"
# GUI tests need a display: everything runs under a virtual X server.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$jobs" --timeout 900
