// zwr-build: writes a complete data directory for the planner.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include <unistd.h>

#include "cli/options.h"
#include "cli/output.h"
#include "platform/printable.h"
#include "zwr-build/build.h"
#include "zwr-build/osmrules.h"

using namespace zwr;

namespace {

// Printed after the message for an unexpected argument or an unknown option, and at the head of
// the help, so it carries its own closing newline.
const char usageLine[] = "usage: zwr-build [options] --out DIR\n";

const char aboutText[] =
    "\n"
    "Writes every \".ra\" file the planner reads into DIR. The files are built in a\n"
    "temporary directory beside DIR, which takes DIR's place in one step when all of\n"
    "them are written (the old DIR's other files and its params.ra go with it), so\n"
    "DIR holds the old set or the new, never a mix. Beside them goes \"projection.txt\",\n"
    "the projection of the network coordinates with its parameters (the planner does\n"
    "not read it; zwr-route turns coordinates back into latitude and longitude by it).\n";

// The one table both cli::parseArguments and cli::printOptionHelp receive, so the help lists
// options in this order. Entries with neither a name nor a value name carry only a heading text.
// The help texts repeat the ranges and defaults that takeArgument enforces, so a change to one
// should change the other.
const cli::Option options[] = {
    {nullptr, nullptr, "Output:"},
    {"--out", "DIR", "the data directory to write (required)."},
    {"--reset-settings", nullptr,
     "into an existing DIR: write the default route settings\n"
     "(params.ra) instead of keeping the user's."},
    {nullptr, nullptr, "Roads (exactly one):"},
    {"--corridors", "FILE",
     "the project's corridor file (data/nl/corridors.txt): roads as\n"
     "lists of places and junctions, drawn as straight lines; places\n"
     "off the corridors get local roads to their nearest places.\n"
     "Needs --geonames."},
    {"--osm", "FILE",
     "an OpenStreetMap extract (.osm, .osm.bz2, .osm.pbf) cut with\n"
     "complete ways. Motorway, trunk, primary, secondary, tertiary and\n"
     "their ramps become links with their true lengths: the nodes of\n"
     "one crossing, roundabout or interchange are merged where that\n"
     "adds no move, chains of nodes between junctions become links\n"
     "whose hectometres are rounded along the chain; oneway (implied on\n"
     "motorways, their ramps and roundabouts) makes one-way links; road\n"
     "names are ref, then int_ref after ';' (else the street name).\n"
     "Only the largest part in which every node can reach every other\n"
     "is kept. Each place becomes a node on the nearest point of the\n"
     "nearest road (within 5 km). Named motorway_junction nodes name\n"
     "their junctions (\"Afrit 12 Bunnik\"). The rest of the node budget\n"
     "goes to shape nodes, the largest bends first. When the junctions\n"
     "alone pass the budget the lowest kinds are left out, one after\n"
     "another. Two passes over the file; a progress bar on a terminal."},
    {"--minor-roads", nullptr, "with --osm: also unclassified, residential and living streets."},
    {"--max-nodes", "N", "with --osm: at most N nodes, 2 to 65535 (default and largest 65535)."},
    {"--places", "LIST",
     "with --osm: the place=* kinds taken as places, comma separated\n"
     "(default city,town,village,hamlet,suburb,quarter). Suburbs and\n"
     "quarters are marked like villages unless populous. name:nl,\n"
     "official_name and alt_name become other names; places of the\n"
     "same name get the nearest larger place after the name:\n"
     "\"Hengelo (Zutphen)\". An extract without places is an error\n"
     "unless --names adds some."},
    {nullptr, nullptr, "Places:"},
    {"--geonames", "FILE",
     "GeoNames rows in the cities500 layout; the populated places of\n"
     "--country (default NL), without sections of places (PPLX).\n"
     "With --osm the places are taken from here instead of from the\n"
     "place nodes of the extract."},
    {"--country", "CC", "country code of the GeoNames rows to use (default NL)."},
    {"--names", "FILE",
     "name rules: 'GeoNames name | name used | other names' per line\n"
     "(data/nl/names.txt); a name used of '-' drops the place."},
    {"--city", "N",
     "population from which a place is a city (default 100000; the\n"
     "capitals of country and provinces always are). Cities have no\n"
     "marker and are the only places in description mode 1."},
    {"--town", "N",
     "population from which a place is a town, marked '*' (default\n"
     "10000); smaller places are marked '+' and are left out of the\n"
     "description in modes 1 and 2. Every marked place can also be\n"
     "found by its plain name (an extra name in \"ndxnames.ra\")."},
    {nullptr, nullptr, "Border:"},
    {"--border", "FILE", "TopoJSON of countries (world-atlas countries-10m.json)."},
    {"--border-id", "ID",
     "the country's id in it (default 528, the Netherlands); only\n"
     "polygons between 30 W and 60 E are used."},
    {nullptr, nullptr, "Coordinates:"},
    {"--projection", "P",
     "auto (default), rd or local. rd: the Dutch national grid\n"
     "(EPSG:28992) in units of 10 m, y less 300 km; local: an\n"
     "equirectangular projection in whole metres per unit that fits\n"
     "the region. auto takes rd when everything lies in the\n"
     "Netherlands."},
    {nullptr, nullptr, "Other:"},
    {"-v", nullptr, "tell what was built, as it happens."},
    {"--help", nullptr, "this text.", "-h"},
    {"--version", nullptr, "the program's version."},
};

// The statuses here are the ones run and main return. 1 is for build or write failures, an
// unexpected argument or an unknown option. 2 is for a parse error, a bad value or a missing
// --out. 3 is from main's catches.
const char exitText[] =
    "\n"
    "Exit status: 0 done, 1 the sources could not be read or the directory not\n"
    "written, an unknown option, or standard output could not be written; 2 a\n"
    "missing or malformed option value; 3 the memory ran out.\n";

// The help goes to standard output in a fixed order: usage, the about text, the option table, the
// driver rules text from the build, then the exit statuses.
void printHelp() {
    std::fputs(usageLine, stdout);
    std::fputs(aboutText, stdout);
    cli::printOptionHelp(stdout, options, 21);
    std::fputs(build::driversRulesHelp().c_str(), stdout);
    std::fputs(exitText, stdout);
}

}  // namespace

