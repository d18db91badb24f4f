// zwr-route: the route between two places from the command line, as the
// planner's printed description or as JSON, GPX or GeoJSON for other programs.
//
//   zwr-route FROM TO [--criterion time|distance|cost] [--detail 0|1|2]
//                     [--divisor D] [--format text|json|gpx|geojson] [--data DIR]
//   zwr-route --list PREFIX [--data DIR]
//
// Reads the ".ra" files of the data directory the planner would use (--data DIR
// chooses one; see shell/datachoice.h). Arguments and output are UTF-8; inside, names are code page 437 as in the data files,
// and characters CP437 lacks are transliterated by the builder's table (so
// "Èze" finds the place stored as "Eze"). A place is found first by the
// planner's own rule (the text typed key by key into the entry field: the
// first letter capitalised, a key that finds no name tried in the other
// case, the first name of the list taken); where that finds nothing, by the
// first name in list order that begins with the text whatever its case and
// accents ("den haag", "UTRECHT", "exloermond").
//
// The criterion is the settings' route criterion for this query only. No data
// file is written: the search state, whose unloading rewrites "params.ra", is
// left loaded when the program ends.
//
// json, gpx and geojson give latitude and longitude, which need the data
// directory's "projection.txt" (written by zwr-build).
//
// Exit status: 0 done, 1 usage (or no projection file for a format that
// needs it), 2 data not loaded, 3 unknown place, 4 no route.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "description/description.h"
#include "description/printout.h"
#include "names/nameindex.h"
#include "names/settings.h"
#include "network/network.h"
#include "network/search.h"
#include "platform/cp437.h"
#include "shell/datachoice.h"
#include "shell/mainloop.h"
#include "shell/startup.h"
#include "zwr-build/build.h"

using namespace zwr;

namespace {

constexpr int statusUsage = 1;
constexpr int statusData = 2;
constexpr int statusUnknownPlace = 3;
constexpr int statusNoRoute = 4;

const char* const usageText =
    "usage: zwr-route FROM TO [--criterion time|distance|cost] [--detail 0|1|2]\n"
    "                         [--divisor D] [--format text|json|gpx|geojson] [--data DIR]\n"
    "       zwr-route --list PREFIX [--data DIR]\n";

const char* const helpText =
    "\n"
    "The route between two places of the data set (see --data), as the planner\n"
    "describes it. Names are UTF-8; a name is found as the planner's entry\n"
    "field finds it (the first name that begins with the text, the first letter\n"
    "capitalised), else as the first name that begins with it whatever its case and\n"
    "accents. Characters the data set's character set lacks are written as their\n"
    "closest letters (\"\xC3\x88ze\" finds \"Eze\").\n"
    "\n"
    "  --criterion C  what the route minimises, for this query only (the settings\n"
    "                 file is never changed): time (fastest), distance (shortest)\n"
    "                 or cost (cheapest: time and distance by the settings' rates).\n"
    "                 Default: the criterion of the settings file.\n"
    "  --detail N     the description's detail, as the planner's Tab: 0 every place\n"
    "                 on the way, 1 cities only, 2 cities and towns (default 2).\n"
    "                 --mode N is the same.\n"
    "  --divisor D    shown distances divided by D, as the planner's argument.\n"
    "  --format F     text: the printed description (default); json: the rows, the\n"
    "                 totals and every node of the route with its network and WGS84\n"
    "                 coordinates; gpx: GPX 1.1 with a route point per row and a\n"
    "                 track of every node, for a satnav or a map; geojson: the route\n"
    "                 as a LineString and a Point per row. json, gpx and geojson need\n"
    "                 the data directory's projection.txt, which zwr-build writes.\n"
    "  --list PREFIX  the ten names the planner's completion list shows for PREFIX.\n"
    "  --data DIR     the data directory (default: as the planner finds it, see zwr(1)).\n"
    "  --help         this text.\n"
    "  --version      the program's version.\n"
    "\n"
    "Examples:\n"
    "  zwr-route \"Tweede Exlo\xC3\xABrmond\" Assen\n"
    "  zwr-route \"den haag\" UTRECHT --criterion distance --detail 1\n"
    "  zwr-route Amsterdam Maastricht --format gpx > trip.gpx\n"
    "  zwr-route --list Oost\n"
    "\n"
    "Exit status: 0 done, 1 usage or no projection file, 2 data not loaded,\n"
    "3 unknown place, 4 no route.\n";

enum class Format { text, json, gpx, geojson };

// ---- finding places ---------------------------------------------------------

bool isLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}
bool isUpperAscii(char c) {
    return c >= 'A' && c <= 'Z';
}

