#!/usr/bin/env bash
# Remakes the README's pictures: each viewer and the demo, headless, through the screenshot
# setting, which writes what the screen shows at the program's key waits.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target crudo pantalla recuadro demo >/dev/null
export PINCEL_DISPLAY=none
for viewer in crudo pantalla recuadro; do
    (cd examples && PINCEL_SCREENSHOT="$PWD/../docs/$viewer.png" "../$build/$viewer/$viewer" </dev/null >/dev/null)
done
PINCEL_SCREENSHOT="$PWD/docs/demo.png" "$build/examples/demo" </dev/null >/dev/null
# The picture of a viewer in the browser.
tools/web.sh >/dev/null
node docs/make_web_screenshot.mjs build-web/site
