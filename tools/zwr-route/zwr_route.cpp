// zwr-route: the route between two places from the command line, as the
// planner's printed description or as JSON, GPX or GeoJSON for other programs.
//
//   zwr-route [options] FROM TO
//   zwr-route --list PREFIX [--data DIR]
//
// The options are those of the table below (GNU style: "--format=json",
// "--" before a place that begins with "-"); --help prints them.
//
// Reads the ".ra" files of the data directory the planner would use (--data DIR
// chooses one; see shell/datachoice.h). Arguments and output are UTF-8; inside,
// names are code page 437 as in the data files, and characters CP437 lacks are
// transliterated by the builder's table (so "Èze" finds the place stored as
// "Eze"). A place is found first by the planner's own rule (the text typed key
// by key into the entry field: the first letter capitalised, a key that finds
// no name tried in the other case, the first name of the list taken); where
// that finds nothing, by the first name in list order that begins with the
// text whatever its case and accents ("den haag", "UTRECHT", "exloermond");
// where that finds nothing either, the error names up to five near names
// (route/suggest.h).
//
// The criterion is the settings' route criterion for this query only. No data
// file is written: the search state, whose unloading rewrites "params.ra", is
// left loaded when the program ends.
//
// json, gpx and geojson give latitude and longitude, which need the data
// directory's "projection.txt" (written by zwr-build). With --format json an
// error is a JSON object on standard error.
//
// Exit status: 0 done, 1 usage (or no projection file for a format that
// needs it, or standard output could not be written), 2 data not loaded,
// 3 unknown place, 4 no route.
#include <algorithm>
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
#include "description/divisor.h"
#include "description/printout.h"
#include "names/nameindex.h"
#include "names/settings.h"
#include "network/network.h"
#include "network/search.h"
#include "platform/cp437.h"
#include "platform/printable.h"
#include "shell/datachoice.h"
#include "shell/mainloop.h"
#include "shell/startup.h"
#include "cli/options.h"
#include "cli/output.h"
#include "zwr-build/build.h"
#include "zwr-route/suggest.h"

using namespace zwr;

