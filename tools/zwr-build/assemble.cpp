// The whole build: places, roads and border in geographic coordinates, then
// names with markers, projection, link lengths and the DataSet.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>

#include <stdlib.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "zwr-build/assembly.h"
#include "zwr-build/build.h"
#include "zwr-build/nearplace.h"
#include "zwr-build/parts.h"
#include "zwr-build/unionfind.h"

namespace zwr::build {

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// Short forms of the Dutch provinces (GeoNames admin1 codes), used to tell
// places of the same name apart: "Bergen (NH)", "Bergen (L)".
std::string provinceShort(const std::string& country, const std::string& admin1) {
    if (country != "NL")
        return admin1;
    static const std::map<std::string, std::string> nl = {
        {"01", "DR"}, {"02", "FR"}, {"03", "GLD"}, {"04", "GR"}, {"05", "L"},  {"06", "NB"},
        {"07", "NH"}, {"09", "U"},  {"10", "Z"},   {"11", "ZH"}, {"15", "OV"}, {"16", "FL"}};
    auto it = nl.find(admin1);
    return it == nl.end() ? admin1 : it->second;
}

// Plain name in CP437: the characters that cut names in the description
// ('~', '+', '*') and ':' become '-'; at most 40 characters.
std::string cleanName(const std::string& utf8) {
    std::string s = utf8ToCp437(utf8);
    for (char& c : s)
        if (c == '~' || c == '+' || c == '*' || c == ':' || c == '\n' || c == '\t' || c == '\0')
            c = '-';
    if (s.size() > 40)
        s.resize(40);
    return s;
}

// Weight of a place for telling same-named places apart: its kind first
// (an OSM city outweighs a town), then its population.
std::pair<int, long> placeWeight(const PlaceNode& p) {
    static const std::map<std::string, int> kinds = {{"city", 6},   {"town", 5},   {"village", 4},
                                                     {"suburb", 3}, {"hamlet", 2}, {"quarter", 1}};
    auto it = kinds.find(p.kind);
    return {it == kinds.end() ? 0 : it->second, p.population};
}

// Places of the same name without a province (from OpenStreetMap): the
// largest keeps the plain name when it clearly is the one meant (a higher
// kind, or three times the population); the others are told apart the way
// Dutch signs do, by the nearest larger place: "Hengelo (Zutphen)". A place
// with no larger place near takes its nearest place of another name.
// (`near`: every place of `out` by where it lies; `weights`: their weights.)
void nearestLargerSuffix(std::vector<PlaceNode>* out, std::vector<size_t> group, const NearPlaces& near,
                         const std::vector<std::pair<int, long>>& weights) {
    std::vector<PlaceNode>& all = *out;
    std::stable_sort(group.begin(), group.end(),
                     [&](size_t a, size_t b) { return weights[a] > weights[b]; });
    const auto w0 = weights[group[0]], w1 = weights[group[1]];
    const bool firstKeeps =
        w0.first > w1.first || (w0.first == w1.first && w0.second / 3 >= std::max(1L, w1.second));
    const std::string name = all[group[0]].plain;
    auto otherName = [&](size_t i) { return all[i].plain != name && !all[i].plain.empty(); };
    std::vector<std::string> suffixes(group.size());
    for (size_t k = firstKeeps ? 1 : 0; k < group.size(); ++k) {
        const GeoPoint at = all[group[k]].at;
        const std::pair<int, long> weight = weights[group[k]];
        size_t found = near.nearest(at, [&](size_t i) { return weights[i] > weight && otherName(i); });
        if (found == NearPlaces::none)
            found = near.nearest(at, otherName);
        suffixes[k] = found == NearPlaces::none ? std::string() : all[found].plain;
    }
    for (size_t k = 0; k < group.size(); ++k) {
        if (suffixes[k].empty())
            continue;
        PlaceNode& p = all[group[k]];
        p.extra.push_back(p.plain);
        p.plain += " (" + suffixes[k] + ")";
        if (p.plain.size() > 40)
            p.plain.resize(40);
    }
}

}  // namespace

