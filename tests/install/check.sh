#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a user's program against it, once with
# find_package and once with pkg-config, then runs both headless; runs the installed viewers
# in the installed sample folder; and builds a C program with this checkout as a subfolder.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null

cmake -S "$source/tests/install/outside" -B "$work/cmake" -G Ninja \
    -DCMAKE_PREFIX_PATH="$work/prefix" -DFIRST_SOURCE="$source/examples/first.c" >/dev/null
cmake --build "$work/cmake" >/dev/null
PINCEL_DISPLAY=none "$work/cmake/outside" </dev/null

pc_dir=$(dirname "$(find "$work/prefix" -name pincel.pc)")
# shellcheck disable=SC2046
cc -std=c11 -o "$work/outside-pc" "$source/examples/first.c" \
    $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs pincel)
PINCEL_DISPLAY=none "$work/outside-pc" </dev/null
echo "installed tree works with find_package and pkg-config"

# Each viewer finds its picture in the share folder; the demo runs from anywhere.
for program in crudo pantalla recuadro demo pincel-convert; do
    test -x "$work/prefix/bin/$program" || { echo "$program is not installed" >&2; exit 1; }
done
for viewer in crudo pantalla recuadro; do
    (cd "$work/prefix/share/pincel" &&
        PINCEL_DISPLAY=none "$work/prefix/bin/$viewer" </dev/null >/dev/null) ||
        { echo "$viewer failed in share/pincel" >&2; exit 1; }
done
(cd "$work" && PINCEL_DISPLAY=none "$work/prefix/bin/demo" </dev/null >/dev/null)
echo "installed viewers show the installed samples"

# A C-only project: it links without naming the C++ runtime, and builds no tests of ours.
cmake -S "$source/tests/install/subfolder" -B "$work/subfolder" -G Ninja \
    -DPINCEL_SOURCE="$source" -DFIRST_SOURCE="$source/examples/first.c" >/dev/null
cmake --build "$work/subfolder" >/dev/null
PINCEL_DISPLAY=none "$work/subfolder/app" </dev/null
if [ -e "$work/subfolder/pincel/tests" ] || [ -e "$work/subfolder/pincel/bench" ]; then
    echo "a subfolder build made Pincel's tests or benchmarks" >&2
    exit 1
fi
echo "a C project builds Pincel as a subfolder"