// The ordinal the entry field's list stands on after `cp437` was typed key by
// key, or noOrdinal when the field refuses one of the keys.
Ordinal ordinalAsTyped(const std::string& cp437) {
    std::string buffer;
    Ordinal ordinal = noOrdinal;
    for (const char c : cp437) {
        buffer.push_back(c);
        if (isLowerAscii(buffer[0]))
            buffer[0] = static_cast<char>(buffer[0] - 32);
        ordinal = placeOrdinalOfText(buffer.c_str());
        if (ordinal == noOrdinal) {
            char& last = buffer.back();
            if (isUpperAscii(last))
                last = static_cast<char>(last + 32);
            else if (isLowerAscii(last))
                last = static_cast<char>(last - 32);
            ordinal = placeOrdinalOfText(buffer.c_str());
            if (ordinal == noOrdinal)
                return noOrdinal;
        }
    }
    return ordinal;
}

// The last ordinal the completion list offers: the names from the first "~"
// name on are never shown.
Ordinal lastOfferedOrdinal() {
    const Ordinal tilde = placeOrdinalOfText("~");
    return tilde != noOrdinal ? tilde - 1 : placeNameCount() - 1;
}

// The names that begin with `cp437` whatever their case and accents, in list
// order (the names, then the other known names); then those with a later word
// that begins so ("exloermond" finds "Tweede Exlo\x89rmond"). At most `limit`.
std::vector<Ordinal> ordinalsIgnoringCaseAndAccents(const std::string& cp437, size_t limit) {
    std::vector<Ordinal> found;
    const std::string key = cp437MatchingKey(cp437);
    if (key.empty())
        return found;
    std::vector<std::pair<Ordinal, std::string>> names;  // ordinal and matching key
    const Ordinal last = lastOfferedOrdinal();
    for (Ordinal o = 0; o <= last; ++o)
        if (const char* name = placeNameByOrdinal(o))
            names.emplace_back(o, cp437MatchingKey(name));
    for (Ordinal o = placeNameTotal;; ++o) {
        const char* name = placeNameByOrdinal(o);
        if (name == nullptr)
            break;
        names.emplace_back(o, cp437MatchingKey(name));
    }
    for (const auto& [o, name] : names)
        if (found.size() < limit && name.compare(0, key.size(), key) == 0)
            found.push_back(o);
    for (const auto& [o, name] : names) {
        if (found.size() >= limit)
            break;
        for (size_t i = 1; i < name.size(); ++i) {
            const char before = name[i - 1];
            if ((before == ' ' || before == '-' || before == '\'') && name.compare(i, key.size(), key) == 0) {
                found.push_back(o);
                break;
            }
        }
    }
    return found;
}

Ordinal findPlaceOrdinal(const std::string& cp437) {
    if (cp437.empty())
        return noOrdinal;
    const Ordinal typed = ordinalAsTyped(cp437);
    if (typed != noOrdinal)
        return typed;
    const std::vector<Ordinal> found = ordinalsIgnoringCaseAndAccents(cp437, 1);
    return found.empty() ? noOrdinal : found[0];
}

// The node the planner takes for the name it put into the field.
NodeId placeNode(const std::string& cp437, std::string* name) {
    const Ordinal o = findPlaceOrdinal(cp437);
    if (o == noOrdinal)
        return noNode;
    const char* found = placeNameByOrdinal(o);
    if (found == nullptr)
        return noNode;
    *name = found;
    return nodeOfPlaceText(name->c_str());
}

// The names of the completion list for `prefix`, as fillListDown shows them;
// where the planner's rule finds nothing, the first ten names found whatever
// case and accents.
std::vector<std::string> completionList(const std::string& cp437) {
    std::vector<std::string> names;
    const Ordinal last = lastOfferedOrdinal();
    Ordinal cursor = cp437.empty() ? 0 : ordinalAsTyped(cp437);
    if (cursor != noOrdinal) {
        for (int i = 0; i < 10; ++i) {
            const char* name = placeNameByOrdinal(cursor);
            if (name == nullptr)
                break;
            names.push_back(name);
            if (cursor == last)
                break;
            ++cursor;
        }
        return names;
    }
    for (const Ordinal o : ordinalsIgnoringCaseAndAccents(cp437, 10))
        names.push_back(placeNameByOrdinal(o));
    return names;
}

// ---- output -----------------------------------------------------------------