namespace {

constexpr int statusUsage = 1;
constexpr int statusData = 2;
constexpr int statusUnknownPlace = 3;
constexpr int statusNoRoute = 4;

const char usageText[] =
    "usage: zwr-route [options] FROM TO\n"
    "       zwr-route --list PREFIX [--data DIR]\n";

const char aboutText[] =
    "\n"
    "The route between two places of the data set (see --data), as the planner\n"
    "describes it. Names are UTF-8; a name is found as the planner's entry\n"
    "field finds it (the first name that begins with the text, the first letter\n"
    "capitalised), else as the first name that begins with it whatever its case and\n"
    "accents. Characters the data set's character set lacks are written as their\n"
    "closest letters (\"\xC3\x88ze\" finds \"Eze\"). A name that finds no place is\n"
    "answered with up to five near names. Options may come before, between or after\n"
    "the places, as --detail 0 or --detail=0; after -- every word is a place.\n"
    "\n";

const cli::Option options[] = {
    {"--criterion", "C",
     "what the route minimises, for this query only (the settings\n"
     "file is never changed): time (fastest), distance (shortest)\n"
     "or cost (cheapest: time and distance by the settings' rates).\n"
     "Default: the criterion of the settings file."},
    {"--detail", "N",
     "the description's detail, as the planner's Tab: 0 every place\n"
     "on the way, 1 cities only, 2 cities and towns (default 2).\n"
     "--mode N is the same.",
     "--mode"},
    {"--divisor", "D",
     "shown distances divided by D, a number from 1 to 65535, as\n"
     "the planner's argument (1.609: miles)."},
    {"--format", "F",
     "text: the printed description (default); json: the rows, the\n"
     "totals and every node of the route with its network and WGS84\n"
     "coordinates; gpx: GPX 1.1 with a route point per row and a\n"
     "track of every node, for a satnav or a map; geojson: the route\n"
     "as a LineString and a Point per row. json, gpx and geojson need\n"
     "the data directory's projection.txt, which zwr-build writes.\n"
     "With json an error is a JSON object on standard error:\n"
     "{\"error\": MESSAGE, \"status\": N} and, for an unknown place,\n"
     "\"suggestions\": [NAMES]."},
    {"--quiet", nullptr,
     "text only: the rows and the totals line, without the\n"
     "printout's heading, blank lines and closing line.",
     "-q"},
    {"--list", "PREFIX",
     "the ten names the planner's completion list shows for PREFIX\n"
     "(a JSON array with --format json)."},
    {"--data", "DIR", "the data directory (default: as the planner finds it, see zwr(1))."},
    {"--help", nullptr, "this text.", "-h"},
    {"--version", nullptr, "the program's version."},
};

const char examplesText[] =
    "\n"
    "Examples:\n"
    "  zwr-route \"Tweede Exlo\xC3\xABrmond\" Assen\n"
    "  zwr-route \"den haag\" UTRECHT --criterion distance --detail 1\n"
    "  zwr-route Amsterdam Maastricht --format=gpx > trip.gpx\n"
    "  zwr-route --quiet Utrecht Zwolle | grep Totaal\n"
    "  zwr-route --list Oost\n"
    "\n"
    "Exit status: 0 done, 1 usage, no projection file or standard output not\n"
    "written, 2 data not loaded, 3 unknown place, 4 no route.\n";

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
// Every name the completion list can offer, then the other known names, in
// list order, each with its matching key.
std::vector<std::pair<Ordinal, std::string>> offeredNameKeys() {
    std::vector<std::pair<Ordinal, std::string>> names;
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
    return names;
}

std::vector<Ordinal> ordinalsIgnoringCaseAndAccents(const std::string& cp437, size_t limit) {
    std::vector<Ordinal> found;
    const std::string key = cp437MatchingKey(cp437);
    if (key.empty())
        return found;
    const std::vector<std::pair<Ordinal, std::string>> names = offeredNameKeys();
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

// Control characters of the data (other than the line ends) never reach the
// terminal as they are.
void writeUtf8(const std::string& cp437) {
    const std::string utf8 = replaceControls(cp437ToUtf8(cp437), '?', "\n");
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

// ---- the command line and its errors ------------------------------------------

// What the command line asks for.
struct Request {
    std::vector<std::string> places;  // UTF-8, as given
    const char* listPrefix = nullptr;
    int16_t detail = 2;
    int criterion = -1;  // the settings' own
    Format format = Format::text;
    bool quiet = false;
    double divisor = 1.0;
    const char* dataOption = nullptr;
};

// Errors go to standard error in the output's kind: plain lines, or with
// --format json one JSON object.
Format errorFormat = Format::text;

// A JSON string of UTF-8 text; a byte that is not part of well-formed UTF-8
// becomes U+FFFD, so that the object stays valid whatever was typed.
std::string jsonUtf8(const std::string& utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        for (size_t k = 1; k < length; ++k)
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80)
                length = 0;
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += formatted("\\u%04x", static_cast<unsigned>(c));
        } else {
            out.append(utf8, i, length);
        }
        i += length;
    }
    return out + "\"";
}

int fail(int status, const std::string& message, const std::vector<std::string>& suggestions = {},
         bool usage = false) {
    if (errorFormat == Format::json) {
        std::string out = "{\"error\": " + jsonUtf8(message) + formatted(", \"status\": %d", status);
        if (status == statusUnknownPlace) {
            out += ", \"suggestions\": [";
            for (size_t i = 0; i < suggestions.size(); ++i)
                out += (i == 0 ? "" : ", ") + jsonUtf8(suggestions[i]);
            out += "]";
        }
        std::fprintf(stderr, "%s}\n", out.c_str());
        return status;
    }
    std::fprintf(stderr, "zwr-route: %s\n", escapeForMessage(message).c_str());
    if (!suggestions.empty()) {
        std::fprintf(stderr, "did you mean:\n");
        for (const std::string& name : suggestions)
            std::fprintf(stderr, "  %s\n", escapeForMessage(name).c_str());
    }
    if (usage)
        std::fputs(usageText, stderr);
    return status;
}

int usageError(const std::string& message) {
    return fail(statusUsage, message, {}, true);
}

bool formatOfText(const std::string& text, Format* format) {
    static const std::pair<const char*, Format> names[] = {
        {"text", Format::text}, {"json", Format::json}, {"gpx", Format::gpx}, {"geojson", Format::geojson}};
    for (const auto& [name, f] : names)
        if (text == name) {
            *format = f;
            return true;
        }
    return false;
}

