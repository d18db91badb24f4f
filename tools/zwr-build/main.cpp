// zwr-build: writes a complete data directory for the planner.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zwr-build/build.h"

namespace {

const char* usage =
    "usage: zwr-build [options] --out DIR\n"
    "\n"
    "Writes every \".ra\" file the planner reads into DIR. The files are built in a\n"
    "temporary directory beside DIR and moved in only when all of them are written,\n"
    "so DIR is written completely or not at all. Beside them goes \"projection.txt\",\n"
    "the projection of the network coordinates with its parameters (the planner does\n"
    "not read it; zwr-route turns coordinates back into latitude and longitude by it).\n"
    "\n"
    "Roads (exactly one):\n"
    "  --corridors FILE   the project's corridor file (data/nl/corridors.txt): roads as\n"
    "                     lists of places and junctions, drawn as straight lines; places\n"
    "                     off the corridors get local roads to their nearest places.\n"
    "                     Needs --geonames.\n"
    "  --osm FILE         an OpenStreetMap extract (.osm, .osm.bz2, .osm.pbf) cut with\n"
    "                     complete ways. Motorway, trunk, primary, secondary, tertiary and\n"
    "                     their ramps become links with their real geometry; chains of\n"
    "                     nodes between junctions are collapsed into one link; oneway\n"
    "                     (implied on motorways and roundabouts) makes one-way links; road\n"
    "                     names are ref, then int_ref after ';' (else the street name).\n"
    "                     When the network would pass 65535 nodes the lowest kinds are\n"
    "                     left out, one after another. Only the largest connected piece\n"
    "                     is kept.\n"
    "  --minor-roads      with --osm: also unclassified, residential and living streets.\n"
    "\n"
    "Places:\n"
    "  --geonames FILE    GeoNames rows in the cities500 layout; the populated places of\n"
    "                     --country (default NL), without sections of places (PPLX).\n"
    "                     With --osm the places are taken from here instead of from the\n"
    "                     place=city/town/village/hamlet nodes of the extract; either way\n"
    "                     each place is linked to its nearest road node (within 5 km).\n"
    "  --country CC       country code of the GeoNames rows to use (default NL).\n"
    "  --names FILE       name rules: 'GeoNames name | name used | other names' per line\n"
    "                     (data/nl/names.txt); a name used of '-' drops the place.\n"
    "  --city N           population from which a place is a city (default 100000; the\n"
    "                     capitals of country and provinces always are). Cities have no\n"
    "                     marker and are the only places in description mode 1.\n"
    "  --town N           population from which a place is a town, marked '*' (default\n"
    "                     10000); smaller places are marked '+' and are left out of the\n"
    "                     description in modes 1 and 2. Every marked place can also be\n"
    "                     found by its plain name (an extra name in \"ndxnames.ra\").\n"
    "\n"
    "Border:\n"
    "  --border FILE      TopoJSON of countries (world-atlas countries-10m.json).\n"
    "  --border-id ID     the country's id in it (default 528, the Netherlands); only\n"
    "                     polygons between 30 W and 60 E are used.\n"
    "\n"
    "Coordinates:\n"
    "  --projection P     auto (default), rd or local. rd: the Dutch national grid\n"
    "                     (EPSG:28992) in units of 10 m, y less 300 km; local: an\n"
    "                     equirectangular projection in whole metres per unit that fits\n"
    "                     the region. auto takes rd when everything lies in the\n"
    "                     Netherlands.\n"
    "  -v                 tell what was built.\n";

bool takeValue(int argc, char** argv, int* i, std::string* out) {
    if (*i + 1 >= argc) {
        std::fprintf(stderr, "zwr-build: %s needs a value\n", argv[*i]);
        return false;
    }
    *out = argv[++*i];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    zwrbuild::BuildOptions o;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (a == "-v") {
            o.verbose = true;
        } else if (a == "--minor-roads") {
            o.minorRoads = true;
        } else if (a == "--out" || a == "--geonames" || a == "--country" || a == "--names" ||
                   a == "--border" || a == "--border-id" || a == "--corridors" || a == "--osm" ||
                   a == "--projection" || a == "--city" || a == "--town") {
            if (!takeValue(argc, argv, &i, &v))
                return 2;
            if (a == "--out")
                out = v;
            else if (a == "--geonames")
                o.geonames = v;
            else if (a == "--country")
                o.country = v;
            else if (a == "--names")
                o.names = v;
            else if (a == "--border")
                o.border = v;
            else if (a == "--border-id")
                o.borderId = v;
            else if (a == "--corridors")
                o.corridors = v;
            else if (a == "--osm")
                o.osm = v;
            else if (a == "--projection")
                o.projection = v;
            else {
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                if (!end || *end || n < 0) {
                    std::fprintf(stderr, "zwr-build: %s needs a number\n", a.c_str());
                    return 2;
                }
                (a == "--city" ? o.cityPopulation : o.townPopulation) = n;
            }
        } else {
            std::fprintf(stderr, "zwr-build: unknown option '%s' (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "zwr-build: --out DIR is required (see --help)\n");
        return 2;
    }
    zwrbuild::BuildResult result;
    std::string error;
    if (zwrbuild::buildDataSet(o, &result, &error) != 0) {
        std::fprintf(stderr, "zwr-build: %s\n", error.c_str());
        return 1;
    }
    if (zwrbuild::writeDataDirectory(out, result.data, result.projection, nullptr, &error) != 0) {
        std::fprintf(stderr, "zwr-build: %s\n", error.c_str());
        return 1;
    }
    if (o.verbose)
        for (const std::string& n : result.notes)
            std::fprintf(stderr, "zwr-build: %s\n", n.c_str());
    return 0;
}
