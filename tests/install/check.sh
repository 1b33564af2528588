#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a user's program against it, once with
# find_package and once with pkg-config, then runs both headless.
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
