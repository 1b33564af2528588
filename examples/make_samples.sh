#!/usr/bin/env bash
# Regenerates the sample pictures: draws the art (art/*.png) and converts it with
# pincel-convert into the files the viewers load. Needs python3-numpy and python3-pil.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PINCEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pincel-convert
convert="$build/tools/pincel-convert/pincel-convert"

/usr/bin/python3 examples/make_art.py examples/art
"$convert" --verbose examples/art/present.png examples/present.raw
"$convert" --verbose examples/art/eyes.png examples/eyes.pcx
"$convert" --verbose examples/art/toast.png examples/toast.pcx
