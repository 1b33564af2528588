#!/usr/bin/env bash
# Installs the Debian packages that building and testing Pincel needs: as root it installs
# what is missing, otherwise it names the packages and stops.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libsdl2-dev libx11-dev libpng-dev libgif-dev libimagequant-dev zlib1g-dev console-data
    libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format clang-tidy libclang-rt-14-dev
    xvfb xdotool x11-utils tmux twm openbox
    emscripten chromium
)
# Node.js and npm for the page tests; a machine may have its own Node.js already.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
if [[ "${1:-}" == "--bench" ]]; then
    # The peers, and the writers of the fresh PCX benchmark's pictures.
    packages+=(liballegro4-dev libavcodec-dev libsdl2-image-dev imagemagick python3-pil
               python3-numpy libxtst-dev)
fi
# docs/make_screenshots.sh makes the README's recordings small with gifsicle.
if [[ "${1:-}" == "--docs" ]]; then
    packages+=(gifsicle)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$p")
    fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
    if [[ $(id -u) -eq 0 ]]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "Pincel needs these Debian packages; install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

# The page tests' JavaScript packages, as package-lock.json names them (no browser download:
# puppeteer-core drives Debian's Chromium).
cd "$(dirname "$0")/.."
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund --loglevel=error
fi
