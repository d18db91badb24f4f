// The OpenStreetMap import as a whole: the read (with the largest strongly
// connected part found beside the node pass), the places named, the network
// made (makeOsmNetwork) and the import's closing line.
#include <cmath>
#include <cstdio>
#include <optional>

#include "zwr-build/assembly.h"
#include "zwr-build/netvalues.h"
#include "zwr-build/parts.h"

namespace zwr::build {

namespace {

// What the driver's rules did, for the summary.
std::string rulesText(const OsmRuleCounts& c) {
    std::string s = "driver's rules: " + std::to_string(c.refusedWays) + " roads closed to cars, " +
                    std::to_string(c.barriers) + " barriers, " + std::to_string(c.ferries) +
                    " car ferries (" + std::to_string(c.ferriesWithout) +
                    " ferries without cars left out), " + std::to_string(c.restrictions) +
                    " turn restrictions";
    if (c.restrictionsViaWay + c.restrictionsNotKept > 0)
        s += " (left out: " + std::to_string(c.restrictionsViaWay) + " with a via way, " +
             std::to_string(c.restrictionsNotKept) + " whose roads were not read)";
    return s;
}

bool fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

std::string join(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& s : list)
        out += (out.empty() ? "" : "|") + s;
    return out;
}

// The links carry only hectometres and a class, so a ferry's crossing time
// is kept as the speed of class 8: the ferries' length over their crossing
// times, where they give them (a whole km/h, within 3..60: a `duration`
// often counts the boarding too).
int ferrySpeed(const OsmRoads& roads) {
    double metres = 0, seconds = 0;
    for (const OsmWay& w : roads.ways) {
        if (w.roadClass != roadclass::ferry || w.ferrySeconds <= 0)
            continue;
        for (size_t i = 1; i < w.nodes.size(); ++i)
            metres += greatCircleMetres(roads.where[w.nodes[i - 1]], roads.where[w.nodes[i]]);
        seconds += w.ferrySeconds;
    }
    if (seconds <= 0 || metres <= 0)
        return 0;
    return static_cast<int>(std::clamp(std::lround(3.6 * metres / seconds), 3L, 60L));
}

// The closing line of the OSM import.
std::string osmSummary(const OsmNetworkReport& report, const std::string& rules, double placeLimitMetres) {
    char kept[160];
    std::snprintf(kept, sizeof kept, "%.1f of %.1f km of road kept (%.0f %%)", report.metresKept / 1000.0,
                  report.metresRead / 1000.0,
                  report.metresRead > 0 ? 100.0 * report.metresKept / report.metresRead : 0.0);
    std::string summary = "network: " + std::to_string(report.junctions) + " junctions, " +
                          std::to_string(report.places) + " places, " + std::to_string(report.shapes) +
                          " shape nodes, " + std::to_string(report.links) + " links; " + kept +
                          "; drawn links off the roads by " +
                          std::to_string(std::lround(report.shapeErrorMean)) + " m on average, at most " +
                          std::to_string(std::lround(report.shapeErrorMax)) + " m";
    summary += "; " + rules;
    for (const std::string& d : report.droppedKinds)
        summary += "; " + d;
    auto list = [](const std::vector<std::string>& names) {
        std::string s;
        for (const std::string& n : names)
            s += (s.empty() ? "" : ", ") + n;
        return s;
    };
    if (!report.placesCutOff.empty())
        summary += "; places left out whose roads fell out of the kept part: " + list(report.placesCutOff);
    if (!report.placesMoved.empty())
        summary +=
            "; places whose own road fell out of the kept part, put on another: " + list(report.placesMoved);
    if (!report.placesFar.empty())
        summary += "; places put more than 1 km from their point: " + list(report.placesFar);
    if (!report.placesLeftOut.empty())
        summary += "; places left out with no road within " +
                   std::to_string(static_cast<long>(placeLimitMetres)) + " m: " + list(report.placesLeftOut);
    return summary;
}

}  // namespace

// The roads of an OpenStreetMap extract as a network (see makeOsmNetwork),
// with the extract's places where no GeoNames file gives them (`places`,
// the name rules then applied and the places they add put in).
int osmNetwork(const BuildOptions& o, const std::vector<NameRule>& rules, const std::vector<Place>& added,
               std::vector<Place>* placesRead, GeoNetwork* net, BuildResult* result, const Note& note,
               std::string* error) {
    std::vector<Place>& places = *placesRead;
    OsmOptions oo;
    oo.minorRoads = o.minorRoads;
    oo.places = o.geonames.empty();
    if (!o.placeKinds.empty())
        oo.placeKinds = o.placeKinds;
    oo.progress = o.progress;
    std::vector<Place> osmPlaces;
    OsmRoads roads;
    // The largest strongly connected part of every kind of road read is
    // found while the nodes' locations are read (the network's first
    // attempt keeps every kind).
    std::optional<Background<StrongPart>> strongPart;
    int strongPartRank = -1;
    oo.waysRead = [&strongPart, &strongPartRank](const OsmRoads& r) {
        for (const OsmWay& w : r.ways)
            strongPartRank = std::max(strongPartRank, w.rank);
        strongPart.emplace([&r, maxRank = strongPartRank] { return largestStrongPart(r, maxRank); });
    };
    if (readOsm(o.osm, oo, &roads, &osmPlaces, error) != 0)
        return -1;
    if (o.geonames.empty()) {
        places = std::move(osmPlaces);
        applyNameRules(rules, &places);
        places.insert(places.end(), added.begin(), added.end());
    }
    note(std::to_string(roads.ways.size()) + " ways with " + std::to_string(roads.where.size()) +
         " nodes and " + std::to_string(places.size()) + " places read from " + o.osm);
    if (places.empty())
        return fail(error, o.osm + ": no places in the extract (place=" + join(oo.placeKinds) +
                               "); choose other kinds with --places or add places with --names"),
               -1;
    std::vector<GeoNode> placeNodes;
    for (const PlaceNode& p : namePlaces(places, o)) {
        GeoNode g;
        g.at = p.at;
        g.name = p.marker + p.plain;
        g.extra = p.extra;
        g.place = true;
        placeNodes.push_back(std::move(g));
    }
    OsmNetworkOptions no;
    no.maxNodes = o.maxNodes;
    // (Where the roads are many, the part is waited for here: the next
    // attempt, made beside the first, then does not find its own part while
    // this one is still being found, and their memory is not held at once.)
    StrongPart found;
    if (strongPart && roads.where.size() > osmnet::manyRoadNodes) {
        found = strongPart->get();
        no.takeStrongPart = [&found] { return std::move(found); };
        no.strongPartRank = strongPartRank;
    } else if (strongPart) {
        no.takeStrongPart = [&strongPart] { return strongPart->get(); };
        no.strongPartRank = strongPartRank;
    }
    OsmNetworkReport report;
    if (makeOsmNetwork(roads, placeNodes, no, net, &report, note, error) != 0)
        return -1;
    if (report.places == 0)
        return fail(error, o.osm + ": none of the " + std::to_string(placeNodes.size()) +
                               " places lies near a kept road"),
               -1;
    result->ferryKmh = ferrySpeed(roads);
    if (result->ferryKmh > 0)
        note("car ferries: " + std::to_string(result->ferryKmh) + " km/h, from the crossing times they give");
    const std::string summary = osmSummary(report, rulesText(roads.rules), no.placeLimitMetres);
    note(summary);
    result->summary = summary;
    result->shapeErrorMax = report.shapeErrorMax;
    result->shapeErrorMean = report.shapeErrorMean;
    return 0;
}

}  // namespace zwr::build
