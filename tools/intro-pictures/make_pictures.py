#!/usr/bin/python3
"""Draws the two vector pictures of the intro page and writes them as C++ data.

Picture 0 is the firm's logo: "ZWR" in large slanted letters, red letter faces
on dark grey shadow faces (the shadow is the letters moved down-right, minus
the letters themselves), with a light grey glint on the Z. Picture 1 is the
anniversary emblem: a large "25" above "JAAR", between two bars.

Each polygon is given an exact number of points: outlines are simplified when
they have too many corners and their longest edges are split when they have
too few. A letter with a hole (A, R) is one ring: the outline, a zero-width
cut to the hole, the hole the other way round, and the cut back, so that both
fill rules leave the hole empty.

Usage: tools/intro-pictures/make_pictures.py > src/map/intro_pictures.cpp
Needs Debian's python3-shapely (installed when missing).
"""
import subprocess
import sys

try:
    import shapely  # noqa: F401
except ImportError:
    subprocess.run(["apt-get", "install", "-y", "-qq", "python3-shapely"], check=True,
                   stdout=sys.stderr)
from shapely import affinity
from shapely.geometry import LineString, MultiPolygon, Polygon, box
from shapely.ops import split, unary_union


def ring_points(coords):
    pts = [(float(x), float(y)) for x, y in coords]
    if pts[0] == pts[-1]:
        pts.pop()
    return pts


def orient(pts, ccw):
    area = sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts)))
    if (area > 0) != ccw:
        pts = pts[::-1]
    return pts


def corner_count(poly):
    n = len(ring_points(poly.exterior.coords))
    for hole in poly.interiors:
        n += len(ring_points(hole.coords)) + 2
    return n


def to_ring(poly):
    """One ring for a polygon, holes joined by zero-width cuts."""
    outer = orient(ring_points(poly.exterior.coords), True)
    for hole in poly.interiors:
        h = orient(ring_points(hole.coords), False)
        # cut from the outer corner nearest to some hole corner
        best = None
        for i, o in enumerate(outer):
            for j, p in enumerate(h):
                d = (o[0] - p[0]) ** 2 + (o[1] - p[1]) ** 2
                if best is None or d < best[0]:
                    best = (d, i, j)
        _, i, j = best
        outer = outer[i:] + outer[:i] + [outer[i]] + h[j:] + h[:j] + [h[j]]
    return outer


def on_segment(p, a, b):
    cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
    if abs(cross) > 1e-6 * max(1.0, abs(b[0] - a[0]) + abs(b[1] - a[1])):
        return False
    return (min(a[0], b[0]) - 1e-9 <= p[0] <= max(a[0], b[0]) + 1e-9 and
            min(a[1], b[1]) - 1e-9 <= p[1] <= max(a[1], b[1]) + 1e-9)


def insert_on_edges(pts, extra):
    """Adds the points of `extra` that lie on an edge of the ring, in order along it."""
    for q in extra:
        if q in pts:
            continue
        for i in range(len(pts)):
            a, b = pts[i], pts[(i + 1) % len(pts)]
            if on_segment(q, a, b):
                pts.insert(i + 1, q)
                break
    return pts


def exact_ring(poly, count, prefer=None, share=0.0, extra=()):
    """The polygon as a ring of exactly `count` points. The points of `extra`
    that lie on its outline become corners first; with `prefer`, that share of
    the further points goes to the edges it picks."""
    tol = 0.0
    p = poly
    while corner_count(p) > count:
        tol += 0.05
        p = poly.simplify(tol, preserve_topology=True)
        if not isinstance(p, Polygon):
            raise SystemExit("simplification broke a polygon")
    pts = insert_on_edges(to_ring(p), extra)
    to_add = count - len(pts)
    preferred = round(to_add * share)
    while len(pts) < count:
        def length(i):
            a, b = pts[i], pts[(i + 1) % len(pts)]
            return (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2
        edges = range(len(pts))
        if prefer is not None and preferred > 0:
            picked = [i for i in edges if prefer(pts[i], pts[(i + 1) % len(pts)])]
            if picked:
                edges = picked
                preferred -= 1
        best = max(edges, key=length)
        a, b = pts[best], pts[(best + 1) % len(pts)]
        pts.insert(best + 1, ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2))
    assert len(pts) == count
    return pts