// Reads the command line into `request`; 0, or the status to end with (after
// --help or --version, 0 is returned through `done`).
int readCommandLine(int argc, char** argv, Request* request, bool* done) {
    const cli::ParseResult parsed = cli::parseArguments(argc, argv, options);
    for (const cli::Argument& a : parsed.arguments) {
        if (cli::is(a, "--help")) {
            std::fputs(usageText, stdout);
            std::fputs(aboutText, stdout);
            cli::printOptionHelp(stdout, options, 17);
            std::fputs(examplesText, stdout);
            *done = true;
            return 0;
        }
        if (cli::is(a, "--version")) {
            std::printf("zwr-route %s\n", ZWR_VERSION);
            *done = true;
            return 0;
        }
        // Known first, so that every error is reported in the format asked for.
        if (cli::is(a, "--format") && formatOfText(a.value, &request->format))
            errorFormat = request->format;
    }
    if (!parsed.error.empty())
        return usageError(parsed.error);
    for (const cli::Argument& a : parsed.arguments) {
        const std::string& v = a.value;
        if (a.option == nullptr) {
            request->places.push_back(v);
        } else if (cli::is(a, "--detail")) {
            if (v.size() != 1 || v[0] < '0' || v[0] > '2')
                return usageError("detail must be 0, 1 or 2, not \"" + v + "\"");
            request->detail = static_cast<int16_t>(v[0] - '0');
        } else if (cli::is(a, "--criterion")) {
            static const char* const names[] = {"time", "distance", "cost"};
            request->criterion = -1;
            for (int c = 0; c < 3; ++c)
                if (v == names[c])
                    request->criterion = c;
            if (request->criterion < 0)
                return usageError("criterion must be time, distance or cost, not \"" + v + "\"");
        } else if (cli::is(a, "--format")) {
            if (!formatOfText(v, &request->format))
                return usageError("format must be text, json, gpx or geojson, not \"" + v + "\"");
        } else if (cli::is(a, "--divisor")) {
            if (!distanceDivisorOfText(v.c_str(), &request->divisor))
                return usageError("divisor must be a number from 1 to 65535, not \"" + v + "\"");
        } else if (cli::is(a, "--quiet")) {
            request->quiet = true;
        } else if (cli::is(a, "--list")) {
            request->listPrefix = a.value.c_str();
        } else if (cli::is(a, "--data")) {
            request->dataOption = a.value.c_str();
        }
    }
    // The values point into `parsed`; they are kept for the whole run.
    static std::string keptList, keptData;
    if (request->listPrefix != nullptr)
        request->listPrefix = (keptList = request->listPrefix).c_str();
    if (request->dataOption != nullptr)
        request->dataOption = (keptData = request->dataOption).c_str();
    if (request->listPrefix != nullptr && !request->places.empty())
        return usageError("--list takes no places: \"" + request->places[0] + "\"");
    if (request->listPrefix == nullptr && request->places.size() < 2)
        return usageError(request->places.empty() ? "FROM and TO are missing" : "TO is missing");
    if (request->places.size() > 2)
        return usageError("one place too many: \"" + request->places[2] + "\"");
    return 0;
}

// ---- running ----------------------------------------------------------------

