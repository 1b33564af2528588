#!/usr/bin/env bash
# Remakes the README's pictures: each viewer's course, the demo's and the game's, headless, recorded
# through the recording setting and made small for a web page with gifsicle (128 colours,
# lossy codes: a tenth of the size); the still pictures of the site's index, through the
# screenshot setting at the programs' key waits; and the picture of a viewer in the browser.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tools/setup.sh --docs
cmake --build "$build" --target crudo pantalla recuadro demo game >/dev/null
export PINCEL_DISPLAY=none
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shrink() { gifsicle --colors 128 -O3 --lossy=60 "$1" -o "$2"; }
# A key for the prompt, and one once the picture has shown a moment: the fade-in, the
# picture, the fade-out.
for viewer in crudo pantalla recuadro; do
    (sleep 0.3; printf x; sleep 1.6; printf x) |
        (cd examples && PINCEL_RECORD="$work/$viewer.gif" PINCEL_SCREENSHOT="$PWD/../docs/$viewer.png" \
            "../$build/$viewer/$viewer" >/dev/null)
    shrink "$work/$viewer.gif" "docs/$viewer.gif"
done
PINCEL_RECORD="$work/demo.gif" PINCEL_SCREENSHOT="$PWD/docs/demo.png" "$build/examples/demo" \
    </dev/null >/dev/null
shrink "$work/demo.gif" docs/demo.gif
# The game played by its script, on the virtual clock: the same course every time.
PINCEL_CLOCK=virtual PINCEL_INPUT=examples/game_play.txt PINCEL_RECORD="$work/game.gif" \
    "$build/examples/game" >/dev/null
shrink "$work/game.gif" docs/game.gif
# Its still picture for the site: the 700th frame of the recording, three stars caught.
convert -limit memory 2GiB -limit map 4GiB "$work/game.gif[0-700]" -coalesce -delete 0-699 \
    docs/game.png
# The picture of a viewer in the browser.
tools/web.sh >/dev/null
node docs/make_web_screenshot.mjs build-web/site