// The printout's text, collected in CP437 and written in UTF-8.
std::string printed;
int printToString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[512];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        printed.append(buffer, static_cast<size_t>(std::min(n, static_cast<int>(sizeof buffer) - 1)));
    return n;
}

void writeUtf8(const std::string& cp437) {
    const std::string utf8 = cp437ToUtf8(cp437);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

std::string trimmed(const char* text, size_t size) {
    std::string s(text, strnlen(text, size));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    return s;
}

std::string jsonString(const std::string& cp437) {
    std::string out = "\"";
    for (const char c : cp437ToUtf8(cp437)) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string xmlText(const std::string& cp437) {
    std::string out;
    for (const char c : cp437ToUtf8(cp437)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20)  // XML 1.0 has no other controls
                    out += c;
        }
    }
    return out;
}

std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Kilometres as shown: tenths after the divisor, one decimal.
std::string km(uint16_t hectometres) {
    const uint16_t d = shownDistance(hectometres);
    return formatted("%u.%u", static_cast<unsigned>(d / 10), static_cast<unsigned>(d % 10));
}

struct Point {
    uint16_t x, y;
    double lat, lon;
};

Point pointOfNode(NodeId n, const build::Projection& projection) {
    Point p;
    p.x = network.nodes[n].x;
    p.y = network.nodes[n].y;
    const build::GeoPoint g = projection.unproject(p.x, p.y);
    p.lat = g.lat;
    p.lon = g.lon;
    return p;
}

struct RouteOutput {
    std::string fromName, toName;  // CP437
    int16_t rows = 0;
    std::vector<NodeId> rowNodes;
    std::vector<NodeId> nodes;  // the route in driving order
};

// The nodes of the route, as the description walks it.
std::vector<NodeId> routeNodes(NodeId from, NodeId to) {
    std::vector<NodeId> nodes{from};
    NodeId q = from;
    for (uint32_t steps = 0; q != to && steps < network.nodeCount; ++steps) {
        const LinkId k = nextRouteLink(q);
        if (k == noLink || network.links[k].farNode >= network.nodeCount)
            break;
        q = network.links[k].farNode;
        nodes.push_back(q);
    }
    return nodes;
}

