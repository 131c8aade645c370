#!/usr/bin/env bash
# Installs what is missing, builds the standalone synthesizer and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_BASEDIR="$(pwd)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target Murkhollow_Standalone
exec build/Murkhollow_artefacts/Release/Standalone/Murkhollow "$@"
