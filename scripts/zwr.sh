#!/bin/sh
# Installs what is missing, builds, and starts the planner in a window on a
# writable copy of the bundled Netherlands data (the planner writes its route
# leg files and rewrites "params.ra" in its current directory; the files of
# the repository are never touched). Arguments are passed to the planner.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zwr
RUN=build/run-nl
mkdir -p "$RUN"
# Files of a newer bundled data set replace the copies; the settings the
# planner wrote back stay while they are newer than the bundled ones.
cp -u data/nl/*.ra "$RUN"/
cd "$RUN"
exec ../bin/zwr "$@"