std::vector<PlaceNode> namePlaces(const std::vector<Place>& places, const BuildOptions& o) {
    std::vector<PlaceNode> out;
    std::map<std::string, std::vector<size_t>> byName;
    for (const Place& p : places) {
        PlaceNode n;
        n.plain = cleanName(p.name);
        if (n.plain.empty())
            continue;
        n.marker = placeMarker(p, o.cityPopulation, o.townPopulation);
        n.at = p.at;
        n.admin1 = p.admin1;
        n.kind = p.featureCode;
        n.population = p.population;
        for (const std::string& x : p.extra) {
            const std::string c = cleanName(x);
            if (!c.empty() && c != n.plain)
                n.extra.push_back(c);
        }
        byName[n.plain].push_back(out.size());
        out.push_back(std::move(n));
    }
    // Places of the same name: add the province where that tells them apart.
    // A place three times as big as any other of its name keeps the plain name.
    // (Where nearby places tell them apart, those are found in an index of
    // every place, made once.)
    std::optional<NearPlaces> near;
    std::vector<std::pair<int, long>> weights;
    for (auto& entry : byName) {
        std::vector<size_t>& group = entry.second;
        if (group.size() < 2)
            continue;
        std::map<std::string, int> perProvince;
        for (size_t i : group)
            ++perProvince[out[i].admin1];
        if (perProvince.size() == 1 && perProvince.begin()->first.empty()) {
            if (!near) {
                std::vector<GeoPoint> at;
                for (const PlaceNode& p : out)
                    at.push_back(p.at), weights.push_back(placeWeight(p));
                near.emplace(std::move(at));
            }
            nearestLargerSuffix(&out, group, *near, weights);
            continue;
        }
        if (perProvince.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(),
                         [&](size_t a, size_t b) { return out[a].population > out[b].population; });
        // pop0 >= 3 * pop1, without the product (populations may be as large as a long holds).
        const bool firstKeeps = out[group[0]].population / 3 >= std::max(1L, out[group[1]].population);
        for (size_t k = firstKeeps ? 1 : 0; k < group.size(); ++k) {
            const size_t i = group[k];
            const std::string prov = provinceShort(o.country, out[i].admin1);
            if (prov.empty())
                continue;
            out[i].extra.push_back(out[i].plain);
            out[i].plain += " (" + prov + ")";
        }
    }
    for (PlaceNode& n : out) {
        // A marked name sorts under its marker: the plain name goes among the
        // extra names so that typing the name finds the place.
        if (!n.marker.empty())
            n.extra.push_back(n.plain);
        for (std::string& x : n.extra)
            if (x.size() > 49)
                x.resize(49);
        std::sort(n.extra.begin(), n.extra.end());
        n.extra.erase(std::unique(n.extra.begin(), n.extra.end()), n.extra.end());
    }
    return out;
}

