// Writers of the planner's ".ra" data files, shared by the data builder and
// the tests. All return 0 on success, -1 on failure with a message in *error.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zwr {

// --- names (compressed name lists and indexes) ---------------------------
// Writes a compressed name list of `names`, which must be sorted in ascending
// byte order (duplicates allowed). Names hold no '\n' and no NUL.
struct NameListWriterOptions {
    int blockSize = 0;      // 0: chosen by the writer
    int namesPerBlock = 0;  // 0: chosen by the writer
};
int writeNameListFile(const std::string& path, const std::vector<std::string>& names,
                      const NameListWriterOptions& options, std::string* error);

// A deterministic list of `count` Dutch-looking place names in code page 437,
// sorted in byte order, of the shape of the real list: "'s-" and "'t "
// prefixes, hyphens and spaces, e-diaeresis (0x89) and e-acute (0x82), '+'
// and '*' markers, and "~Knooppunt ..." names that sort last. For tests and
// benchmarks.
std::vector<std::string> generatedPlaceNames(size_t count);

// "ndind.ra": placeOrdinal[node] for every node (-1 none), then nodeOfOrdinal
// for every place ordinal (of "ndname.ra" then of "ndxnames.ra").
int writePlaceIndexFile(const std::string& path, const std::vector<int32_t>& placeOrdinalOfNode,
                        const std::vector<uint16_t>& nodeOfOrdinal, std::string* error);
// "rdind.ra": road-name ordinal of every link record (-1 none).
int writeRoadIndexFile(const std::string& path, const std::vector<int32_t>& roadOrdinalOfLink,
                       std::string* error);
// "ndxnames.ra": sorted extra names (each at most 49 characters).
int writeExtraNamesFile(const std::string& path, const std::vector<std::string>& names, std::string* error);

// --- settings ---------------------------------------------------------------
struct SettingsRecord {
    uint8_t speed[16];
    uint8_t weight[16];
    uint16_t costFactor[16];
    uint16_t timeRate;
    uint16_t distanceRate;
    uint16_t routeCriterion;
};
int writeSettingsFile(const std::string& path, const SettingsRecord& settings, std::string* error);

// --- network ------------------------------------------------------------------
struct WriterNode {
    uint16_t x, y;
};
struct WriterRoad {
    uint32_t a, b;         // indexes into the node vector
    uint8_t roadClass;     // 0..15
    uint16_t distance;     // hectometres, 0..1023
    bool forward = true;   // may be driven from a to b
    bool backward = true;  // may be driven from b to a
};
struct WrittenNetwork {
    std::vector<uint16_t> nodeIdOf;    // input node index -> NodeId in the file (nodes sorted by y)
    std::vector<uint32_t> roadOfLink;  // link record -> input road index
};
// Writes "zevdata.ra", "unicorn.ra" (distanceScale) and "minmax.ra" (the
// nodes' extent) into dir. At most 65535 nodes.
int writeNetworkFiles(const std::string& dir, const std::vector<WriterNode>& nodes,
                      const std::vector<WriterRoad>& roads, uint16_t distanceScale, WrittenNetwork* written,
                      std::string* error);

// --- border ---------------------------------------------------------------------
struct WriterSegment {
    int16_t x1, y1, x2, y2;
};
int writeBorderFile(const std::string& path, const std::vector<WriterSegment>& segments, std::string* error);

// --- a whole data directory -----------------------------------------------------
// What tests and the data builder describe; writeDataSet turns it into every
// ".ra" file the planner reads.

// Road classes of the data sets this project builds. The numbering follows the
// map's colours and detail levels: motorways and national roads are drawn at
// every scale, main provincial roads from level 1, ramps from level 2, other
// regional roads from level 3 and local roads only at the closest levels.
//   class  kind                                 km/h  map colour    drawn from level
//     1    motorway (A-road)                     100  light red     0
//     2    national road, trunk (N-road)          80  red           0
//     3    main provincial road (primary)         70  magenta       1
//     4    regional road (secondary)              60  brown         3
//     5    local road (lowest class)              45  green         4
//     6    minor regional road (tertiary)         50  cyan          3
//     7    motorway and trunk ramps               50  light blue    2
//     8    car ferry (a crossing, not a road)    13  light cyan    3
// The ferry's speed is that of a crossing from quay to quay: the lengths of
// the Wadden car ferries' crossings at 13 km/h give their timetables' times
// (Den Helder-Texel 20 min, Holwerd-Ameland 45 min, Harlingen-Terschelling
// about two hours).
// Classes 0 and 9 to 15 are not used by the builder; class 0 gets 30 km/h and
// classes 9 to 15 the speeds of classes 1 to 7, so that every class has
// defined factors.
namespace roadclass {
constexpr uint8_t motorway = 1;
constexpr uint8_t trunk = 2;
constexpr uint8_t primary = 3;
constexpr uint8_t secondary = 4;
constexpr uint8_t local = 5;
constexpr uint8_t tertiary = 6;
constexpr uint8_t ramp = 7;
constexpr uint8_t ferry = 8;
}  // namespace roadclass

// The settings the builder writes to "params.ra": the speeds above, every
// weight 100, timeRate 30 and distanceRate 25 (for criterion 2: cents per
// minute and per kilometre), criterion 0 (fastest route), cost factors 0 (the
// planner recomputes those of classes 1 to 15; class 0 is never used).
// Inline, so that zwr-settings (also built into the web page) repairs a
// damaged file with them without the writers.
inline SettingsRecord defaultSettings() {
    SettingsRecord s{};
    // Index = road class; see the table above. Classes 9 to 15 repeat
    // classes 1 to 7.
    constexpr uint8_t speeds[16] = {30, 100, 80, 70, 60, 45, 50, 50, 13, 100, 80, 70, 60, 45, 50, 50};
    for (int c = 0; c < 16; ++c) {
        s.speed[c] = speeds[c];
        s.weight[c] = 100;
        s.costFactor[c] = 0;
    }
    s.timeRate = 30;
    s.distanceRate = 25;
    s.routeCriterion = 0;
    return s;
}

// A place node has a name; its extra names (other spellings, the plain name
// of a marked place) point at the same node. Equal names on several nodes are
// allowed: each node gets its own entry, in node order.
struct DataSetNode {
    uint16_t x, y;
    std::string name;                     // place name ("" = unnamed junction)
    std::vector<std::string> extraNames;  // further names in "ndxnames.ra"
};
struct DataSetRoad {
    uint32_t a, b;
    uint8_t roadClass;
    uint16_t distance;  // hectometres
    std::string name;   // road name ("" = none)
    bool forward = true;
    bool backward = true;
};
struct DataSet {
    std::vector<DataSetNode> nodes;
    std::vector<DataSetRoad> roads;
    SettingsRecord settings = defaultSettings();
    uint16_t distanceScale = 100;
    std::vector<WriterSegment> border;
};
// Writes the whole set into dir (which must exist). On success, if written is
// given, it receives the node numbering and link order.
int writeDataSet(const std::string& dir, const DataSet& data, WrittenNetwork* written, std::string* error);

}  // namespace zwr