def pieces(geom):
    if isinstance(geom, Polygon):
        return [geom]
    return [g for g in geom.geoms if isinstance(g, Polygon)]


def split_largest(polys):
    """Cuts the largest piece in two at its middle, across its longer side."""
    polys.sort(key=lambda g: g.area)
    big = polys.pop()
    minx, miny, maxx, maxy = big.bounds
    if maxx - minx > maxy - miny:
        cx = (minx + maxx) / 2
        line = LineString([(cx, miny - 1), (cx, maxy + 1)])
    else:
        cy = (miny + maxy) / 2
        line = LineString([(minx - 1, cy), (maxx + 1, cy)])
    polys.extend(pieces(split(big, line)))
    return polys


def fit_pieces(polys, counts, score):
    """Exactly len(counts) pieces (the largest split when too few): the choice
    and order of the pieces with the best score(piece, count) in total."""
    import itertools
    polys = [p for p in polys if p.area > 1.0]
    while len(polys) < len(counts):
        polys = split_largest(polys)
    table = {(i, c): score(polys[i], c) for i in range(len(polys)) for c in set(counts)}
    best = None
    for choice in itertools.permutations(range(len(polys)), len(counts)):
        total = sum(table[(i, c)] for i, c in zip(choice, counts))
        if best is None or total > best[0]:
            best = (total, choice)
    return [polys[i] for i in best[1]]


# --- picture 0: the logo ---------------------------------------------------------
def reduce_ring(pts, count, shared):
    """Drops the corners that matter least until `count` remain; corners shared
    with a letter are kept longer, so the shadow keeps following the letter."""
    pts = list(pts)
    while len(pts) > count:
        def cost(i):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
            area = abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2
            return area + (5.0 if b in shared else 0.0)
        pts.pop(min(range(len(pts)), key=cost))
    while len(pts) < count:
        best = max(range(len(pts)), key=lambda i: (pts[i][0] - pts[(i + 1) % len(pts)][0]) ** 2 +
                   (pts[i][1] - pts[(i + 1) % len(pts)][1]) ** 2)
        a, b = pts[best], pts[(best + 1) % len(pts)]
        pts.insert(best + 1, ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2))
    return pts