void writeJson(const RouteOutput& trip, const build::Projection& projection) {
    std::string out = "{\n";
    out += "  \"from\": " + jsonString(trip.fromName) + ",\n";
    out += "  \"to\": " + jsonString(trip.toName) + ",\n";
    out += "  \"rows\": [\n";
    for (int16_t i = 0; i < trip.rows; ++i) {
        const DescriptionRow& r = descriptionTable[i];
        const Point p = pointOfNode(trip.rowNodes[i], projection);
        out += "    {\"location\": " + jsonString(trimmed(r.location, sizeof r.location)) +
               ", \"road\": " + jsonString(trimmed(r.road, sizeof r.road)) +
               formatted(", \"minutes\": %u, \"km\": ", static_cast<unsigned>(r.legMinutes)) +
               km(r.legDistance) +
               formatted(", \"x\": %u, \"y\": %u, \"lat\": %.7f, \"lon\": %.7f}", p.x, p.y, p.lat, p.lon) +
               (i + 1 < trip.rows ? ",\n" : "\n");
    }
    out += "  ],\n";
    out += formatted("  \"totals\": {\"minutes\": %u, \"km\": ", static_cast<unsigned>(routeMinutes)) +
           km(routeDistance) + "},\n";
    out += "  \"nodes\": [\n";
    for (size_t i = 0; i < trip.nodes.size(); ++i) {
        const Point p = pointOfNode(trip.nodes[i], projection);
        out += formatted("    {\"x\": %u, \"y\": %u, \"lat\": %.7f, \"lon\": %.7f}", p.x, p.y, p.lat, p.lon) +
               (i + 1 < trip.nodes.size() ? ",\n" : "\n");
    }
    out += "  ]\n}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void writeGpx(const RouteOutput& trip, const build::Projection& projection) {
    const std::string title = xmlText(trip.fromName) + " - " + xmlText(trip.toName);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"zwr-route\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    out += "  <rte>\n    <name>" + title + "</name>\n";
    for (int16_t i = 0; i < trip.rows; ++i) {
        const DescriptionRow& r = descriptionTable[i];
        const Point p = pointOfNode(trip.rowNodes[i], projection);
        out += formatted("    <rtept lat=\"%.7f\" lon=\"%.7f\">\n", p.lat, p.lon);
        out += "      <name>" + xmlText(trimmed(r.location, sizeof r.location)) + "</name>\n";
        if (i + 1 < trip.rows)
            out += formatted("      <cmt>%u min, ", static_cast<unsigned>(r.legMinutes)) + km(r.legDistance) +
                   " km</cmt>\n";
        const std::string road = trimmed(r.road, sizeof r.road);
        if (!road.empty())
            out += "      <desc>" + xmlText(road) + "</desc>\n";
        out += "    </rtept>\n";
    }
    out += "  </rte>\n  <trk>\n    <name>" + title + "</name>\n    <trkseg>\n";
    for (const NodeId n : trip.nodes) {
        const Point p = pointOfNode(n, projection);
        out += formatted("      <trkpt lat=\"%.7f\" lon=\"%.7f\"/>\n", p.lat, p.lon);
    }
    out += "    </trkseg>\n  </trk>\n</gpx>\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void writeGeoJson(const RouteOutput& trip, const build::Projection& projection) {
    std::string out = "{\"type\": \"FeatureCollection\", \"features\": [\n";
    out += "  {\"type\": \"Feature\", \"properties\": {\"from\": " + jsonString(trip.fromName) +
           ", \"to\": " + jsonString(trip.toName) +
           formatted(", \"minutes\": %u, \"km\": ", static_cast<unsigned>(routeMinutes)) + km(routeDistance) +
           "},\n   \"geometry\": {\"type\": \"LineString\", \"coordinates\": [";
    for (size_t i = 0; i < trip.nodes.size(); ++i) {
        const Point p = pointOfNode(trip.nodes[i], projection);
        out += formatted("%s[%.7f, %.7f]", i == 0 ? "" : ", ", p.lon, p.lat);
    }
    out += "]}}";
    for (int16_t i = 0; i < trip.rows; ++i) {
        const DescriptionRow& r = descriptionTable[i];
        const Point p = pointOfNode(trip.rowNodes[i], projection);
        out += ",\n  {\"type\": \"Feature\", \"properties\": {\"location\": " +
               jsonString(trimmed(r.location, sizeof r.location)) +
               ", \"road\": " + jsonString(trimmed(r.road, sizeof r.road)) +
               formatted(", \"minutes\": %u, \"km\": ", static_cast<unsigned>(r.legMinutes)) +
               km(r.legDistance) +
               formatted("},\n   \"geometry\": {\"type\": \"Point\", \"coordinates\": [%.7f, %.7f]}}", p.lon,
                         p.lat);
    }
    out += "\n]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// Reads the data directory's projection file; false with a message.
bool readProjection(build::Projection* projection, std::string* error) {
    const char* path = dataFilePath(build::projectionFileName);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = std::string("the data directory has no ") + build::projectionFileName +
                 " (zwr-build writes it), so the route has no latitude and longitude; --format text "
                 "needs none";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string why;
    if (!build::Projection::parseFileText(text.str(), projection, &why)) {
        *error = std::string(build::projectionFileName) + ": " + why;
        return false;
    }
    return true;
}

int usageError(const char* format, const char* value) {
    std::fprintf(stderr, "zwr-route: ");
    std::fprintf(stderr, format, value);
    std::fprintf(stderr, "\n%s", usageText);
    return statusUsage;
}

}  // namespace