namespace {

void addRoad(GeoNetwork* net, uint32_t a, uint32_t b, uint8_t roadClass, const std::string& name) {
    const double m = greatCircleMetres(net->nodes[a].at, net->nodes[b].at) * detourFactor(roadClass);
    net->roads.push_back(GeoRoad{a, b, roadClass, m, name, true, true});
}

// Whether the straight line between nodes u and v crosses water.
bool crossesWater(const Corridors& corridors, const GeoNetwork& net, uint32_t u, uint32_t v) {
    for (const auto& line : corridors.barriers)
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (segmentsCross(net.nodes[u].at, net.nodes[v].at, line[i], line[i + 1]))
                return true;
    return false;
}

// Local roads: every place off the corridors to its two nearest places on
// the same side of the water. Returns how many were added.
size_t addLocalRoads(const Corridors& corridors, size_t placeCount, const std::vector<bool>& onCorridor,
                     std::set<std::pair<uint32_t, uint32_t>>* pairsTaken, GeoNetwork* net) {
    std::set<std::pair<uint32_t, uint32_t>>& pairs = *pairsTaken;
    size_t localRoads = 0;
    for (uint32_t i = 0; i < placeCount; ++i) {
        if (onCorridor[i])
            continue;
        std::vector<std::pair<double, uint32_t>> near;
        for (uint32_t k = 0; k < placeCount; ++k)
            if (k != i)
                near.push_back({greatCircleMetres(net->nodes[i].at, net->nodes[k].at), k});
        std::sort(near.begin(), near.end());
        size_t taken = 0;
        for (size_t t = 0; t < near.size() && taken < 2; ++t) {
            const uint32_t k = near[t].second;
            if (crossesWater(corridors, *net, i, k))
                continue;
            ++taken;
            if (!pairs.insert({std::min(i, k), std::max(i, k)}).second)
                continue;
            addRoad(net, i, k, roadclass::local, "");
            ++localRoads;
        }
    }
    return localRoads;
}

// Joins the pieces: repeatedly the closest pair between the largest piece
// and any node of another piece that cars reach (a piece with a place no car
// reaches stays apart). Returns how many joins were added.
size_t joinPieces(const Corridors& corridors, const std::vector<bool>& carFree, GeoNetwork* net) {
    size_t joins = 0;
    for (;;) {
        UnionFind uf(net->nodes.size());
        for (const GeoRoad& r : net->roads)
            uf.unite(r.a, r.b);
        std::map<uint32_t, size_t> size;
        std::set<uint32_t> apart;
        for (uint32_t i = 0; i < net->nodes.size(); ++i) {
            ++size[uf.find(i)];
            if (carFree[i])
                apart.insert(uf.find(i));
        }
        if (size.size() - apart.size() <= 1)
            break;
        uint32_t main = 0;
        size_t best = 0;
        for (auto& e : size)
            if (e.second > best && !apart.count(e.first))
                best = e.second, main = e.first;
        // The closest pair on dry land, unless crossing the water (a ferry)
        // is three times shorter.
        double bestDry = 1e300, bestWet = 1e300;
        uint32_t du = 0, dv = 0, wu = 0, wv = 0;
        for (uint32_t u = 0; u < net->nodes.size(); ++u) {
            if (uf.find(u) != main)
                continue;
            for (uint32_t v = 0; v < net->nodes.size(); ++v) {
                if (uf.find(v) == main || apart.count(uf.find(v)))
                    continue;
                const double d = greatCircleMetres(net->nodes[u].at, net->nodes[v].at);
                if (d >= bestDry)
                    continue;
                if (!crossesWater(corridors, *net, u, v)) {
                    bestDry = d, du = u, dv = v;
                } else if (d < bestWet) {
                    bestWet = d, wu = u, wv = v;
                }
            }
        }
        const bool dry = bestDry < 1e300 && bestDry <= 3 * bestWet;
        const uint32_t bu = dry ? du : wu, bv = dry ? dv : wv;
        addRoad(net, bu, bv, roadclass::local, "");
        ++joins;
    }
    return joins;
}

// Roads from the corridor file; places not on a corridor get local roads to
// their nearest places, and separate pieces are joined by their closest pair.
bool corridorNetwork(const Corridors& corridors, const std::vector<PlaceNode>& places, GeoNetwork* net,
                     const std::string& corridorPath, std::vector<std::string>* notes, std::string* error) {
    std::map<std::string, uint32_t> byName;
    for (const PlaceNode& p : places) {
        GeoNode g;
        g.at = p.at;
        g.name = p.marker + p.plain;
        g.extra = p.extra;
        g.place = true;
        if (!byName.count(p.plain))
            byName[p.plain] = static_cast<uint32_t>(net->nodes.size());
        net->nodes.push_back(std::move(g));
    }
    const size_t placeCount = net->nodes.size();
    std::map<std::string, uint32_t> junctions;
    for (const Corridors::Junction& j : corridors.junctions) {
        GeoNode g;
        g.at = j.at;
        g.name = "~" + cleanName(j.name);
        junctions[j.name] = static_cast<uint32_t>(net->nodes.size());
        net->nodes.push_back(std::move(g));
    }
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    std::vector<bool> onCorridor(net->nodes.size(), false);
    for (const Corridors::Road& r : corridors.roads) {
        std::vector<uint32_t> stops;
        for (const std::string& s : r.stops) {
            std::string key = s;
            if (key.rfind("Kp ", 0) == 0)
                key = "Knooppunt " + key.substr(3);
            auto j = junctions.find(key);
            if (j != junctions.end()) {
                stops.push_back(j->second);
                continue;
            }
            auto p = byName.find(cleanName(s));
            if (p == byName.end())
                return fail(error, corridorPath + ":" + std::to_string(r.line) + ": road " + r.name +
                                       " names an unknown place or junction '" + s + "'");
            stops.push_back(p->second);
        }
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            const uint32_t a = stops[i], b = stops[i + 1];
            if (a == b)
                return fail(error, corridorPath + ":" + std::to_string(r.line) + ": road " + r.name +
                                       " stops at '" + r.stops[i] + "' twice in a row");
            onCorridor[a] = onCorridor[b] = true;
            // The first road in the file between two stops keeps the stretch.
            if (!pairs.insert({std::min(a, b), std::max(a, b)}).second)
                continue;
            addRoad(net, a, b, r.roadClass, r.name == "-" ? std::string() : r.name);
        }
    }
    // The car ferries: their ends keep their local roads (a harbour is a
    // place of its own island or shore, not a stop of a through road).
    auto placeOf = [&](const std::string& name, int line, const std::string& what, uint32_t* node) {
        auto p = byName.find(cleanName(name));
        if (p == byName.end())
            return fail(error, corridorPath + ":" + std::to_string(line) + ": " + what +
                                   " names an unknown place '" + name + "'");
        *node = p->second;
        return true;
    };
    std::vector<bool> carFree(net->nodes.size(), false);
    for (const Corridors::CarFree& c : corridors.carFree) {
        uint32_t n = 0;
        if (!placeOf(c.place, c.line, "the list of places no car reaches", &n))
            return false;
        carFree[n] = true;
    }
    for (const Corridors::Ferry& f : corridors.ferries) {
        uint32_t a = 0, b = 0;
        if (!placeOf(f.from, f.line, "ferry " + f.name, &a) || !placeOf(f.to, f.line, "ferry " + f.name, &b))
            return false;
        if (a == b || carFree[a] || carFree[b])
            return fail(error, corridorPath + ":" + std::to_string(f.line) + ": ferry " + f.name +
                                   " needs two places that cars reach");
        if (!pairs.insert({std::min(a, b), std::max(a, b)}).second)
            continue;
        net->roads.push_back(GeoRoad{a, b, roadclass::ferry, f.kilometres * 1000.0, f.name, true, true});
    }
    const size_t localRoads = addLocalRoads(corridors, placeCount, onCorridor, &pairs, net);
    const size_t joins = joinPieces(corridors, carFree, net);
    notes->push_back(std::to_string(corridors.roads.size()) + " corridor roads, " +
                     std::to_string(corridors.ferries.size()) + " car ferries, " +
                     std::to_string(localRoads) + " local roads, " + std::to_string(joins) +
                     " joins between separate pieces");
    return true;
}

}  // namespace

