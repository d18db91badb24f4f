#!/usr/bin/python3
"""Reads a route file of zwr-route with a real reader and prints what the
tests compare: for GPX (gpxpy) and GeoJSON (the json module) the number of
row points and line points and the first and last row and line points.

usage: route_files.py gpx|geojson FILE
output: a line "rows R line L first LAT LON last LAT LON linefirst LAT LON linelast LAT LON",
a line "unnamed N" (the row points without a name), and the names of the
first and last row points on a line each, "firstname NAME" and "lastname NAME".
"""
import json
import sys


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if kind == "gpx":
        import gpxpy

        gpx = gpxpy.parse(text)
        assert gpx.version == "1.1", gpx.version
        assert len(gpx.routes) == 1 and len(gpx.tracks) == 1
        rows = [(p.latitude, p.longitude) for p in gpx.routes[0].points]
        names = [p.name or "" for p in gpx.routes[0].points]
        segments = gpx.tracks[0].segments
        assert len(segments) == 1
        line = [(p.latitude, p.longitude) for p in segments[0].points]
    else:
        data = json.loads(text)
        assert data["type"] == "FeatureCollection"
        features = data["features"]
        lines = [f for f in features if f["geometry"]["type"] == "LineString"]
        points = [f for f in features if f["geometry"]["type"] == "Point"]
        assert len(lines) == 1 and len(lines) + len(points) == len(features)
        for f in points:
            assert set(f["properties"]) == {"location", "road", "minutes", "km"}, f["properties"]
        # GeoJSON positions are longitude first.
        rows = [(f["geometry"]["coordinates"][1], f["geometry"]["coordinates"][0]) for f in points]
        names = [f["properties"]["location"].strip() for f in points]
        line = [(c[1], c[0]) for c in lines[0]["geometry"]["coordinates"]]
    print("rows %d line %d first %.7f %.7f last %.7f %.7f linefirst %.7f %.7f linelast %.7f %.7f"
          % (len(rows), len(line), rows[0][0], rows[0][1], rows[-1][0], rows[-1][1],
             line[0][0], line[0][1], line[-1][0], line[-1][1]))
    print("unnamed %d" % sum(1 for n in names if not n))
    print("firstname %s" % names[0])
    print("lastname %s" % names[-1])


main()
