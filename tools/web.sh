#!/usr/bin/env bash
# Builds the site, every program as a page, into build-web/site/ (or <folder>/site/ for
# `tools/web.sh <folder> [CMake settings...]`). Open it through any static web server, for
# example `python3 -m http.server --bind 127.0.0.1 -d build-web/site`, at http://127.0.0.1:8000/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
tools/setup.sh
mkdir -p "$build"
build=$(realpath "$build")
# The build's own tools run on this machine: the font maker is built natively first.
cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPINCEL_TESTS=OFF >/dev/null
cmake --build "$build/native" --target make_font >/dev/null
# Emscripten's JavaScript optimiser finds its modules where Debian keeps Node's.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPINCEL_TESTS=OFF \
    -DPINCEL_WERROR=ON -DPINCEL_MAKE_FONT="$build/native/pc/make_font" "${@:2}" >/dev/null
cmake --build "$build"
echo "$build/site/index.html"
