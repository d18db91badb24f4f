// The true shortest distances between the places of an OpenStreetMap file,
// computed over the raw road graph: every OSM node of the imported road kinds
// (and of the ferries that carry cars) is a vertex, every pair of consecutive
// way nodes an edge of its exact great-circle length, with the rules a car
// driver keeps: access tags (most specific first), one-way tags, barriers on
// nodes, and turn restrictions with a via node. The search runs over edges,
// each turn from one edge onto the next allowed or not, so that a
// restriction binds exactly the turns it names. It is written with libosmium
// and a plain Dijkstra only, and shares no code with the importer, so that
// the importer's routes can be checked against it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zwr {

namespace osmtruth {

constexpr double unreachable = std::numeric_limits<double>::infinity();

// Metres between two points on a sphere of the mean earth radius
// (6 371 008.8 m), by the haversine formula.
double greatCircleMetres(double lat1, double lon1, double lat2, double lon2);

struct ExtraPlace {
    std::string name;
    double lat = 0, lon = 0;
};

struct Options {
    // Adds unclassified, residential and living_street to the motorway to
    // tertiary kinds and their links.
    bool minorRoads = false;
    // place=* values that make a named node a place.
    std::vector<std::string> placeKinds = {"city", "town", "village", "hamlet", "suburb", "quarter"};
    // Places given beside the file (as the builder's names file adds them).
    std::vector<ExtraPlace> extraPlaces;
    // A place farther than this from every road of the kept part is left out.
    double maxAttachMetres = 5000;
};

struct Place {
    std::string name;  // UTF-8, as in the file
    double lat = 0, lon = 0;
    double attachMetres = 0;          // from the place to its point on the road
    double roadLat = 0, roadLon = 0;  // that point
    uint32_t vertex = 0;              // its point on the road, a vertex of the graph
};

// One segment of a way between two consecutive OSM nodes, in degrees.
struct WaySegment {
    double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
};

struct Truth {
    size_t roadWays = 0;                          // ways of the imported kinds
    size_t roadNodes = 0;                         // OSM nodes on them
    size_t keptNodes = 0;                         // of those, in the largest strongly connected part
    std::vector<Place> places;                    // attached places
    std::vector<std::string> placesTooFar;        // left out: no kept road near enough
    std::vector<std::string> placesOnTakenPoint;  // left out: an earlier place has the same point
    // Every segment of the ways of the imported kinds as the file draws them
    // (the pieces outside the largest strongly connected part too).
    std::vector<WaySegment> waySegments;
    size_t barriers = 0;      // road nodes whose barrier stops cars
    size_t restrictions = 0;  // turn restrictions with a via node on a road
    // Directed graph: each edge one direction of one segment, with the OSM
    // id of its way; the out-edges of each vertex.
    struct Edge {
        uint32_t from, to;
        double metres;
        int64_t way;
        uint32_t segment;  // both directions of a segment share it
    };
    std::vector<Edge> edges;
    std::vector<std::vector<uint32_t>> out;
    std::vector<bool> barrier;  // per vertex: no move passes it
    struct Restriction {
        bool only = false, uTurn = false;
        std::vector<int64_t> from, to;
    };
    std::vector<std::vector<Restriction>> restrictionsAt;  // per vertex (empty for most)
    // Whether a car that came along edge `in` may go on along edge `next`
    // (which starts where `in` ends).
    bool turnAllowed(uint32_t in, uint32_t next) const;
    // Metres from place `from` to every place, `unreachable` where no path
    // exists.
    std::vector<double> distancesFrom(size_t from) const;
};

// Reads `path` (any format libosmium reads): 0, or -1 with `error` set.
int readTruth(const std::string& path, const Options& options, Truth* truth, std::string* error);

}  // namespace osmtruth

}  // namespace zwr