int main(int argc, char** argv) {
    const char* fromText = nullptr;
    const char* toText = nullptr;
    const char* listPrefix = nullptr;
    int16_t detail = 2;
    int criterion = -1;
    Format format = Format::text;
    const char* divisorText = nullptr;
    const char* dataOption = nullptr;

    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((std::strcmp(a, "--detail") == 0 || std::strcmp(a, "--mode") == 0) && hasValue) {
            const char* value = argv[++i];
            if (std::strlen(value) != 1 || value[0] < '0' || value[0] > '2')
                return usageError("detail must be 0, 1 or 2, not \"%s\"", value);
            detail = static_cast<int16_t>(value[0] - '0');
        } else if (std::strcmp(a, "--criterion") == 0 && hasValue) {
            const char* value = argv[++i];
            static const char* const names[] = {"time", "distance", "cost"};
            criterion = -1;
            for (int c = 0; c < 3; ++c)
                if (std::strcmp(value, names[c]) == 0)
                    criterion = c;
            if (criterion < 0)
                return usageError("criterion must be time, distance or cost, not \"%s\"", value);
        } else if (std::strcmp(a, "--format") == 0 && hasValue) {
            const char* value = argv[++i];
            if (std::strcmp(value, "text") == 0)
                format = Format::text;
            else if (std::strcmp(value, "json") == 0)
                format = Format::json;
            else if (std::strcmp(value, "gpx") == 0)
                format = Format::gpx;
            else if (std::strcmp(value, "geojson") == 0)
                format = Format::geojson;
            else
                return usageError("format must be text, json, gpx or geojson, not \"%s\"", value);
        } else if (std::strcmp(a, "--divisor") == 0 && hasValue) {
            divisorText = argv[++i];
        } else if (std::strcmp(a, "--list") == 0 && hasValue) {
            listPrefix = argv[++i];
        } else if (std::strcmp(a, "--data") == 0 && hasValue) {
            dataOption = argv[++i];
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::printf("%s%s", usageText, helpText);
            return 0;
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("zwr-route %s\n", ZWR_VERSION);
            return 0;
        } else if (std::strncmp(a, "--", 2) == 0 && a[2] != '\0') {
            return usageError(hasValue ? "unknown option \"%s\"" : "unknown option or missing value: \"%s\"",
                              a);
        } else if (fromText == nullptr) {
            fromText = a;
        } else if (toText == nullptr) {
            toText = a;
        } else {
            return usageError("one place too many: \"%s\"", a);
        }
    }
    if (listPrefix != nullptr ? fromText != nullptr : (fromText == nullptr || toText == nullptr)) {
        std::fprintf(stderr, "%s", usageText);
        return statusUsage;
    }

    // The divisor is read with the planner's own rule for its command line.
    if (divisorText != nullptr) {
        char programName[] = "zwr-route";
        char* divisorArgs[] = {programName, const_cast<char*>(divisorText), nullptr};
        distanceDivisor = parseDistanceDivisor(2, divisorArgs);
    } else {
        distanceDivisor = 1.0;
    }

    // No video mode is set: the description also draws its rows into the
    // panel while it builds, and without a display mode every drawing call
    // returns at once. The rows and totals it prints do not depend on the
    // screen; a display would only cost start-up time (a frame buffer to clear,
    // a backend to choose).

    selectDataDirectory("zwr-route", dataOption);
    if (loadNetworkData(31) == -1) {
        std::fprintf(stderr, "zwr-route: the road network could not be loaded from %s\n",
                     selectedDataDirectory());
        return statusData;
    }

    if (listPrefix != nullptr) {
        const std::vector<std::string> names = completionList(utf8ToCp437(listPrefix));
        if (names.empty()) {
            std::fprintf(stderr, "zwr-route: no place begins with \"%s\"\n", listPrefix);
            return statusUnknownPlace;
        }
        for (const std::string& name : names)
            writeUtf8(name + "\n");
        std::fflush(stdout);
        return 0;
    }

    build::Projection projection;
    if (format != Format::text) {
        std::string error;
        if (!readProjection(&projection, &error)) {
            std::fprintf(stderr, "zwr-route: %s\n", error.c_str());
            return statusUsage;
        }
    }

    static DescriptionRow table[descriptionTableRows];
    descriptionTable = table;

    RouteOutput trip;
    const NodeId from = placeNode(utf8ToCp437(fromText), &trip.fromName);
    if (from == noNode) {
        std::fprintf(stderr, "zwr-route: unknown place \"%s\"\n", fromText);
        return statusUnknownPlace;
    }
    const NodeId to = placeNode(utf8ToCp437(toText), &trip.toName);
    if (to == noNode) {
        std::fprintf(stderr, "zwr-route: unknown place \"%s\"\n", toText);
        return statusUnknownPlace;
    }

    // For this query only: the settings are never written back.
    if (criterion >= 0) {
        routeCriterion = static_cast<uint16_t>(criterion);
        costFactorsStale = true;
    }

    const int16_t rows = buildDescription(from, to, detail);
    if (rows == 0) {
        if (from == to)
            std::fprintf(stderr, "zwr-route: no route: \"%s\" and \"%s\" are the same place\n", fromText,
                         toText);
        else
            std::fprintf(stderr, "zwr-route: no route from \"%s\" to \"%s\"\n", fromText, toText);
        return statusNoRoute;
    }

    if (format == Format::text) {
        writeDescriptionText(printToString, "\n", false, from, to, rows);
        writeUtf8(printed);
        std::fflush(stdout);
        // Nothing is unloaded: unloading the search state would rewrite "params.ra".
        return 0;
    }

    trip.rows = rows;
    trip.rowNodes.assign(descriptionRowNodes, descriptionRowNodes + rows);
    trip.nodes = routeNodes(from, to);
    if (format == Format::json)
        writeJson(trip, projection);
    else if (format == Format::gpx)
        writeGpx(trip, projection);
    else
        writeGeoJson(trip, projection);
    std::fflush(stdout);
    return 0;
}
