#!/bin/sh
# The planner as a web page, built with Emscripten into build-web/ (the page is
# build-web/index.html, with zwr.js, zwr.wasm, the bundled data zwr.data, the
# service worker sw.js and gzip copies of them all).
#   scripts/web.sh --build   builds the page
#   scripts/web.sh           builds it and serves it on 127.0.0.1 (port in
#                            ZWR_WEB_PORT, default 8437), printing the address;
#                            the server sends the gzip copies (web/serve.py)
# Where Emscripten is missing, the script says so and, unless ZWR_WEB_NO_INSTALL
# is 1, runs scripts/install-deps.sh (which installs it) before going on.
# ZWR_WEB_BUILD names another build directory, ZWR_FONTGEN and ZWR_ICON the
# native font generator and icon drawer to use (the tests build their own
# page with their build's).
# Exit status 77 when Emscripten is missing.
set -e
cd "$(dirname "$0")/.."
OUT=${ZWR_WEB_BUILD:-build-web}
NATIVE=${ZWR_NATIVE_BUILD:-build}
if ! command -v emcmake >/dev/null; then
    if [ "$ZWR_WEB_NO_INSTALL" = 1 ]; then
        echo "Emscripten (emcmake) is missing: scripts/install-deps.sh installs it" >&2
        exit 77
    fi
    echo "Emscripten (emcmake) is missing: installing the project's dependencies with scripts/install-deps.sh" >&2
    ./scripts/install-deps.sh
fi
if ! command -v emcmake >/dev/null; then
    echo "Emscripten (emcmake) is missing: scripts/install-deps.sh installs it" >&2
    exit 77
fi
# Emscripten's optimizer runs on node and needs Debian's acorn module.
NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export NODE_PATH
# The fonts and icons are made by the native build's tools.
FONTGEN=$ZWR_FONTGEN
ICON=$ZWR_ICON
if [ -z "$FONTGEN" ] || [ -z "$ICON" ]; then
    if [ ! -f "$NATIVE/CMakeCache.txt" ]; then
        cmake -S . -B "$NATIVE" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$NATIVE" --target zwr-fontgen zwr-icon >/dev/null
    FONTGEN=${FONTGEN:-$(cd "$NATIVE/src/platform" && pwd)/zwr-fontgen}
    ICON=${ICON:-$(cd "$NATIVE/tools/zwr-icon" && pwd)/zwr-icon}
fi
emcmake cmake -S web -B "$OUT" -DCMAKE_BUILD_TYPE=Release -DZWR_FONTGEN="$FONTGEN" -DZWR_ICON="$ICON" >/dev/null
cmake --build "$OUT" -j "${ZWR_WEB_JOBS:-4}"
if [ "$1" = "--build" ]; then
    exit 0
fi
exec python3 web/serve.py "$OUT" "${ZWR_WEB_PORT:-8437}"