std::string placeMarker(const Place& p, long cityPopulation, long townPopulation) {
    const std::string& c = p.featureCode;
    // GeoNames: capitals of the country and the provinces count as cities.
    if (c == "PPLC" || c == "PPLG" || c == "PPLA" || c == "city")
        return "";
    if (p.population >= cityPopulation)
        return "";
    if (c == "town" && p.population == 0)
        return "*";
    if (p.population >= townPopulation)
        return "*";
    return "+";
}

namespace {

// The network in network coordinates: its nodes and roads, a road longer
// than the file's 1023 hm split by unnamed nodes. The names are moved out
// of `net` (where they are no longer needed).
int networkDataSet(GeoNetwork& net, BuildResult* result, std::string* error) {
    const Projection& proj = result->projection;
    DataSet& data = result->data;
    data = DataSet{};
    result->sourceIdOfNode.clear();
    result->extentOfNode.clear();
    data.nodes.reserve(net.nodes.size());
    data.roads.reserve(net.roads.size());
    auto addNode = [&](GeoNode& n) -> bool {
        DataSetNode d;
        if (!proj.project(n.at, &d.x, &d.y))
            return fail(error, "node at " + std::to_string(n.at.lat) + ", " + std::to_string(n.at.lon) +
                                   " lies outside the projection's range");
        d.name = std::move(n.name);
        d.extraNames = std::move(n.extra);
        data.nodes.push_back(std::move(d));
        result->sourceIdOfNode.push_back(n.sourceId);
        result->extentOfNode.push_back(n.extentMetres);
        return true;
    };
    for (GeoNode& n : net.nodes)
        if (!addNode(n))
            return -1;
    for (GeoRoad& r : net.roads) {
        long hm = r.hm >= 0 ? r.hm : std::lround(r.metres / 100.0);
        if (hm < 1)
            hm = 1;
        const long pieces = (hm + 1022) / 1023;
        uint32_t from = r.a;
        for (long k = 1; k <= pieces; ++k) {
            uint32_t to = r.b;
            if (k < pieces) {
                const double t = static_cast<double>(k) / static_cast<double>(pieces);
                GeoNode mid;
                mid.at.lat = net.nodes[r.a].at.lat + t * (net.nodes[r.b].at.lat - net.nodes[r.a].at.lat);
                mid.at.lon = net.nodes[r.a].at.lon + t * (net.nodes[r.b].at.lon - net.nodes[r.a].at.lon);
                to = static_cast<uint32_t>(data.nodes.size());
                if (!addNode(mid))
                    return -1;
            }
            DataSetRoad d;
            d.a = from;
            d.b = to;
            d.roadClass = r.roadClass;
            d.distance = static_cast<uint16_t>(hm * k / pieces - hm * (k - 1) / pieces);
            if (d.distance < 1)
                d.distance = 1;
            d.name = k < pieces ? r.name : std::move(r.name);
            d.forward = r.forward;
            d.backward = r.backward;
            data.roads.push_back(std::move(d));
            from = to;
        }
    }
    if (data.nodes.size() > 65535)
        return fail(error,
                    "the network has " + std::to_string(data.nodes.size()) + " nodes, more than 65535"),
               -1;

    return 0;
}

// The border in network coordinates.
int borderDataSet(const BuildOptions& o, const std::vector<std::vector<GeoPoint>>& border,
                  BuildResult* result, std::string* error) {
    const Projection& proj = result->projection;
    DataSet& data = result->data;
    for (const auto& line : border) {
        uint16_t px = 0, py = 0;
        bool have = false;
        for (const GeoPoint& g : line) {
            uint16_t x, y;
            if (!proj.project(g, &x, &y))
                return fail(error, o.border + ": border point outside the projection"), -1;
            if (have && (x != px || y != py))
                data.border.push_back(WriterSegment{static_cast<int16_t>(px), static_cast<int16_t>(py),
                                                    static_cast<int16_t>(x), static_cast<int16_t>(y)});
            px = x;
            py = y;
            have = true;
        }
    }
    return 0;
}

}  // namespace

