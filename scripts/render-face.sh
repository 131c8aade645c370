#!/usr/bin/env bash
# Renders the face at 100 % and 200 % into <build folder>/face/face-100.png and face-200.png, and
# its routing view with a few cables into routing-100.png and routing-200.png, painting the editor
# into an image (no window is opened). JUCE still asks an X server about the
# screens, so the renderer gets a private virtual one when Xvfb is there.
# Usage: scripts/render-face.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export CCACHE_BASEDIR=$(pwd)
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j 8 --target facerender
if command -v xvfb-run > /dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/facerender" "$build/face"
else
    "$build/facerender" "$build/face"
fi