// The names near a text that found no place, in UTF-8 without the list's
// markers, for the error's "did you mean". At equal distance cities come
// before towns ('*') and towns before villages ('+'), then the list's order.
std::vector<std::string> nearPlaceNames(const std::string& cp437) {
    std::vector<std::pair<Ordinal, std::string>> offered = offeredNameKeys();
    auto rank = [](Ordinal o) {
        const char marker = placeNameByOrdinal(o)[0];
        return marker == '+' ? 2 : marker == '*' ? 1 : 0;
    };
    std::stable_sort(offered.begin(), offered.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    std::vector<std::string> names, keys;
    std::vector<Ordinal> ordinals;
    for (const auto& [o, key] : offered) {
        ordinals.push_back(o);
        const char* name = placeNameByOrdinal(o);
        const size_t skip = std::strspn(name, "+*");
        names.push_back(cp437ToUtf8(name + skip));
        keys.push_back(key.substr(std::min(skip, key.size())));
    }
    // One name per place: the nearest of its names.
    std::vector<std::string> near;
    std::vector<NodeId> places;
    for (const size_t i : route::nearestNames(cp437MatchingKey(cp437), keys, keys.size())) {
        const NodeId node = nodeOfPlaceText(placeNameByOrdinal(ordinals[i]));
        if (std::find(places.begin(), places.end(), node) != places.end())
            continue;
        places.push_back(node);
        near.push_back(names[i]);
        if (near.size() == 5)
            break;
    }
    return near;
}

int unknownPlace(const std::string& utf8) {
    return fail(statusUnknownPlace, "unknown place \"" + utf8 + "\"", nearPlaceNames(utf8ToCp437(utf8)));
}

// The lines of the printout a script wants: the rows (between the rules under
// the column heading and above the totals) and the totals line.
std::string quietText(const std::string& printout) {
    std::string out;
    int rules = 0;
    size_t start = 0;
    while (start < printout.size() && rules < 4) {
        size_t end = printout.find('\n', start);
        end = end == std::string::npos ? printout.size() : end + 1;
        const std::string line = printout.substr(start, end - start);
        if (line.compare(0, 3, "---") == 0)
            ++rules;
        else if (rules == 2)
            out += line;
        else if (rules == 3) {
            out += line;
            break;
        }
        start = end;
    }
    return out;
}

int listNames(const Request& request) {
    const std::vector<std::string> names = completionList(utf8ToCp437(request.listPrefix));
    if (names.empty())
        return fail(statusUnknownPlace, std::string("no place begins with \"") + request.listPrefix + "\"",
                    nearPlaceNames(utf8ToCp437(request.listPrefix)));
    if (request.format == Format::json) {
        std::string out = "[";
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0 ? "" : ", ") + jsonString(names[i]);
        std::printf("%s]\n", out.c_str());
        return 0;
    }
    for (const std::string& name : names)
        writeUtf8(name + "\n");
    return 0;
}

int planRoute(const Request& request) {
    RouteOutput trip;
    const std::string& fromText = request.places[0];
    const std::string& toText = request.places[1];
    const NodeId from = placeNode(utf8ToCp437(fromText), &trip.fromName);
    if (from == noNode)
        return unknownPlace(fromText);
    const NodeId to = placeNode(utf8ToCp437(toText), &trip.toName);
    if (to == noNode)
        return unknownPlace(toText);

    static DescriptionRow table[descriptionTableRows];
    descriptionTable = table;

    // For this query only: the settings are never written back.
    if (request.criterion >= 0) {
        routeCriterion = static_cast<uint16_t>(request.criterion);
        costFactorsStale = true;
    }

    const int16_t rows = buildDescription(from, to, request.detail);
    if (rows == 0) {
        if (from == to)
            return fail(statusNoRoute,
                        "no route: \"" + fromText + "\" and \"" + toText + "\" are the same place");
        return fail(statusNoRoute, "no route from \"" + fromText + "\" to \"" + toText + "\"");
    }

    // Nothing is unloaded: unloading the search state would rewrite "params.ra".
    if (request.format == Format::text) {
        writeDescriptionText(printToString, "\n", false, from, to, rows);
        writeUtf8(request.quiet ? quietText(printed) : printed);
        return 0;
    }
    build::Projection projection;
    std::string error;
    if (!readProjection(&projection, &error))
        return fail(statusUsage, error);
    trip.rows = rows;
    trip.rowNodes.assign(descriptionRowNodes, descriptionRowNodes + rows);
    trip.nodes = routeNodes(from, to);
    if (request.format == Format::json)
        writeJson(trip, projection);
    else if (request.format == Format::gpx)
        writeGpx(trip, projection);
    else
        writeGeoJson(trip, projection);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is checked as the program ends, whatever the path.
    cli::checkStandardOutputAtExit("zwr-route");
    Request request;
    bool done = false;
    if (const int status = readCommandLine(argc, argv, &request, &done); status != 0 || done)
        return status;
    distanceDivisor = request.divisor;

    // No video mode is set: the description also draws its rows into the
    // panel while it builds, and without a display mode every drawing call
    // returns at once. The rows and totals it prints do not depend on the
    // screen; a display would only cost start-up time (a frame buffer to clear,
    // a backend to choose).
    // Only reads: the installed set serves in place when no copy can be made.
    // When no directory was found, the message named every place tried.
    if (chooseDataDirectory("zwr-route", request.dataOption, true) != DataChoice::found)
        return statusData;
    if (loadNetworkData(31) == -1) {
        reportSettingsProblem("zwr-route");
        return fail(statusData, std::string("the road network could not be loaded from ") +
                                    selectedDataDirectory());
    }
    return request.listPrefix != nullptr ? listNames(request) : planRoute(request);
}
