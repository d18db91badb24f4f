#!/bin/sh
# The OpenStreetMap import at scale: tiles the Monaco extract into files of
# about 5, 20, 40 and 80 million nodes in a temporary directory, then
# reports for each, with and without minor roads, zwr-build --osm's wall time
# and peak memory beside the time libosmium alone takes to read the same file
# with the same read options (zwr-osm-read), and what the two largest sizes
# add per million input nodes, extrapolated to a country extract of 220
# million nodes (about 1.3 GB, the Netherlands). Goals: zwr-build at most
# 2.5 times that read at every size and at most 3 times at 220 M nodes; peak
# memory at 220 M nodes at most 1 GB with main roads, 1.5 GB with minor roads.
#
#   cmake --build build --target zwr-build zwr-osm-tile zwr-osm-read
#   bench/osm/run.sh [--minor-roads | --main-roads]
#
# BUILD (default build), OSM (default ../shared/osm/monaco.osm.pbf beside the
# project), SIZES (the least node counts of the tiles, default
# "5000000 20000000 40000000 80000000"), MAX_NODE_ID (node ids are spread up
# to it, as in a real extract; default the input's largest; about
# 13 000 000 000 for a current country extract), RUNS (timed runs of each,
# default 3), TILES (a directory to keep the tiled files in and take them
# from when there, so that several builds can be compared on the same
# inputs) change the set-up. Times are the median of the runs (the minimum
# beside it), the build's and the read's runs taken in turn; the load average
# is printed too, since other work on the machine slows the runs. Needs GNU
# time (scripts/install-deps.sh installs it). The largest size takes a few
# minutes and about 1 GB of disk for its file.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
osm=${OSM:-$root/../shared/osm/monaco.osm.pbf}
sizes=${SIZES:-5000000 20000000 40000000 80000000}
runs=${RUNS:-3}
kinds="main minor"
[ "$1" = "--minor-roads" ] && kinds="minor"
[ "$1" = "--main-roads" ] && kinds="main"
for tool in zwr-build zwr-osm-tile zwr-osm-read; do
    [ -x "$build/bin/$tool" ] || { echo "run.sh: $build/bin/$tool is missing (build it first)" >&2; exit 1; }
done
[ -f "$osm" ] || { echo "run.sh: $osm is absent" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is missing (scripts/install-deps.sh)" >&2; exit 1; }

# The wall time of a command in seconds; its output is dropped, and a
# failure stops the script with it.
seconds() {
    start=$(date +%s.%N)
    "$@" >"$tmp/run.txt" 2>&1 || { cat "$tmp/run.txt" >&2; echo "run.sh: $* failed" >&2; exit 1; }
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }'
}

# The median of the numbers in a file, one a line.
median() {
    sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
tiles=${TILES:-$tmp}
mkdir -p "$tiles"
results=$tmp/results.txt  # kind, nodes, build s, read s, peak KB, build min, read min
: >"$results"

for size in $sizes; do
    file=$tiles/tiled-$size${MAX_NODE_ID:+-$MAX_NODE_ID}.osm.pbf
    if [ ! -f "$file" ]; then
        tiled=$("$build/bin/zwr-osm-tile" "$osm" "$tiles/part.osm.pbf" "$size" ${MAX_NODE_ID:-})
        mv "$tiles/part.osm.pbf" "$file"
        echo "input: $tiled"
    fi
    nodes=$("$build/bin/zwr-osm-read" "$file" --count-nodes)
    bytes=$(stat -c %s "$file")
    for kind in $kinds; do
        minor=""
        [ "$kind" = "minor" ] && minor="--minor-roads"
        # Peak memory and the build's own report from one run.
        /usr/bin/time -v -o "$tmp/time.txt" "$build/bin/zwr-build" --osm "$file" $minor --out "$tmp/set" -v \
            >"$tmp/build.txt" 2>&1 || {
            cat "$tmp/build.txt" "$tmp/time.txt" >&2
            exit 1
        }
        peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time.txt")
        # The build and the read alternately, RUNS times after one of each
        # unmeasured, so that a machine that slows down or speeds up over
        # the minutes slows both alike (every run starts from a file whose
        # pages the run before gave back: libosmium drops them as it reads).
        : >"$tmp/build.times"
        : >"$tmp/read.times"
        seconds "$build/bin/zwr-build" --osm "$file" $minor --out "$tmp/set" >/dev/null
        seconds "$build/bin/zwr-osm-read" "$file" $minor >/dev/null
        run=0
        while [ "$run" -lt "$runs" ]; do
            seconds "$build/bin/zwr-build" --osm "$file" $minor --out "$tmp/set" >>"$tmp/build.times"
            seconds "$build/bin/zwr-osm-read" "$file" $minor >>"$tmp/read.times"
            run=$((run + 1))
        done
        build_s=$(median "$tmp/build.times")
        build_min=$(sort -g "$tmp/build.times" | head -n 1)
        read_s=$(median "$tmp/read.times")
        read_min=$(sort -g "$tmp/read.times" | head -n 1)
        echo "$kind $nodes $build_s $read_s $peak_kb $build_min $read_min $bytes" >>"$results"
        awk -v kind="$kind" -v nodes="$nodes" -v b="$build_s" -v r="$read_s" -v bmin="$build_min" \
            -v rmin="$read_min" -v peak="$peak_kb" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
            printf "%-5s roads, %5.1f M nodes: zwr-build %6.2f s (min %6.2f), read %6.2f s (min %6.2f), build/read %.2f (goal <= 2.5: %s), peak %4.0f MB; load %s\n",
                kind, nodes / 1e6, b, bmin, r, rmin, b / r, (b / r <= 2.5 ? "met" : "MISSED"), peak / 1024, load
        }'
        tail -n 3 "$tmp/build.txt" | cut -c1-200 | sed 's/^/      /'
    done
done

# What the two largest sizes add per million input nodes, and a country
# extract of 220 M nodes extrapolated from the largest by that increment.
for kind in $kinds; do
    grep "^$kind " "$results" | sort -k2,2n | tail -n 2 | awk -v kind="$kind" '
        NR == 1 { n1 = $2; b1 = $3; r1 = $4; p1 = $5 }
        NR == 2 { n2 = $2; b2 = $3; r2 = $4; p2 = $5 }
        END {
            if (n2 <= n1) { printf "%s roads: two sizes are needed for the increment\n", kind; exit }
            m = (n2 - n1) / 1e6
            db = (b2 - b1) / m; dr = (r2 - r1) / m; dp = (p2 - p1) / 1024 / m
            target = 220e6
            bx = b2 + db * (target - n2) / 1e6; rx = r2 + dr * (target - n2) / 1e6
            px = p2 / 1024 + dp * (target - n2) / 1e6
            goal = (kind == "minor" ? 1536 : 1024)
            printf "%s roads, %.1f M -> %.1f M nodes, per million nodes: build %+.3f s, read %+.3f s, peak %+.2f MB\n",
                kind, n1 / 1e6, n2 / 1e6, db, dr, dp
            if (db <= 0 || dr <= 0)
                printf "%s roads at 220 M nodes: no time extrapolated (a time fell between the sizes: the machine was too busy to tell)\n", kind
            else
                printf "%s roads at 220 M nodes (extrapolated): build %.0f s, read %.0f s, build/read %.2f (goal <= 3: %s)\n",
                    kind, bx, rx, bx / rx, (bx / rx <= 3 ? "met" : "MISSED")
            printf "%s roads at 220 M nodes (extrapolated): peak %.0f MB (goal <= %d MB: %s)\n", kind, px, goal,
                (px <= goal ? "met" : "MISSED")
        }'
done
