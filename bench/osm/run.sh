#!/bin/sh
# The OpenStreetMap import at scale: tiles the Monaco extract into a file of
# at least MIN_NODES nodes (default 5 000 000) in a temporary directory, then
# reports zwr-build --osm's wall time, peak memory and throughput on it, and
# the time libosmium alone takes to read the same file with the same read
# options (zwr-osm-read). Goals: zwr-build at most 3 times that read, and at
# most 1 GB peak memory.
#
#   cmake --build build --target zwr-build zwr-osm-tile zwr-osm-read
#   bench/osm/run.sh [--minor-roads]
#
# BUILD (default build), OSM (default ../shared/osm/monaco.osm.pbf beside the
# project), MIN_NODES, MAX_NODE_ID (node ids are spread up to it, as in a real
# extract; default the input's largest; about 13 000 000 000 for a current
# country extract), RUNS (timed runs of each, default 5) and TILED (a file
# zwr-osm-tile made before, read instead of tiling again, so that several
# builds can be compared on the same input; NODES may give its node count)
# change the set-up. Times are the
# median of the runs (the minimum beside it); the load average is printed too,
# since other work on the machine slows the runs. Needs hyperfine and GNU time
# (scripts/install-deps.sh installs both).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
osm=${OSM:-$root/../shared/osm/monaco.osm.pbf}
min_nodes=${MIN_NODES:-5000000}
runs=${RUNS:-5}
minor=""
[ "$1" = "--minor-roads" ] && minor="--minor-roads"
for tool in zwr-build zwr-osm-tile zwr-osm-read; do
    [ -x "$build/bin/$tool" ] || { echo "run.sh: $build/bin/$tool is missing (build it first)" >&2; exit 1; }
done
[ -n "${TILED:-}" ] || [ -f "$osm" ] || { echo "run.sh: $osm is absent" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "run.sh: hyperfine is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is missing (scripts/install-deps.sh)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
if [ -n "${TILED:-}" ]; then
    file=$TILED
    [ -f "$file" ] || { echo "run.sh: $file is absent" >&2; exit 1; }
    # Every node of the file, counted by the read tool unless NODES gives it.
    nodes=${NODES:-$("$build/bin/zwr-osm-read" "$file" --count-nodes)}
    echo "input: $file: $nodes nodes"
else
    file=$tmp/tiled.osm.pbf
    tiled=$("$build/bin/zwr-osm-tile" "$osm" "$file" "$min_nodes" ${MAX_NODE_ID:-})
    echo "input: $tiled"
    nodes=$(echo "$tiled" | sed -n 's/.*: \([0-9]*\) nodes$/\1/p')
fi
bytes=$(stat -c %s "$file")

# Peak memory and the build's own report from one run.
/usr/bin/time -v -o "$tmp/time.txt" "$build/bin/zwr-build" --osm "$file" $minor --out "$tmp/set" -v >"$tmp/build.txt" 2>&1 || {
    cat "$tmp/build.txt" "$tmp/time.txt" >&2
    exit 1
}
peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time.txt")
# The road nodes read (the nodes of the ways of the imported kinds), from the
# build's report. The peak per road node includes the part that does not grow
# with the input; two sizes give how much each road node adds.
road_nodes=$(sed -n 's/.* ways with \([0-9]*\) nodes and .*/\1/p' "$tmp/build.txt" | head -n 1)
tail -n 8 "$tmp/build.txt" | sed 's/^/  /'

hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$tmp/times.csv" \
    -n zwr-build "$build/bin/zwr-build --osm $file $minor --out $tmp/set" \
    -n libosmium-read "$build/bin/zwr-osm-read $file $minor" >"$tmp/hyperfine.txt" 2>&1
load=$(cut -d' ' -f1-3 /proc/loadavg)
# hyperfine's columns: command, mean, stddev, median, user, system, min, max.
build_s=$(awk -F, '$1 == "zwr-build" { print $4 }' "$tmp/times.csv")
build_min=$(awk -F, '$1 == "zwr-build" { print $7 }' "$tmp/times.csv")
read_s=$(awk -F, '$1 == "libosmium-read" { print $4 }' "$tmp/times.csv")
read_min=$(awk -F, '$1 == "libosmium-read" { print $7 }' "$tmp/times.csv")

awk -v nodes="$nodes" -v roadnodes="${road_nodes:-0}" -v bytes="$bytes" -v peak="$peak_kb" -v b="$build_s" -v r="$read_s" -v bmin="$build_min" \
    -v rmin="$read_min" -v minor="$minor" -v load="$load" -v runs="$runs" 'BEGIN {
    ratio = b / r
    printf "file: %.1f MB, %d nodes%s\n", bytes / 1e6, nodes, (minor != "" ? " (with minor roads)" : "")
    printf "load average after the runs: %s (%d runs each)\n", load, runs
    printf "zwr-build: %.2f s median wall (min %.2f s), peak %.0f MB, %.2f M nodes/s, %.1f MB/s\n", b, bmin, peak / 1024, nodes / b / 1e6, bytes / b / 1e6
    printf "libosmium read alone: %.2f s median wall (min %.2f s)\n", r, rmin
    printf "ratio zwr-build / read: %.2f (goal <= 3): %s\n", ratio, (ratio <= 3 ? "met" : "MISSED")
    printf "peak memory: %.0f MB (goal <= 1024 MB): %s\n", peak / 1024, (peak <= 1024 * 1024 ? "met" : "MISSED")
    if (roadnodes > 0)
        printf "road nodes read: %d; peak per road node: %.0f bytes (the fixed part included)\n", roadnodes, peak * 1024 / roadnodes
    printf "at this rate a 1.3 GB extract (the Netherlands) takes about %.0f s to build\n", 1.3e9 / (bytes / b)
}'
