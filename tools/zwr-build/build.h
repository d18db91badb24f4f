// The data builder: reads places (GeoNames), a border (Natural Earth
// TopoJSON), roads (the project's corridor file or an OpenStreetMap extract)
// and turns them into a DataSet for writeDataSet.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "rawriters/rawriters.h"

namespace zwr::build {

// ---- text -------------------------------------------------------------------
// Names become code page 437 through utf8ToCp437 of platform/cp437.h, the
// table the planner's keyboard and zwr-route use too.

// ---- geometry ---------------------------------------------------------------
struct GeoPoint {
    double lat = 0, lon = 0;
};
// Great-circle distance in metres.
double greatCircleMetres(GeoPoint a, GeoPoint b);

// Amersfoort / RD New (EPSG:28992) from WGS84 degrees, in metres, by the
// standard approximation polynomials (accurate to about a metre in the
// Netherlands).
void wgs84ToRd(double lat, double lon, double* x, double* y);

// RD metres back to WGS84 degrees: the inverse of wgs84ToRd, found by
// Newton's method on that same polynomial, so that a round trip returns a
// point to well within a millimetre.
void rdToWgs84(double x, double y, double* lat, double* lon);

// The projection into network coordinates (unsigned 16-bit x east, y north,
// one unit the same length in both directions).
struct Projection {
    enum Kind { rd, local } kind = rd;
    // local: equirectangular around these, `unitMetres` metres per unit.
    double lat0 = 0, lon0 = 0, latMin = 0, cosLat0 = 1, unitMetres = 10;
    // Returns false when the point does not fit 0..32767 (the border file
    // holds signed 16-bit values, so the network keeps to the same range).
    bool project(GeoPoint p, uint16_t* x, uint16_t* y) const;
    // The same point unrounded and unchecked.
    void toPlane(GeoPoint p, double* x, double* y) const;
    // The point of network coordinates (x, y), unrounded, on the globe.
    GeoPoint unproject(double x, double y) const;
    std::string describe() const;
    // The text of the data directory's projection file, which gives the
    // projection with all its parameters, so that programs beside the planner
    // can turn network coordinates back into latitude and longitude.
    std::string fileText() const;
    // Reads such a text; false with a message when it is not one.
    static bool parseFileText(const std::string& text, Projection* projection, std::string* error);
};
// The projection file in a data directory; the planner itself never reads it.
inline constexpr const char* projectionFileName = "projection.txt";
// RD in units of 10 m with y shifted down by 300 km: the Netherlands lie
// within x 700..28000 and y 600..32000.
Projection rdProjection();
// A local equirectangular projection that fits the points in 0..32000.
Projection localProjection(const std::vector<GeoPoint>& points);
// True when every point lies where the RD grid is meant for.
bool insideRdDomain(const std::vector<GeoPoint>& points);

// ---- sources ----------------------------------------------------------------
struct Place {
    std::string name;  // UTF-8 as read
    GeoPoint at;
    long population = 0;
    std::string featureCode;         // GeoNames feature code, or "city"/"town"/... from OSM
    std::string admin1;              // GeoNames province code
    std::vector<std::string> extra;  // other known names (UTF-8)
};

// GeoNames tab-separated rows (the cities500 layout, 19 columns). Keeps the
// populated places of `country`, without sections of places (PPLX) and
// historical, abandoned or destroyed ones.
int readGeoNames(const std::string& path, const std::string& country, std::vector<Place>* places,
                 std::string* error);

// The name list of the project: one rule a line,
//   GeoNames name | name used | other known names, comma separated
//   GeoNames name @ latitude longitude | name used | other known names
// A name used of "-" drops the place. Applied in file order. With a position
// the rule is for the place of that name within nameRuleReach of it alone
// (one of several places of a name in one province).
struct NameRule {
    std::string from, to;
    std::vector<std::string> extra;
    bool atPosition = false;
    GeoPoint position{};
};
constexpr double nameRuleReach = 2000.0;  // metres
// A line "place Name | latitude longitude | population" adds a place that
// the GeoNames file lacks.
int readNameRules(const std::string& path, std::vector<NameRule>* rules, std::vector<Place>* added,
                  std::string* error);
void applyNameRules(const std::vector<NameRule>& rules, std::vector<Place>* places);

// Outline of one country of a TopoJSON topology (world-atlas layout) as
// polylines in degrees. Polygons outside the longitude window are dropped
// (for the Netherlands: the Caribbean islands).
int readTopoJsonBorder(const std::string& path, const std::string& countryId, double lonMin, double lonMax,
                       std::vector<std::vector<GeoPoint>>* lines, std::string* error);

// A road network in geographic coordinates, before projection.
struct GeoNode {
    GeoPoint at;
    std::string name;  // "" = unnamed
    std::vector<std::string> extra;
    int64_t sourceId = 0;  // OSM node id, or 0
    // A merged junction stands for an area: the distance from where it is
    // drawn to its farthest member (0 for one OSM node).
    double extentMetres = 0;
    bool place = false;
};
struct GeoRoad {
    uint32_t a, b;
    uint8_t roadClass;
    double metres;  // length before rounding to hectometres
    std::string name;
    bool forward = true, backward = true;
    long hm = -1;  // hectometres when already rounded (along a chain), else -1
};
struct GeoNetwork {
    std::vector<GeoNode> nodes;
    std::vector<GeoRoad> roads;
};

// The corridor file (format described at its top): junctions and roads as
// ordered lists of places and junctions. Places are looked up by their plain
// name in `places` (the names given to the nodes, without markers).
struct Corridors {
    struct Junction {
        std::string name;
        GeoPoint at;
    };
    struct Road {
        std::string name;
        uint8_t roadClass;
        std::vector<std::string> stops;  // place names or junction names
        int line;
    };
    std::vector<Junction> junctions;
    std::vector<Road> roads;
    // Water that local roads do not cross (a polyline each): the nearest
    // places on the other bank are no neighbours. Pieces that only water
    // separates are still joined (that join stands for a ferry), unless a
    // place of theirs is one no car reaches.
    std::vector<std::vector<GeoPoint>> barriers;
    // A car ferry: one link of the ferry class between two places, as long
    // as the crossing (its time follows from the class's speed).
    struct Ferry {
        std::string name;
        std::string from, to;  // place names, as the stops of a road
        double kilometres;
        int line;
    };
    std::vector<Ferry> ferries;
    // Places no car reaches (islands closed to visitors' cars): the pieces of
    // the network that hold them are joined to no other piece.
    struct CarFree {
        std::string place;
        int line;
    };
    std::vector<CarFree> carFree;
};
// True when the straight lines a-b and c-d cross (in degrees, which is
// straight enough over a few tens of kilometres).
bool segmentsCross(GeoPoint a, GeoPoint b, GeoPoint c, GeoPoint d);
int readCorridors(const std::string& path, Corridors* corridors, std::string* error);

// Detour factor per road class: great-circle length times this factor gives
// the schematic link length.
double detourFactor(uint8_t roadClass);

// ---- OpenStreetMap ------------------------------------------------------------
// The roads of an extract as a car may use them, before the network is made:
// every way of the imported kinds that cars may use (the access rules of
// osmrules.h) and every car ferry, with its nodes as indexes into
// `where`/`ids`. The driver's rules are applied to them: a barrier that
// stops cars and the via node of a turn restriction are split into copies
// (see osmrules.h), so that every path along the ways is one a car may
// drive.
struct OsmWay {
    int64_t id = 0;
    int rank = 0;  // 0 motorway .. 5 minor roads; lower ranks are kept longest
    uint8_t roadClass = 0;
    bool forward = true, backward = true;
    // A ferry's crossing time from its `duration` tag in seconds; 0 where
    // not given (and for roads).
    float ferrySeconds = 0;
    std::string name;  // CP437, ref;int_ref or the street name; a ferry's name or "Veerpont"
    std::vector<uint32_t> nodes;
};
// What the driver's rules did to the roads read, for the summary.
struct OsmRuleCounts {
    size_t refusedWays = 0;          // roads of the imported kinds closed to cars (access, oneway=reversible)
    size_t ferries = 0;              // car ferries
    size_t ferriesWithout = 0;       // route=ferry ways that carry no cars
    size_t barriers = 0;             // barrier nodes on the roads that stop cars
    size_t restrictions = 0;         // turn restrictions applied
    size_t restrictionsViaWay = 0;   // left out: their via is a way
    size_t restrictionsNotKept = 0;  // left out: their roads or via node are not among the roads read
};
struct OsmRoads {
    std::vector<OsmWay> ways;
    std::vector<GeoPoint> where;  // per node of a way
    // OSM id per node: ascending for the first `readNodes` (the nodes as
    // read); after them the copies the rules add, each at the location of
    // the node it copies, with id 0 (a copy is no whole OSM node: it stands
    // for some of the ways at one).
    std::vector<int64_t> ids;
    size_t readNodes = 0;
    std::vector<uint32_t> copied;  // per copy (node readNodes + k): the node read it copies
    // Names of highway=motorway_junction nodes, ready for the location
    // column ("~Afrit 12 Bunnik", "~Knooppunt Hoevelaken"), by node index.
    std::vector<std::pair<uint32_t, std::string>> junctionNames;
    // Roads of the imported kinds that cars may not use, their nodes
    // indexing `where` as well: only to tell why a place beside them is cut
    // off. The network never uses them.
    std::vector<OsmWay> refused;
    // Per node: true for the copies of a barrier that stops cars (empty
    // when there are none).
    std::vector<bool> barrierNode;
    OsmRuleCounts rules;
};
struct OsmOptions {
    bool minorRoads = false;  // also unclassified, residential, living_street
    bool places = true;       // place=* nodes as places
    // place=* values taken as places.
    std::vector<std::string> placeKinds = {"city", "town", "village", "hamlet", "suburb", "quarter"};
    bool progress = false;  // a progress bar per pass on standard error
    // Called once the ways are final (read, and the driver's rules applied
    // after the nodes' pass, which finds the barriers): work that needs the
    // ways alone may start then, beside the rest of the read. `roads` then
    // holds the ways and the node ids, which do not change after.
    std::function<void(const OsmRoads& roads)> waysRead;
};
int readOsm(const std::string& path, const OsmOptions& options, OsmRoads* roads, std::vector<Place>* places,
            std::string* error);
// The same from an extract held in memory: `format` is libosmium's name of
// its format ("osm" for XML, "pbf"), `name` names it in messages.
int readOsm(const char* data, size_t size, const std::string& format, const std::string& name,
            const OsmOptions& options, OsmRoads* roads, std::vector<Place>* places, std::string* error);

// The largest strongly connected part (by one-way rules) of the ways of
// kinds up to `maxRank`: it needs the ways alone, not where their nodes lie,
// so it may be found while the nodes are read.
struct StrongPart {
    int maxRank = -1;
    size_t nodesOfWays = 0;    // nodes of those ways
    size_t droppedNodes = 0;   // of them outside the part
    std::vector<bool> inMain;  // per node of the roads: in the part
};
StrongPart largestStrongPart(const OsmRoads& roads, int maxRank);

// The network of an extract: junctions (clusters of one crossing or
// interchange contracted where that adds no move), places on the road,
// shape nodes within `maxNodes`. Links carry their hectometres (`hm`),
// rounded along each chain of links. `note` receives what was done as it
// happens. Returns -1 with `error` when not even the motorways fit.
struct OsmNetworkOptions {
    long maxNodes = 65535;
    double placeLimitMetres = 5000;
    // The part for the kinds up to `strongPartRank`, being found beside
    // (or null): taken, once, by the attempt that keeps the same kinds,
    // when it needs it.
    std::function<StrongPart()> takeStrongPart;
    int strongPartRank = -1;
};
struct OsmNetworkReport {
    size_t junctions = 0, places = 0, shapes = 0, links = 0;
    double metresRead = 0, metresKept = 0;
    // How far the drawn links lie from the ways: the largest distance of a
    // point of a link from the ways (at merged junctions, from the group's
    // ways too; an upper bound, measured at points a metre or so apart), and
    // the mean distance of the ways' nodes from the link beside them.
    double shapeErrorMax = 0, shapeErrorMean = 0;
    std::vector<std::string> droppedKinds;
    // Places left out: with no road within the limit, and those whose only
    // roads near enough lie in the pieces dropped (closed to cars, cut off
    // by a barrier, or not connected both ways with the largest part), with
    // the reason: "Name (why)".
    std::vector<std::string> placesLeftOut, placesCutOff;
    // Places put more than 1 km from their point ("Name (1.4 km from its
    // point, on N7)"), and places whose own road fell out of the kept part,
    // put on another ("Name (why; put ...)").
    std::vector<std::string> placesFar, placesMoved;
};
int makeOsmNetwork(const OsmRoads& roads, const std::vector<GeoNode>& places,
                   const OsmNetworkOptions& options, GeoNetwork* network, OsmNetworkReport* report,
                   const std::function<void(const std::string&)>& note, std::string* error);

// ---- the whole build ------------------------------------------------------------
struct BuildOptions {
    std::string geonames;  // GeoNames file, or ""
    std::string country = "NL";
    std::string names;   // name rules, or ""
    std::string border;  // TopoJSON, or ""
    std::string borderId = "528";
    std::string corridors;  // corridor file, or ""
    std::string osm;        // OSM file, or ""
    bool minorRoads = false;
    std::vector<std::string> placeKinds;  // with --osm; empty = the default kinds
    long maxNodes = 65535;
    std::string projection = "auto";  // auto, rd, local
    long cityPopulation = 100000;
    long townPopulation = 10000;
    bool verbose = false;
    bool progress = false;  // progress bars on standard error
    // Receives each note as it arises (the notes are also in the result).
    std::function<void(const std::string&)> note;
};
struct BuildResult {
    DataSet data;
    std::vector<int64_t> sourceIdOfNode;  // per data-set node: OSM id or 0
    std::vector<double> extentOfNode;     // per data-set node: the area it stands for (`extentMetres`)
    Projection projection;
    std::vector<std::string> notes;  // what the build did, for the log
    std::string summary;             // the OSM import's closing line, or ""
    // The car ferries' speed (class 8) in km/h from the crossing times of
    // the OSM ferries that give a `duration`, or 0 where none does (the
    // default speed stays).
    int ferryKmh = 0;
    double shapeErrorMax = 0, shapeErrorMean = 0;  // the OSM import's drawn links, in metres
};
int buildDataSet(const BuildOptions& options, BuildResult* result, std::string* error);

// Writes the data set into a fresh directory beside `outDir` (every file
// forced to the disk) and puts it in place whole, so that `outDir` holds the
// old set or the new, never a mix (tools/zwr-build/outdir.cpp). Into an
// existing directory: under the directory's lock (DirectoryLock, which the
// settings writers take too) the files of the old directory that the build
// does not make (sources, notes, and the user's "params.ra" unless
// `resetSettings`) are taken into the new one, and the two directories are
// exchanged in one step; the old one is then removed.
int writeDataDirectory(const std::string& outDir, const DataSet& data, WrittenNetwork* written,
                       std::string* error, bool resetSettings = false);
// The same with the projection file of the data set beside the ".ra" files.
int writeDataDirectory(const std::string& outDir, const DataSet& data, const Projection& projection,
                       WrittenNetwork* written, std::string* error, bool resetSettings = false);

// The marker of a place name: "" for cities, "*" for towns, "+" for villages.
std::string placeMarker(const Place& p, long cityPopulation, long townPopulation);

}  // namespace zwr::build
