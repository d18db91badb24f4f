#!/bin/sh
# zwr-route against Routino's router, side by side on the same OpenStreetMap
# extract: both import it (zwr-build --osm, Routino's planetsplitter), then
# hyperfine times one whole query process of each for the same pairs of
# places (Routino is given the places' coordinates as zwr-route found them;
# both write a text description to standard output), and ldd counts the
# shared libraries each loads. Each line gives zwr-route / routino-router: the
# median and the fastest wall time of a whole process, and the mean processor
# time (user + system), which a busy machine disturbs least.
#
#   bench/routino/compare.sh [BUILD_DIR] [EXTRACT]
#
# Needs routino and hyperfine (scripts/install-deps.sh). Default extract:
# ../shared/osm/monaco.osm.pbf beside the checkout.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
extract=${2:-$root/../shared/osm/monaco.osm.pbf}
route=$build/bin/zwr-route
[ -f "$extract" ] || { echo "no extract at $extract" >&2; exit 1; }
command -v routino-router >/dev/null || { echo "routino is not installed (scripts/install-deps.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/zwr-build" --osm "$extract" --out "$work/zwr" 2>/dev/null
planetsplitter --dir="$work" --prefix=r --tagging=/usr/share/routino/tagging.xml "$extract" >/dev/null 2>&1

# Pairs: the first place of the list with every second one after it, up to five.
names=$("$route" --data "$work/zwr" --list "" | sed 's/^[+*]//')
first=$(echo "$names" | head -n 1)
echo "$names" | awk 'NR > 1 && NR % 2 == 0' | head -n 5 | while IFS= read -r to; do
    coords=$("$route" --data "$work/zwr" --format json -- "$first" "$to" | python3 -c '
import json, sys
n = json.load(sys.stdin)["nodes"]
print(n[0]["lat"], n[0]["lon"], n[-1]["lat"], n[-1]["lon"])')
    set -- $coords
    hyperfine -N -w 20 -r 300 --export-json "$work/times.json" \
        -n zwr-route "$route --data $work/zwr --detail 0 -- \"$first\" \"$to\"" \
        -n routino-router "routino-router --dir=$work --prefix=r --profiles=/usr/share/routino/profiles.xml --translations=/usr/share/routino/translations.xml --transport=motorcar --quickest --lat1=$1 --lon1=$2 --lat2=$3 --lon2=$4 --output-text --output-stdout --quiet" \
        >/dev/null 2>&1
    python3 - "$work/times.json" "$first -> $to" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
z, o = r["zwr-route"], r["routino-router"]
cpu = lambda x: (x["user"] + x["system"]) * 1e3
print("%-36s wall median %5.2f / %5.2f ms (ratio %.2f), min %4.2f / %4.2f ms (ratio %.2f), cpu %4.2f / %4.2f ms (ratio %.2f)"
      % (sys.argv[2], z["median"] * 1e3, o["median"] * 1e3, z["median"] / o["median"], z["min"] * 1e3,
         o["min"] * 1e3, z["min"] / o["min"], cpu(z), cpu(o), cpu(z) / cpu(o)))
PY
done
echo "== shared libraries"
echo "zwr-route: $(ldd "$route" | grep -c '=>') ($(ldd "$route" | awk '/=>/ {print $1}' | tr '\n' ' '))"
echo "routino-router: $(ldd "$(command -v routino-router)" | grep -c '=>') ($(ldd "$(command -v routino-router)" | awk '/=>/ {print $1}' | tr '\n' ' '))"