def logo(share, offset=7, splits=(0, 0)):
    # Letters on a grid 100 high; x grows right, y up.
    z = Polygon([(0, 100), (74, 100), (74, 82), (24, 18), (190, 18), (190, 0), (0, 0), (0, 18),
                 (50, 82), (0, 82)])
    # the Z's bottom stroke runs on under the W
    w = Polygon([(80, 100), (100, 100), (110, 38), (122, 100), (144, 100), (156, 38), (166, 100),
                 (186, 100), (168, 10), (150, 10), (133, 66), (116, 10), (98, 10)])
    r_outer = Polygon([(200, 0), (200, 100), (254, 100), (268, 97), (278, 90), (283, 80), (283, 68),
                       (278, 58), (268, 51), (258, 48), (284, 0), (262, 0), (238, 46), (220, 46),
                       (220, 0)])
    r_hole = Polygon([(220, 63), (220, 83), (252, 83), (261, 80), (264, 74), (261, 67), (252, 63)])
    zw = affinity.skew(unary_union([z, w]), xs=15.6, origin=(0, 0))
    rr = affinity.skew(r_outer.difference(r_hole), xs=15.6, origin=(0, 0))
    # the letter faces with their final corners; the shadows are cut from these,
    # so the corners where a shadow meets a letter are the letter's own
    dx, dy = offset, -offset

    def facing_shadow(a, b):
        # outward normal of a counter-clockwise edge points along the shadow
        return (b[1] - a[1]) * dx - (b[0] - a[0]) * dy > 0

    # where the shadows' outlines meet the letters' outlines: these become
    # corners of the letters, so the shadows share them
    plain = unary_union([zw, rr])
    meets = []
    for face in (zw, rr):
        for piece in pieces(affinity.translate(face, dx, dy).difference(plain)):
            meets.extend(to_ring(piece))
    zw_ring = exact_ring(zw, 152, facing_shadow, share, meets)
    r_ring = exact_ring(rr, 101, facing_shadow, share, meets)
    zw_face = Polygon(zw_ring).buffer(0)
    r_face = Polygon(r_ring).buffer(0)
    letters = unary_union([zw_face, r_face])
    shared = set(zw_ring) | set(r_ring)
    shadow_zw = affinity.translate(zw_face, dx, dy).difference(letters)
    shadow_r = affinity.translate(r_face, dx, dy).difference(letters)
    # the glint: three corners of the Z's top-left corner
    top_left = max(zw_ring, key=lambda p: p[1] * 10 - p[0])
    i = zw_ring.index(top_left)
    glint = [zw_ring[i - 2], top_left, zw_ring[(i + 2) % len(zw_ring)]]

    def kept_shared(poly, count):
        ring = reduce_ring(to_ring(poly), count, shared)
        return sum(1 for p in ring if p in shared)

    def shadow_rings(geom, counts, split_count):
        polys = pieces(geom)
        for _ in range(split_count):
            polys = split_largest(polys)
        polys = fit_pieces(polys, counts, kept_shared)
        return [reduce_ring(to_ring(p), c, shared) for p, c in zip(polys, counts)]

    s1 = shadow_rings(shadow_zw, [6, 28, 40, 68, 65], splits[0])
    s2 = shadow_rings(shadow_r, [34, 36, 32], splits[1])
    rings = [zw_ring, s1[0], glint, s1[1], s1[2], s1[3], s1[4], r_ring, s2[0], s2[1], s2[2]]
    colours = [4, 8, 7, 8, 8, 8, 8, 4, 8, 8, 8]
    return rings, colours, colours, (2547, 24231, 2356, 10895), True


# --- picture 1: the emblem --------------------------------------------------------
def stroke(points, width):
    return LineString(points).buffer(width / 2, cap_style=2, join_style=1, resolution=6)


def emblem():
    # JAAR on the bottom line, letters 30 high, each 24 wide
    j = unary_union([stroke([(20, 30), (20, 8), (16, 2), (10, 0), (4, 2), (1, 7)], 7)])
    a_outer = [(0, 0), (7, 0), (9.5, 8), (16.5, 8), (19, 0), (26, 0), (16, 30), (10, 30)]
    a_hole = [(11, 14), (15, 14), (13, 21)]
    a = Polygon(a_outer, [a_hole])
    a1 = affinity.translate(a, 30, 0)
    a2 = affinity.translate(a, 60, 0)
    r_outer = Polygon([(90, 0), (90, 30), (104, 30), (110, 28), (113, 24), (113, 18), (110, 14),
                       (105, 12), (114, 0), (106, 0), (98, 11), (97, 11), (97, 0)])
    r_hole = Polygon([(97, 17), (97, 24), (103, 24), (106, 22), (106, 19), (103, 17)])
    r = r_outer.difference(r_hole)
    # the number 25 above, 80 high
    two = stroke([(6, 98), (12, 108), (24, 113), (38, 110), (46, 100), (44, 88), (34, 78), (4, 52),
                  (50, 52)], 12)
    five = stroke([(110, 112), (68, 112), (64, 86), (78, 92), (96, 92), (108, 84), (112, 70),
                   (106, 57), (92, 50), (74, 52), (62, 60)], 12)
    bar_low = box(-4, -14, 118, -8)
    bar_mid = box(-4, 38, 118, 42)
    polys = [j, a1, a2, r, bar_low, two, five, bar_mid]
    counts = [35, 13, 13, 49, 4, 83, 88, 4]
    rings = [exact_ring(p if isinstance(p, Polygon) else unary_union(p), c) for p, c in zip(polys, counts)]
    return rings, [8] * 8, [0] * 8, (2547, 24231, 2356, 10895), False, (277, 11109, 256, 18462)


