#!/bin/sh
# Installs the Debian packages the planner, its tools and its tests need.
# Only missing packages are installed, so a second run is quick.
set -e
PKGS="build-essential cmake pkg-config clang libclang-rt-14-dev \
libgtest-dev libgmock-dev libbenchmark-dev \
libsdl2-dev libpng-dev zlib1g-dev \
console-setup-linux \
libboost-graph-dev \
libosmium2-dev libprotozero-dev libbz2-dev libexpat1-dev \
xvfb xauth xdotool x11-apps \
time hyperfine routino \
libcups2-dev cups cups-client poppler-utils \
emscripten node-acorn chromium python3-websocket \
python3-gpxpy \
lintian desktop-file-utils man-db dpkg-dev fakeroot file \
osmium-tool \
python-osmnx-doc"
missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