namespace {

// The options that set one text of the build as they stand.
struct TextOption {
    const char* name;
    // A pointer to one std::string member of BuildOptions, so a single loop in takeArgument can
    // set any of them through o->*field.
    std::string build::BuildOptions::*field;
};
// Each value listed here is copied as given, with no check. Every option not listed is handled by
// the chain in takeArgument.
const TextOption textOptions[] = {
    {"--geonames", &build::BuildOptions::geonames},
    {"--country", &build::BuildOptions::country},
    {"--names", &build::BuildOptions::names},
    {"--border", &build::BuildOptions::border},
    {"--border-id", &build::BuildOptions::borderId},
    {"--corridors", &build::BuildOptions::corridors},
    {"--osm", &build::BuildOptions::osm},
    {"--projection", &build::BuildOptions::projection},
};

// "--places city,town": the kinds in their order; false for no kind at all.
bool readPlaceKinds(const std::string& v, std::vector<std::string>* kinds) {
    // Cleared first, so a repeated --places replaces the earlier list rather than adding to it.
    kinds->clear();
    size_t start = 0;
    // The condition is <= so that the piece after the last comma is still read. For "city,,town,"
    // the pieces are "city", "", "town" and "". The two empty ones fail end > start, giving [city,
    // town]. An empty string gives no kind and so false.
    while (start <= v.size()) {
        size_t end = v.find(',', start);
        if (end == std::string::npos)
            end = v.size();
        if (end > start)
            kinds->push_back(v.substr(start, end - start));
        start = end + 1;
    }
    return !kinds->empty();
}

// A whole decimal number in [least, most]; false for anything else.
bool readWholeNumber(const std::string& v, long least, long most, long* n) {
    char* end = nullptr;
    *n = std::strtol(v.c_str(), &end, 10);
    // strtol leaves end after the last digit it read, so !*end rejects trailing text such as
    // "12x". v.empty() rejects "", for which strtol reads nothing and returns 0.
    return !v.empty() && end && !*end && *n >= least && *n <= most;
}

// Takes one argument of the command line into the build's options: 0, or the
// status to end with (its message written).
int takeArgument(const cli::Argument& arg, build::BuildOptions* o, std::string* out, bool* resetSettings) {
    // A plain argument has no option and so an empty name. It is rejected at once with the usage
    // line and status 1.
    const std::string a = arg.option != nullptr ? arg.option->name : "";
    const std::string& v = arg.value;
    if (arg.option == nullptr) {
        std::fprintf(stderr, "zwr-build: unexpected argument \"%s\"\n%s", escapeForMessage(v).c_str(),
                     usageLine);
        return 1;
    }
    // Text options are matched first and return early. Because arguments are taken in order, a
    // repeated option keeps its last value.
    for (const TextOption& t : textOptions)
        if (a == t.name) {
            o->*t.field = v;
            return 0;
        }
    // Shared by the numeric options below. Each one writes it only through readWholeNumber.
    long n = 0;
    // --help and --version never reach this chain, since run returns on them before takeArgument
    // is called.
    if (a == "-v") {
        o->verbose = true;
    } else if (a == "--minor-roads") {
        o->minorRoads = true;
    } else if (a == "--reset-settings") {
        *resetSettings = true;
    } else if (a == "--out") {
        *out = v;
    } else if (a == "--places") {
        if (!readPlaceKinds(v, &o->placeKinds)) {
            std::fprintf(stderr, "zwr-build: --places needs a list of place kinds\n");
            return 2;
        }
    } else if (a == "--max-nodes") {
        // Checked against the same range of 2 to 65535 that the help states.
        if (!readWholeNumber(v, 2, 65535, &n)) {
            std::fprintf(stderr, "zwr-build: --max-nodes needs a number from 2 to 65535\n");
            return 2;
        }
        o->maxNodes = n;
    } else if (a == "--city" || a == "--town") {
        // Both accept any number from 0 to LONG_MAX. Nothing here checks the city value against
        // the town value.
        if (!readWholeNumber(v, 0, LONG_MAX, &n)) {
            std::fprintf(stderr, "zwr-build: %s needs a number\n", a.c_str());
            return 2;
        }
        (a == "--city" ? o->cityPopulation : o->townPopulation) = n;
    }
    return 0;
}

// Help and version are searched for across all arguments before any parse error is looked at. So
// "--help --bogus" prints the help and returns 0.
int run(int argc, char** argv) {
    build::BuildOptions o;
    std::string out;
    bool resetSettings = false;
    const cli::ParseResult parsed = cli::parseArguments(argc, argv, options);
    for (const cli::Argument& a : parsed.arguments) {
        if (cli::is(a, "--help")) {
            printHelp();
            return 0;
        }
        if (cli::is(a, "--version")) {
            std::printf("zwr-build %s\n", ZWR_VERSION);
            return 0;
        }
    }
    // An unknown option gets the usage line and status 1. Any other parse error, such as a missing
    // value, gets status 2, as exitText states.
    if (parsed.unknownOption) {
        // Like every program of the planner: the usage and status 1.
        std::fprintf(stderr, "zwr-build: %s\n%s", escapeForMessage(parsed.error).c_str(), usageLine);
        return 1;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "zwr-build: %s\n", escapeForMessage(parsed.error).c_str());
        return 2;
    }
    // Stops at the first argument takeArgument rejects, and returns that argument's status.
    for (const cli::Argument& arg : parsed.arguments) {
        const int status = takeArgument(arg, &o, &out, &resetSettings);
        if (status != 0)
            return status;
    }
    // Checked only after every argument is taken, so a bad value elsewhere is reported before a
    // missing --out.
    if (out.empty()) {
        std::fprintf(stderr, "zwr-build: --out DIR is required (see --help)\n");
        return 2;
    }
    // The progress bar is shown only when standard error (descriptor 2) is a terminal.
    o.progress = isatty(2);
    // With no -v, note is left as it is in a default BuildOptions. The summary is then printed
    // once at the end instead of each note as it happens.
    if (o.verbose)
        o.note = [](const std::string& n) {
            std::fprintf(stderr, "zwr-build: %s\n", n.c_str());
        };
    build::BuildResult result;
    std::string error;
    // The whole data set is built in memory before the output directory is touched. A failing
    // build returns 1 and leaves the directory unchanged.
    if (build::buildDataSet(o, &result, &error) != 0) {
        std::fprintf(stderr, "zwr-build: %s\n", escapeForMessage(error).c_str());
        return 1;
    }
    // resetSettings is given to the writer, which decides whether an existing params.ra is kept.
    if (build::writeDataDirectory(out, result.data, result.projection, nullptr, &error, resetSettings) != 0) {
        std::fprintf(stderr, "zwr-build: %s\n", escapeForMessage(error).c_str());
        return 1;
    }
    // The import's summary closes the output even without -v.
    if (!o.verbose && !result.summary.empty())
        std::fprintf(stderr, "zwr-build: %s\n", result.summary.c_str());
    return 0;
}

}  // namespace

// An allocation that fails, or a thread that cannot start, ends the build
// with a message and a status instead of an abort; the output directory is
// then as it was.
int main(int argc, char** argv) {
    // Called before run, so it is in place before help, version or any other output is printed.
    cli::checkStandardOutputAtExit("zwr-build");
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zwr-build: the memory ran out; nothing was written\n");
        return 3;
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "zwr-build: %s; nothing was written\n", e.what());
        return 3;
    }
}