def fit(rings, xmin, xmax, ymin, ymax):
    xs = [p[0] for r in rings for p in r]
    ys = [p[1] for r in rings for p in r]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    out = []
    for r in rings:
        out.append([(round(xmin + (x - x0) * (xmax - xmin) / (x1 - x0)),
                     round(ymin + (y - y0) * (ymax - ymin) / (y1 - y0))) for x, y in r])
    return out


def number_points(rings, unique):
    """Point numbers for every ring entry, with exactly `unique` points: equal
    coordinates share a number (in ring order) until that many remain. A ring's
    last entry never shares a number with an earlier entry of the same ring,
    since the outline index ends a polygon at the first repeat of its last number."""
    rotated = []
    for r in rings:
        k = 0
        while r.count(r[-1 - k]) > 1:
            k += 1
        rotated.append(r[len(r) - k:] + r[:len(r) - k] if k else list(r))
    total = sum(len(r) for r in rotated)
    shares = total - unique
    points, numbers, seen = [], [], {}
    for r in rotated:
        own = []
        for i, c in enumerate(r):
            last = i == len(r) - 1
            if shares > 0 and c in seen and not (last and seen[c] in own):
                n = seen[c]
                shares -= 1
            else:
                n = len(points)
                points.append(c)
                seen.setdefault(c, n)
            own.append(n)
        numbers.append(own)
    if len(points) != unique:
        raise SystemExit(f"{len(points)} points where {unique} are wanted")
    return points, numbers


def emit(name, rings, many, few, unique):
    points, numbers = number_points(rings, unique)
    lines = []
    lines.append(f"// {name}: {len(rings)} polygons of {', '.join(str(len(r)) for r in rings)} points,"
                 f" {len(points)} points in all.")
    lines.append(f"const int32_t {name}Points[{len(points) * 2}] = {{")
    for i in range(0, len(points), 6):
        lines.append("    " + " ".join(f"{x}, {y}," for x, y in points[i:i + 6]))
    lines.append("};")
    lines.append("// Each polygon: the number of its last point, then its point numbers in drawing order.")
    flat = []
    lines.append(f"const int16_t {name}OutlineIndex[] = {{")
    for k, own in enumerate(numbers):
        entry = [own[-1]] + own
        flat.extend(entry)
        lines.append(f"    // polygon {k}")
        for i in range(0, len(entry), 16):
            lines.append("    " + " ".join(f"{n}," for n in entry[i:i + 16]))
    lines.append("};")
    lines.append(f"const uint8_t {name}ColoursMany[{len(rings)}] = {{{', '.join(map(str, many))}}};")
    lines.append(f"const uint8_t {name}ColoursFew[{len(rings)}] = {{{', '.join(map(str, few))}}};")
    return "\n".join(lines)


def main():
    rings0, many0, few0, win0, out0 = logo(1.0, 7)
    rings0 = fit(rings0, win0[0], win0[1], win0[2], win0[3])
    rings1, many1, few1, win1, out1, extent1 = emblem()
    rings1 = fit(rings1, *extent1)
    print("// Point data of the intro page's two pictures.")
    print("// Generated by tools/intro-pictures/make_pictures.py; edit the script, not this file.")
    print("// clang-format off")
    print('#include "map/intro.h"')
    print()
    print("namespace zwr {")
    print()
    print("namespace {")
    print(emit("logo", rings0, many0, few0, 394))
    print()
    print(emit("emblem", rings1, many1, few1, 283))
    print("}  // namespace")
    print()
    print("const IntroPicture introPictures[2] = {")
    print(f"    {{{len(rings0)}, 1, logoColoursMany, logoColoursFew, logoPoints, logoOutlineIndex,"
          f" {win0[0]}, {win0[1]}, {win0[2]}, {win0[3]}}},")
    print(f"    {{{len(rings1)}, 0, emblemColoursMany, emblemColoursFew, emblemPoints, emblemOutlineIndex,"
          f" {win1[0]}, {win1[1]}, {win1[2]}, {win1[3]}}},")
    print("};")
    print()
    print("}  // namespace zwr")


main()
