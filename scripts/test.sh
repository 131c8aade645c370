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

# The CLAP editor embedded fifty times while another thread plays, and the readers of outside files
# (producer packs, their manifests, the favourites), once more in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (a second build folder; only what the checks need).
cd "$root"
cmake -S . -B "$build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURK_SANITIZE=ON
cmake --build "$build-sanitize" -j "$jobs" --target clap_tests browser_tests
cd "$build-sanitize"
ASAN_OPTIONS=detect_leaks=1 \
UBSAN_OPTIONS="print_stacktrace=1:suppressions=$root/tests/clap/ubsan-suppressions.txt" \
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -R '^ClapGuiRepeat\.' --timeout 900
# Any report ends the test program there, so it fails. The trace of an install runs under strace,
# which the leak checker cannot share a process with: it runs in the plain build only.
ASAN_OPTIONS=detect_leaks=1 \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/clap/ubsan-suppressions.txt" \
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$jobs" --timeout 900 \
    -R '^(PackJson|PackNames|Installer|InstallerChild|InstalledPacks|Favourites)\.' -E '^Installer\.AStagedPack'