int buildDataSet(const BuildOptions& o, BuildResult* result, std::string* error) {
#if defined(__GLIBC__)
    // Blocks of 1 MiB and more are mapped on their own and given back to
    // the system when freed. (glibc raises this threshold up to 32 MiB as
    // such blocks are freed, after which the large arrays of one step of the
    // import stay in the heap of the thread that freed them: the read's
    // buffers and each stage's working arrays then add up to a peak a third
    // higher. Below 1 MiB, the many arrays of a few hundred KiB that each
    // stage of a budget-sized network makes come from the heap again instead
    // of being mapped and cleared anew each time: 5 % of a small import's
    // time, the peak within a few MB of a 256 KiB threshold's.)
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    std::vector<std::string>& notes = result->notes;
    auto note = [&](const std::string& text) {
        notes.push_back(text);
        if (o.note)
            o.note(text);
    };
    if (o.corridors.empty() == o.osm.empty())
        return fail(error, "give exactly one source of roads: --corridors FILE or --osm FILE"), -1;

    // Places.
    std::vector<Place> places;
    if (!o.geonames.empty()) {
        if (readGeoNames(o.geonames, o.country, &places, error) != 0)
            return -1;
        note(std::to_string(places.size()) + " places of " + o.country + " from " + o.geonames);
    }
    std::vector<NameRule> rules;
    std::vector<Place> added;
    if (!o.names.empty() && readNameRules(o.names, &rules, &added, error) != 0)
        return -1;
    if (!o.geonames.empty()) {
        applyNameRules(rules, &places);
        places.insert(places.end(), added.begin(), added.end());
    }

    // Roads.
    GeoNetwork net;
    if (!o.osm.empty()) {
        if (osmNetwork(o, rules, added, &places, &net, result, note, error) != 0)
            return -1;
    } else {
        if (places.empty())
            return fail(error, "the corridor file needs places: give --geonames FILE"), -1;
        Corridors corridors;
        if (readCorridors(o.corridors, &corridors, error) != 0)
            return -1;
        const size_t before = notes.size();
        if (!corridorNetwork(corridors, namePlaces(places, o), &net, o.corridors, &notes, error))
            return -1;
        if (o.note)
            for (size_t i = before; i < notes.size(); ++i)
                o.note(notes[i]);
    }

    // Border.
    std::vector<std::vector<GeoPoint>> border;
    if (!o.border.empty()) {
        // The European part only: the Caribbean islands lie far to the west.
        if (readTopoJsonBorder(o.border, o.borderId, -30.0, 60.0, &border, error) != 0)
            return -1;
    }

    // Projection.
    std::vector<GeoPoint> all;
    for (const GeoNode& n : net.nodes)
        all.push_back(n.at);
    for (const auto& line : border)
        all.insert(all.end(), line.begin(), line.end());
    if (o.projection == "rd" || (o.projection == "auto" && insideRdDomain(all)))
        result->projection = rdProjection();
    else if (o.projection == "local" || o.projection == "auto")
        result->projection = localProjection(all);
    else
        return fail(error, "unknown projection '" + o.projection + "' (auto, rd or local)"), -1;
    const Projection& proj = result->projection;
    note("projection: " + proj.describe());

    if (networkDataSet(net, result, error) != 0)
        return -1;
    if (result->ferryKmh > 0)
        result->data.settings.speed[roadclass::ferry] = static_cast<uint8_t>(result->ferryKmh);
    if (borderDataSet(o, border, result, error) != 0)
        return -1;
    const DataSet& data = result->data;
    size_t named = 0;
    for (const DataSetNode& n : data.nodes)
        named += n.name.empty() ? 0 : 1;
    note(std::to_string(data.nodes.size()) + " nodes (" + std::to_string(named) + " named), " +
         std::to_string(data.roads.size()) + " roads, " + std::to_string(data.border.size()) +
         " border segments");
    return 0;
}

}  // namespace zwr::build
