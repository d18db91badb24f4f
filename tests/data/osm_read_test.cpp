// The OpenStreetMap import's reading: the nodes of the roads are found
// whatever the order and the range of the ids, from a file or from memory, in
// XML and in PBF, and checked against a plain read of every node and way.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/visitor.hpp>

#include "data/data_support.h"
#include "zwr-build/build.h"

namespace zwr {

using namespace datatest;

namespace {

const std::string monaco = std::string(ZWR_SOURCE_DIR) + "/../shared/osm/monaco.osm.pbf";
const char* oakland = "/usr/share/doc/python-osmnx-doc/examples/tests/input_data/West-Oakland.osm.bz2";

// Every node and way of a file as libosmium gives them, nothing left out.
struct PlainRead : osmium::handler::Handler {
    std::unordered_map<int64_t, osmium::Location> where;
    std::unordered_map<int64_t, std::vector<int64_t>> refs;
    void node(const osmium::Node& n) { where.emplace(n.id(), n.location()); }
    void way(const osmium::Way& w) {
        std::vector<int64_t>& r = refs[w.id()];
        for (const osmium::NodeRef& n : w.nodes())
            r.push_back(n.ref());
    }
};

// Every way read, cut where the driver's rules cut it, has the segments of
// the plain read's way (a node repeated at once counted once; a turn
// restriction's pieces repeat a segment), at the plain read's locations;
// the ids read are exactly the nodes of those ways, ascending, and the
// copies the rules add after them have id 0.
void expectAsThePlainRead(const std::string& path, bool minor) {
    PlainRead plain;
    {
        osmium::io::Reader reader(path);
        osmium::apply(reader, plain);
        reader.close();
    }
    build::OsmOptions options;
    options.minorRoads = minor;
    build::OsmRoads roads;
    std::vector<build::Place> places;
    std::string error;
    ASSERT_EQ(build::readOsm(path, options, &roads, &places, &error), 0) << error;
    ASSERT_FALSE(roads.ways.empty());
    ASSERT_EQ(roads.where.size(), roads.ids.size());
    ASSERT_LE(roads.readNodes, roads.ids.size());
    const auto readEnd = roads.ids.begin() + static_cast<std::ptrdiff_t>(roads.readNodes);
    EXPECT_TRUE(std::adjacent_find(roads.ids.begin(), readEnd, std::greater_equal<int64_t>()) == readEnd);
    using Segment = std::pair<int64_t, int64_t>;
    auto segment = [](int64_t a, int64_t b) { return a < b ? Segment{a, b} : Segment{b, a}; };
    std::map<int64_t, std::set<Segment>> gotSegments;
    size_t mismatches = 0;
    for (const std::vector<build::OsmWay>* list : {&roads.ways, &roads.refused})
        for (const build::OsmWay& w : *list) {
            ASSERT_TRUE(plain.refs.count(w.id)) << w.id;
            // A copy stands for the node it copies.
            auto idOf = [&](uint32_t i) {
                return roads.ids.at(i < roads.readNodes ? i : roads.copied.at(i - roads.readNodes));
            };
            for (size_t k = 0; k < w.nodes.size(); ++k) {
                const uint32_t i = w.nodes[k];
                const osmium::Location at = plain.where.at(idOf(i));
                if (roads.where[i].lat != at.lat() || roads.where[i].lon != at.lon())
                    ++mismatches;
                if (k > 0)
                    gotSegments[w.id].insert(segment(idOf(w.nodes[k - 1]), idOf(i)));
            }
        }
    std::vector<int64_t> wanted;
    for (const auto& [id, got] : gotSegments) {
        std::vector<int64_t> refs = plain.refs[id];
        refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
        wanted.insert(wanted.end(), refs.begin(), refs.end());
        std::set<Segment> expected;
        for (size_t k = 1; k < refs.size(); ++k)
            expected.insert(segment(refs[k - 1], refs[k]));
        EXPECT_EQ(got, expected) << "way " << id;
    }
    EXPECT_EQ(mismatches, 0u);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    EXPECT_EQ(std::vector<int64_t>(roads.ids.begin(), readEnd), wanted);
    ASSERT_EQ(roads.copied.size(), roads.ids.size() - roads.readNodes);
    for (size_t c = roads.readNodes; c < roads.ids.size(); ++c) {
        EXPECT_EQ(roads.ids[c], 0) << c;
        EXPECT_LT(roads.copied[c - roads.readNodes], roads.readNodes);
    }
}

TEST(OsmRead, RealExtractsReadAsEveryNodeAndWaySay) {
    struct Case {
        std::string path;
        bool minor;
    };
    for (const Case& c : {Case{monaco, false}, Case{monaco, true}, Case{oakland, true}}) {
        SCOPED_TRACE(c.path + (c.minor ? " with minor roads" : ""));
        if (access(c.path.c_str(), R_OK) != 0) {
            std::printf("%s is absent: not checked\n", c.path.c_str());
            continue;
        }
        expectAsThePlainRead(c.path, c.minor);
    }
    if (access(monaco.c_str(), R_OK) != 0 && access(oakland, R_OK) != 0)
        GTEST_SKIP() << monaco << " and " << oakland << " are absent";
}

// Nodes out of order (an edited file), one given twice, ids below zero and
// beyond 1e10, a named exit, a place: the same roads and places whether read
// from XML or PBF, from a file or from memory.
const char* unsortedXml = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6">
 <node id="12900000005" lat="52.02" lon="5.02"><tag k="highway" v="motorway_junction"/><tag k="ref" v="20"/><tag k="name" v="Bunnik"/></node>
 <node id="7" lat="52.01" lon="5.01"><tag k="place" v="village"/><tag k="name" v="Odijk"/><tag k="alt_name" v="Odijk-West; Oud Odijk"/></node>
 <node id="-3" lat="52.03" lon="5.03"/>
 <node id="12900000001" lat="52.00" lon="5.00"/>
 <node id="7" lat="53.00" lon="6.00"/>
 <node id="12900000009" lat="52.04" lon="5.04"/>
 <node id="2" lat="52.05" lon="5.05"/>
 <way id="50"><nd ref="12900000001"/><nd ref="12900000005"/><nd ref="12900000005"/><nd ref="7"/><tag k="highway" v="motorway"/><tag k="ref" v="A12"/></way>
 <way id="40"><nd ref="7"/><nd ref="-3"/><nd ref="12900000009"/><tag k="highway" v="primary"/><tag k="oneway" v="-1"/></way>
 <way id="60"><nd ref="2"/><nd ref="7"/><tag k="highway" v="residential"/></way>
</osm>
)";

struct Read {
    int status = -1;
    std::string error;
    build::OsmRoads roads;
    std::vector<build::Place> places;
};

Read readFile(const std::string& path) {
    Read r;
    r.status = build::readOsm(path, build::OsmOptions{}, &r.roads, &r.places, &r.error);
    return r;
}

Read readMemory(const std::string& bytes, const char* format) {
    Read r;
    r.status = build::readOsm(bytes.data(), bytes.size(), format, "extract", build::OsmOptions{}, &r.roads,
                              &r.places, &r.error);
    return r;
}

// The same objects in the same order, written as PBF (by default
// compressed).
void writePbf(const std::string& xmlPath, const std::string& pbfPath, const char* format = "pbf") {
    osmium::io::Reader reader(xmlPath);
    osmium::io::Writer writer(osmium::io::File(pbfPath, format), osmium::io::overwrite::allow);
    while (osmium::memory::Buffer buffer = reader.read())
        writer(std::move(buffer));
    writer.close();
    reader.close();
}

TEST(OsmRead, UnsortedIdsFromFileOrMemoryInXmlOrPbf) {
    const std::string dir = makeTempDir("osm-read");
    writeText(dir + "/unsorted.osm", unsortedXml);
    writePbf(dir + "/unsorted.osm", dir + "/unsorted.osm.pbf");
    const Read fromXml = readFile(dir + "/unsorted.osm");
    ASSERT_EQ(fromXml.status, 0) << fromXml.error;
    const build::OsmRoads& roads = fromXml.roads;
    EXPECT_EQ(roads.ids, (std::vector<int64_t>{-3, 7, 12900000001, 12900000005, 12900000009}));
    ASSERT_EQ(roads.ways.size(), 2u);  // the residential street is a minor road
    EXPECT_EQ(roads.ways[0].id, 50);
    EXPECT_EQ(roads.ways[0].nodes, (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(roads.ways[1].nodes, (std::vector<uint32_t>{1, 0, 4}));
    // Node 7 keeps its first location.
    EXPECT_DOUBLE_EQ(roads.where[1].lat, 52.01);
    EXPECT_DOUBLE_EQ(roads.where[1].lon, 5.01);
    EXPECT_DOUBLE_EQ(roads.where[0].lat, 52.03);
    EXPECT_DOUBLE_EQ(roads.where[4].lon, 5.04);
    ASSERT_EQ(roads.junctionNames.size(), 1u);
    EXPECT_EQ(roads.junctionNames[0].first, 3u);
    EXPECT_EQ(roads.junctionNames[0].second, "Afrit 20 Bunnik");
    ASSERT_EQ(fromXml.places.size(), 1u);
    EXPECT_EQ(fromXml.places[0].name, "Odijk");
    EXPECT_EQ(fromXml.places[0].extra, (std::vector<std::string>{"Odijk-West", "Oud Odijk"}));

    const std::string pbf = readBytes(dir + "/unsorted.osm.pbf");
    const struct {
        const char* what;
        Read read;
    } others[] = {{"XML in memory", readMemory(unsortedXml, "osm")},
                  {"PBF file", readFile(dir + "/unsorted.osm.pbf")},
                  {"PBF in memory", readMemory(pbf, "pbf")}};
    for (const auto& [what, r] : others) {
        SCOPED_TRACE(what);
        ASSERT_EQ(r.status, 0) << r.error;
        EXPECT_EQ(r.roads.ids, roads.ids);
        ASSERT_EQ(r.roads.where.size(), roads.where.size());
        for (size_t i = 0; i < roads.where.size(); ++i) {
            EXPECT_EQ(r.roads.where[i].lat, roads.where[i].lat) << i;
            EXPECT_EQ(r.roads.where[i].lon, roads.where[i].lon) << i;
        }
        ASSERT_EQ(r.roads.ways.size(), roads.ways.size());
        for (size_t w = 0; w < roads.ways.size(); ++w) {
            EXPECT_EQ(r.roads.ways[w].id, roads.ways[w].id);
            EXPECT_EQ(r.roads.ways[w].nodes, roads.ways[w].nodes);
            EXPECT_EQ(r.roads.ways[w].name, roads.ways[w].name);
            EXPECT_EQ(r.roads.ways[w].forward, roads.ways[w].forward);
            EXPECT_EQ(r.roads.ways[w].backward, roads.ways[w].backward);
        }
        EXPECT_EQ(r.roads.junctionNames, roads.junctionNames);
        ASSERT_EQ(r.places.size(), 1u);
        EXPECT_EQ(r.places[0].name, "Odijk");
    }
    removeDir(dir);
}

// Memory or threads that run out during the read are no fault of the file:
// they are passed on for the builder's out-of-memory status, not refused as
// a file that cannot be read.
TEST(OsmRead, ResourcesRunningOutArePassedOnNotBlamedOnTheFile) {
    const std::string xml =
        "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n"
        " <node id=\"1\" lat=\"52\" lon=\"5\"/>\n <node id=\"2\" lat=\"52.01\" lon=\"5\"/>\n"
        " <way id=\"9\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"highway\" v=\"primary\"/></way>\n</osm>\n";
    auto readThrowing = [&](std::function<void()> fail) {
        build::OsmOptions options;
        options.waysRead = [&](const build::OsmRoads&) { fail(); };
        build::OsmRoads roads;
        std::vector<build::Place> places;
        std::string error;
        build::readOsm(xml.data(), xml.size(), "osm", "extract", options, &roads, &places, &error);
    };
    EXPECT_THROW(readThrowing([] { throw std::bad_alloc(); }), std::bad_alloc);
    try {
        readThrowing([] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
        EXPECT_NE(std::string(e.what()).find("could not start a thread (out of resources)"), std::string::npos)
            << e.what();
    }
    // Any other failure is still the file's, with a message.
    build::OsmOptions options;
    options.waysRead = [](const build::OsmRoads&) {
        throw std::system_error(std::make_error_code(std::errc::io_error));
    };
    build::OsmRoads roads;
    std::vector<build::Place> places;
    std::string error;
    EXPECT_EQ(build::readOsm(xml.data(), xml.size(), "osm", "extract", options, &roads, &places, &error), -1);
    EXPECT_NE(error.find("cannot read the OpenStreetMap file"), std::string::npos) << error;
}

// A PBF file on disk is read through a pipe, each blob header checked as it
// goes by: every byte arrives (the same roads and places as from memory,
// where the file is checked first), a header without a type stops the read
// wherever it lies, and a file cut short inside a blob fails with
// libosmium's own message, not a hang. (Blobs stored uncompressed, so that
// the file is larger than the feed's chunk.)
TEST(OsmRead, APbfOnDiskIsCheckedBlobByBlobAsItIsRead) {
    const std::string dir = makeTempDir("osm-read-feed");
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n";
    for (int i = 1; i <= 120000; ++i)
        xml += " <node id=\"" + std::to_string(i) + "\" lat=\"" + std::to_string(52.0 + (i % 300) * 1e-4) +
               "\" lon=\"" + std::to_string(5.0 + (i / 300) * 1e-4) + "\"" +
               (i % 20000 == 0 ? "><tag k=\"place\" v=\"town\"/><tag k=\"name\" v=\"T" + std::to_string(i) +
                                     "\"/></node>\n"
                               : "/>\n");
    for (int w = 0; w < 400; ++w) {
        xml += " <way id=\"" + std::to_string(w + 1) + "\">";
        for (int k = 0; k < 300; ++k)
            xml += "<nd ref=\"" + std::to_string(w * 300 + k + 1) + "\"/>";
        xml += "<tag k=\"highway\" v=\"primary\"/></way>\n";
    }
    xml += "</osm>\n";
    writeText(dir + "/big.osm", xml);
    writePbf(dir + "/big.osm", dir + "/big.osm.pbf", "pbf,pbf_compression=none");
    std::ifstream in(dir + "/big.osm.pbf", std::ios::binary);
    const std::string pbf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(pbf.size(), 1u << 20);

    const Read fromFile = readFile(dir + "/big.osm.pbf");
    const Read fromMemory = readMemory(pbf, "pbf");
    ASSERT_EQ(fromFile.status, 0) << fromFile.error;
    ASSERT_EQ(fromMemory.status, 0) << fromMemory.error;
    EXPECT_EQ(fromFile.roads.ways.size(), 400u);
    EXPECT_EQ(fromFile.roads.ids, fromMemory.roads.ids);
    ASSERT_EQ(fromFile.roads.where.size(), fromMemory.roads.where.size());
    for (size_t i = 0; i < fromFile.roads.where.size(); ++i)
        ASSERT_EQ(fromFile.roads.where[i].lat, fromMemory.roads.where[i].lat) << i;
    EXPECT_EQ(fromFile.places.size(), 6u);

    // Where the blob after `at` starts: its 4-byte size, its header (a type
    // string, then the body's size as a varint) and its body.
    auto nextBlob = [&](size_t at) {
        size_t headerSize = 0;
        for (int k = 0; k < 4; ++k)
            headerSize = headerSize << 8 | static_cast<unsigned char>(pbf[at + k]);
        const size_t type = at + 4, sizeAt = type + 2 + static_cast<unsigned char>(pbf[type + 1]);
        EXPECT_EQ(pbf[sizeAt], '\x18');
        size_t bodySize = 0;
        for (size_t k = sizeAt + 1, shift = 0;; ++k, shift += 7) {
            bodySize |= static_cast<size_t>(pbf[k] & 0x7f) << shift;
            if (!(pbf[k] & 0x80))
                break;
        }
        return at + 4 + headerSize + bodySize;
    };
    const size_t afterFirstData = nextBlob(nextBlob(0));
    ASSERT_LT(afterFirstData, pbf.size() / 2);
    const std::string noType("\0\0\0\x04\x4a\0\x18\x05OSMHe", 13);
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"a header without a type at the end", pbf + noType, "a BlobHeader without a type"},
        {"a header without a type after the first nodes",
         pbf.substr(0, afterFirstData) + noType + pbf.substr(afterFirstData), "a BlobHeader without a type"},
        {"cut short inside a blob", pbf.substr(0, pbf.size() / 2), "cannot read the OpenStreetMap file"},
        {"cut short inside the first header", pbf.substr(0, 6), "cannot read the OpenStreetMap file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(dir + "/bad.osm.pbf", c.bytes);
        const Read r = readFile(dir + "/bad.osm.pbf");
        EXPECT_EQ(r.status, -1);
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

// What cannot be read is refused with a message that says why.
TEST(OsmRead, BadExtractsAreRefusedWithAReason) {
    const std::string noTypePbf("\0\0\0\x04\x4a\0\x18\x05OSMHe", 13);
    const std::string head = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* format;
        const char* message;
    } cases[] = {
        {"a node missing",
         head + " <node id=\"1\" lat=\"52\" lon=\"5\"/>\n <way id=\"9\"><nd ref=\"1\"/><nd ref=\"2\"/>"
                "<tag k=\"highway\" v=\"primary\"/></way>\n</osm>\n",
         "osm", "way 9 refers to node 2, which is not in the file"},
        {"a node off the globe",
         head + " <node id=\"1\" lat=\"52\" lon=\"5\"/>\n <node id=\"2\" lat=\"95\" lon=\"5\"/>\n"
                " <way id=\"9\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"highway\" "
                "v=\"primary\"/></way>\n</osm>\n",
         "osm", "node 2 lies off the globe (95.000000, 5.000000)"},
        {"no roads",
         head + " <node id=\"1\" lat=\"52\" lon=\"5\"/>\n <way id=\"9\"><nd ref=\"1\"/><nd ref=\"1\"/>"
                "<tag k=\"highway\" v=\"primary\"/></way>\n</osm>\n",
         "osm", "no roads for cars"},
        {"XML cut short", head + " <node id=\"1\" lat=\"52\"", "osm", "cannot read the OpenStreetMap file"},
        {"no PBF", "this is no PBF file", "pbf", "cannot read the OpenStreetMap file"},
        {"an unknown format", head + "</osm>\n", "shapefile", "cannot read the OpenStreetMap file"},
        // A BlobHeader with a size but no type, which libosmium would pass
        // to strncmp as a null pointer (found by the fuzzer).
        {"a PBF blob without a type", noTypePbf, "pbf", "a BlobHeader without a type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = readMemory(c.bytes, c.format);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.error.rfind("extract: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
    const std::string dir = makeTempDir("osm-read-bad");
    writeText(dir + "/no-type.osm.pbf", noTypePbf);
    const Read r = readFile(dir + "/no-type.osm.pbf");
    EXPECT_EQ(r.status, -1);
    EXPECT_NE(r.error.find("a BlobHeader without a type"), std::string::npos) << r.error;

    // A damaged PBF whose coordinates wrapped around (the decoder keeps
    // 32 bits of them): thousands of road nodes, most of them beyond
    // 180 degrees, one place among them. Refused at its first such node
    // (it had been read as kilometres of road across the globe, and its
    // network took minutes).
    {
        std::string xml = head;
        for (int i = 1; i <= 20000; ++i) {
            const double lon = i % 3 == 0 ? 5.0 + i * 1e-4 : (i % 2 ? 190.0 : -190.0) + i * 1e-3;
            xml += " <node id=\"" + std::to_string(i) + "\" lat=\"52\" lon=\"" + std::to_string(lon) + "\"/>\n";
        }
        xml += " <node id=\"30000\" lat=\"52\" lon=\"5\"><tag k=\"place\" v=\"town\"/>"
               "<tag k=\"name\" v=\"Wrapped\"/></node>\n <way id=\"9\">";
        for (int i = 1; i <= 20000; ++i)
            xml += "<nd ref=\"" + std::to_string(i) + "\"/>";
        xml += "<tag k=\"highway\" v=\"primary\"/></way>\n</osm>\n";
        writeText(dir + "/wrapped.osm", xml);
        writePbf(dir + "/wrapped.osm", dir + "/wrapped.osm.pbf");
        const Read wrapped = readFile(dir + "/wrapped.osm.pbf");
        EXPECT_EQ(wrapped.status, -1);
        EXPECT_NE(wrapped.error.find("node 1 lies off the globe"), std::string::npos) << wrapped.error;
    }

    // A NUL inside a string of the PBF's string table (found by the
    // fuzzer): the exit's name "Bunnik" becomes "Bu", NUL, "nik", and its
    // tags no longer pair up.
    writeText(dir + "/unsorted.osm", unsortedXml);
    writePbf(dir + "/unsorted.osm", dir + "/plain.osm.pbf", "pbf,pbf_compression=none");
    std::string pbf = readBytes(dir + "/plain.osm.pbf");
    const size_t at = pbf.find("Bunnik");
    ASSERT_NE(at, std::string::npos);
    pbf[at + 2] = '\0';
    const Read nul = readMemory(pbf, "pbf");
    EXPECT_EQ(nul.status, -1);
    EXPECT_NE(nul.error.find("node 12900000005 has a tag with a NUL character"), std::string::npos)
        << nul.error;
    pbf[at + 3] = '\0';  // two NULs: the tags pair up again, the read goes on
    const Read twoNuls = readMemory(pbf, "pbf");
    EXPECT_EQ(twoNuls.status, 0) << twoNuls.error;
    removeDir(dir);
}

}  // namespace

}  // namespace zwr
